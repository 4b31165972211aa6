/*
 * Looks up the printout's font families through fontconfig and refuses any that resolve to a
 * family outside a small table. check_print_fonts calls resolve_print_face for each table row,
 * regular then bold, and returns at the first problem, so a failure names one family and style.
 * The functions keep no state of their own between calls; they work on fontconfig's current
 * configuration.
 */
#include "printing/print_fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace talvo {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// A family the printout asks for and the metric-compatible family that stands in for it.
struct FamilyPair {
    const char* asked;
    const char* stand_in;
};
constexpr FamilyPair kPrinterFamilies[] = {
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

}  // namespace

Status resolve_print_face(const std::string& family, bool bold, ResolvedFace& face) {
    // Prepared before the first step, because every failure below returns this same status. For
    // "Courier New" in bold the reason ends in "Courier New" bold.
    const Status none = Status::with_reason(
        "", "", "fontconfig finds no font for \"" + family + "\"" + (bold ? " bold" : ""), ENOENT);
    if (!FcInit()) {
        return none;
    }
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return none;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    // The match needs a completed pattern: first the configuration's rules, among them family
    // aliases, then defaults for what is still unset. The null argument selects the current
    // configuration.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) {
        return none;
    }
    FcChar8* found_family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &found_family) != FcResultMatch ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return none;
    }
    // Both strings belong to match, so they are copied into face before match is destroyed on
    // return.
    face.family = reinterpret_cast<const char*>(found_family);
    face.file = reinterpret_cast<const char*>(file);
    face.index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &face.index);
    // Stays 0 if the face reports no integer weight, and check_print_fonts then refuses it as
    // bold.
    face.weight = 0;
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &face.weight);
    return Status::ok();
}

namespace {

// The printer fonts are not the metric-compatible ones: every line break would move.
Status wrong_fonts(std::string reason) {
    return Status::with_reason("", "", std::move(reason), ENOENT);
}

}  // namespace

Status check_print_fonts() {
    for (const FamilyPair& pair : kPrinterFamilies) {
        for (bool bold : {false, true}) {
            std::string style = bold ? " bold" : "";
            ResolvedFace face;
            if (Status resolved = resolve_print_face(pair.asked, bold, face); !resolved) {
                return resolved;
            }
            // fontconfig returns its nearest font even when the family is not installed, so a
            // successful lookup proves nothing until the name is compared.
            if (face.family != pair.stand_in && face.family != pair.asked) {
                return wrong_fonts(std::string("\"") + pair.asked + "\"" + style +
                                   " resolves to \"" + face.family + "\", not " + pair.stand_in +
                                   " (install fonts-liberation2)");
            }
            // The right family can still come back in its regular face when no bold one is
            // installed: 80 is below 200, so it is refused.
            if (bold && face.weight < FC_WEIGHT_BOLD) {
                return wrong_fonts(std::string("\"") + pair.asked +
                                   "\" has no bold face (install fonts-liberation2)");
            }
        }
    }
    return Status::ok();
}

}  // namespace talvo
