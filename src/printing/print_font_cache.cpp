/*
 * Turns a font request into a measured cairo font and remembers it. A request missing from
 * instances_ gets its face from font_face, which resolves the family to a file and loads it
 * through FreeType, and measure then scales that face and fills the tables. Sizes of one family
 * and boldness share a face in faces_. Failed loads are not stored, so the next request tries
 * again.
 */
#include "printing/print_font_cache.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cmath>

#include "base/windows1252.h"
#include "printing/print_fonts.h"

namespace talvo {
namespace {

constexpr std::int32_t kBoldWeight = 600;  // this weight and above is bold

// Font units to pixels, to the nearest: 1229 units of 2048 at an em of 100 are 60.01, so 60.
std::int32_t round_units(long units, double em, long units_per_em) {
    return static_cast<std::int32_t>(
        std::lround(static_cast<double>(units) * em / static_cast<double>(units_per_em)));
}

// Takes a void pointer because cairo calls it as the destroy function of user data.
void done_face(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

// The FreeType library of every printer face. It lives as long as the process, since cairo
// may hold faces of it in its caches until the end.
FT_Library freetype() {
    // Set up once, on first use. A failed start is remembered as null, and font_face then fails
    // for every face not yet loaded.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

// Makes the scaled font (em pixels high, drawn on a page scaled from 600 dpi to points) and
// reads its metrics and advance widths, unhinted, rounded to pixels.
bool measure(cairo_font_face_t* face, double em, FontInstance& out) {
    cairo_matrix_t font_matrix;
    cairo_matrix_init_scale(&font_matrix, em, em);
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &font_matrix, &ctm, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(scaled);
        return false;
    }
    // The FreeType face may be used only while locked, and each successful lock needs its unlock
    // before the scaled font is destroyed.
    FT_Face ft = cairo_ft_scaled_font_lock_face(scaled);
    if (ft == nullptr || ft->units_per_EM == 0) {
        if (ft != nullptr) {
            cairo_ft_scaled_font_unlock_face(scaled);
        }
        cairo_scaled_font_destroy(scaled);
        return false;
    }
    long upem = ft->units_per_EM;
    out.metrics.ascent = round_units(ft->ascender, em, upem);
    // FreeType counts the descender as negative below the baseline; the metrics want a positive
    // depth.
    out.metrics.descent = round_units(-ft->descender, em, upem);
    out.metrics.height = out.metrics.ascent + out.metrics.descent;
    // The line distance beyond ascent and descent. Some fonts give less than their sum, which
    // counts as no leading.
    long gap = ft->height - (ft->ascender - ft->descender);
    out.metrics.external_leading = gap > 0 ? round_units(gap, em, upem) : 0;
    for (int byte = 0; byte < 256; ++byte) {
        // A character the font lacks gives index 0, the font's missing-glyph shape, and is
        // measured with that shape's width.
        FT_UInt index =
            FT_Get_Char_Index(ft, windows1252_code_point(static_cast<unsigned char>(byte)));
        FT_Fixed advance = 0;
        // Unscaled loading gives the width in font units, ready for round_units. A glyph that
        // fails to load gets width 0.
        if (FT_Load_Glyph(ft, index, FT_LOAD_NO_SCALE) == 0) {
            advance = ft->glyph->metrics.horiAdvance;
        }
        out.glyph[static_cast<std::size_t>(byte)] = index;
        out.advance[static_cast<std::size_t>(byte)] = round_units(advance, em, upem);
    }
    cairo_ft_scaled_font_unlock_face(scaled);
    // The caller owns the scaled font from here; the failing paths above have already destroyed
    // it.
    out.scaled = scaled;
    return true;
}

}  // namespace

PrintFontCache::~PrintFontCache() {
    for (auto& entry : instances_) {
        // Only measured instances are stored, so scaled is a live font in each entry.
        cairo_scaled_font_destroy(entry.second.scaled);
    }
    for (auto& entry : faces_) {
        cairo_font_face_destroy(entry.second);
    }
}

const Status& PrintFontCache::check() {
    // A failure is remembered as well: fonts installed later are not noticed by this cache.
    if (!checked_) {
        check_ = check_print_fonts();
        checked_ = true;
    }
    return check_;
}

Status PrintFontCache::instance(const FontRequest& request, const FontInstance*& out) {
    out = nullptr;
    bool bold = request.weight >= kBoldWeight;
    // Height -100 and 100 both give an em of 100, and 0 gives 1, as an em of zero could not be
    // scaled. The key keeps the sign, so -100 and 100 are separate entries.
    double em = std::abs(request.height) > 0 ? std::abs(request.height) : 1;
    auto key = std::make_tuple(request.face, bold, request.height);
    auto found = instances_.find(key);
    if (found != instances_.end()) {
        out = &found->second;
        return Status::ok();
    }
    cairo_font_face_t* face = font_face(request.face, bold);
    FontInstance made;
    if (face == nullptr || !measure(face, em, made)) {
        return Status::with_reason("", "",
                                   "the printer font \"" + request.face + "\"" +
                                       (bold ? " bold" : "") + " cannot be loaded",
                                   ENOENT);
    }
    // A std::map does not move its entries when others are added, so pointers given out earlier
    // stay good.
    out = &instances_.emplace(key, made).first->second;
    return Status::ok();
}

// The face returned belongs to the cache; null means it could not be resolved or loaded.
cairo_font_face_t* PrintFontCache::font_face(const std::string& family, bool bold) {
    auto key = std::make_pair(family, bold);
    auto found = faces_.find(key);
    if (found != faces_.end()) {
        return found->second;
    }
    ResolvedFace resolved;
    FT_Library library = freetype();
    FT_Face ft = nullptr;
    // The order matters: resolved is filled by the first call and read by FT_New_Face.
    if (!resolve_print_face(family, bold, resolved) || library == nullptr ||
        FT_New_Face(library, resolved.file.c_str(), resolved.index, &ft) != 0) {
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    // cairo may keep the face in its caches after the last destroy: the FreeType face goes
    // with the cairo face.
    static const cairo_user_data_key_t kFaceKey{};
    // Once the user data is attached, cairo calls done_face when the last reference to its face
    // goes. If attaching fails, the FreeType face is still ours and is freed by hand, after the
    // cairo face that uses it.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kFaceKey, ft, done_face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ft);
        return nullptr;
    }
    // The map keeps the reference from creation, which the destructor gives back.
    faces_.emplace(key, face);
    return face;
}

}  // namespace talvo
