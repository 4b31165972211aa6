// The largest template that the compiler's limits allow: 32 categories of 63 chief complaints,
// each enabling fields by a full ENABLED FIELDS value; 31 sections, 127 subsections and 2199
// fields of every type, with lists and full composites. Shared by the tests and the compile
// benchmark; depends on the standard library only.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace talvo::testing_support {

inline constexpr int kLargestCategories = 32;
inline constexpr int kLargestCcsPerCategory = 63;
inline constexpr int kLargestSections = 31;
inline constexpr int kLargestSubsections = 127;
inline constexpr int kLargestFields = 2199;

namespace largest_detail {

inline void line(std::string& out, const std::string& text) {
    out += text;
    out += '\n';
}

inline std::string number(int n) {
    return std::to_string(n);
}

// Entries are short: a composite's 96 list entries share its 1024-byte string store.
inline void list(std::string& out, int entries, int seed) {
    line(out, "BEGIN LIST");
    for (int e = 0; e < entries; ++e) {
        line(out, "LIST ENTRY = " + number(seed % 100) + "-" + number(e));
    }
    line(out, "END LIST");
}

// A composite of 32 subfields: six popups of 16 entries, yes/no, check boxes, edits, radios,
// labels and the layout kinds, 16 dbids in all.
inline void full_composite(std::string& out, int field) {
    line(out, "FIELD TYPE = composite");
    for (int p = 0; p < 6; ++p) {
        line(out, p % 2 == 0 ? "SUBFIELD TYPE = popup list" : "SUBFIELD TYPE = trigger field");
        list(out, 16, field * 10 + p);
        line(out, "SUBFIELD LABEL = part " + number(p));
    }
    line(out, "SUBFIELD TYPE = yesno");
    line(out, "SUBFIELD LABEL = finding " + number(field));
    const char* kinds[] = {"checkbox",   "edit",          "radio",    "linefeed", "tab",
                           "move right", "move right to", "checkbox", "tab"};
    for (int s = 0; s < 18; ++s) {
        std::string kind = kinds[s % 9];
        line(out, "SUBFIELD TYPE = " + kind);
        if (kind == "edit") {
            line(out, "CAPACITY = 12");
            line(out, "NUMERIC");
        } else if (kind == "radio") {
            line(out, "GROUP ID = auto");
            line(out, "LABEL = option " + number(s));
        }
    }
}

inline void field_body(std::string& out, int field) {
    // The field types in code order; body-location fields only now and then, so that the
    // field storage stays within what a patient record can hold.
    static const char* const kTypes[] = {
        "hardcoded",
        "checkbox",
        "yesno",
        "popup list",
        "edit",
        "radio",
        "trigger field",
        "yesno popup",
        "checkbox popup",
        "yesno rgtlft",
        "checkbox rgtlft",
        "rgtlft",
        "multiline edit",
        "timestamp",
        "edit popup",
        "yesno edit popup",
        "checkbox edit popup",
        "checkbox edit",
        "radio pair",
        "yesno edit",
        "checkbox pair",
        "label",
        "bold label",
        "composite",
    };
    constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];
    if (field % 100 == 0) {
        full_composite(out, field);
        return;
    }
    if (field % 60 == 0) {
        const char* bodyloc[] = {"bodyloc", "yesno bodyloc", "checkbox bodyloc"};
        const char* diagrams[] = {"torso",  "head",           "hands",   "legs", "feet",
                                  "pulses", "neck vertebras", "sinuses", "eyes"};
        line(out, std::string("FIELD TYPE = ") + bodyloc[(field / 60) % 3]);
        line(out, "LABEL = location finding " + number(field));
        line(out, std::string("DIAGRAM = ") + diagrams[(field / 60) % 9]);
        return;
    }
    std::string type = kTypes[field % kTypeCount];
    line(out, "FIELD TYPE = " + type);
    line(out, "LABEL = finding number " + number(field));
    if (type == "composite") {
        line(out, "SUBFIELD TYPE = yesno");
        line(out, "SUBFIELD LABEL = symptom " + number(field));
        line(out, "SUBFIELD TYPE = popup list");
        list(out, 16, field);
        line(out, "SUBFIELD TYPE = linefeed");
        line(out, "SUBFIELD TYPE = edit");
        return;
    }
    if (type.find("popup") != std::string::npos || type == "trigger field") {
        line(out, "LABEL = qualifier " + number(field));
        list(out, 15, field);
    }
    line(out, "COMPLEXITY LEVEL = " + number(field % 4));
    if (field % 7 == 0) {
        line(out, "SEX = female");
        line(out, "AGE RANGE = adult");
    }
    if (field % 11 == 0) {
        line(out, "NOT BILLABLE");
        line(out, "PRINTCON SUPPRESS");
    }
}

}  // namespace largest_detail

inline std::string largest_template_text() {
    using largest_detail::line;
    using largest_detail::number;
    std::string out;
    out.reserve(2u << 20);
    line(out, "// The largest template the limits allow.");
    line(out, "VKTIMESTAMP = 946684800");
    const char kHex[] = "0123456789ABCDEF";
    for (int c = 0; c < kLargestCategories; ++c) {
        line(out, "BEGIN CCCAT = Category " + number(c + 1));
        for (int k = 0; k < kLargestCcsPerCategory; ++k) {
            line(out, "BEGIN CC = Complaint " + number(c + 1) + "." + number(k + 1));
            std::string digits;
            for (int d = 0; d < 550; ++d) {
                digits += kHex[(d + k + c) % 16];
            }
            line(out, "ENABLED FIELDS = " + digits);
        }
    }
    line(out, "END CCDEFS");
    line(out, "AGE RANGE INFANT MAX MONTHS = 23");
    line(out, "AGE RANGE CHILD MIN YEARS = 2");
    line(out, "AGE RANGE CHILD MAX YEARS = 12");
    line(out, "AGE RANGE ADULT MIN YEARS = 13");
    line(out, "TITLE PAGE = Largest Template");
    line(out, "TITLE PAGE = every limit reached");
    line(out, "TITLE PAGE = for timing the compiler");
    line(out, "NUM BILLING LEVELS = 5");

    int field = 0;
    int subsection = 0;
    for (int s = 0; s < kLargestSections; ++s) {
        line(out, "BEGIN SECTION = " + (s == 1 ? std::string("HPI") : "Section " + number(s + 1)));
        line(out, "BILLING LEVEL THRESHOLD = 1, 2, 3, 4, 5");
        // 127 subsections: four per section, five in the first three.
        int subsections = s < 3 ? 5 : 4;
        for (int j = 0; j < subsections; ++j) {
            ++subsection;
            line(out, "BEGIN SUBSECTION = Subsection " + number(subsection));
            // 2199 fields: seventeen per subsection, eighteen in the first forty.
            int fields = subsection <= 40 ? 18 : 17;
            for (int f = 0; f < fields; ++f) {
                ++field;
                line(out, "BEGIN FIELD");
                largest_detail::field_body(out, field);
                line(out, "END FIELD");
                if (field % 25 == 0) {
                    line(out, "CREATE AUTO GROUP ID");
                }
            }
            line(out, "END SUBSECTION");
        }
        line(out, "END SECTION");
    }
    return out;
}

// Writes the largest template to path; false when the file cannot be written.
inline bool write_largest_template(const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << largest_template_text();
    return static_cast<bool>(file);
}

}  // namespace talvo::testing_support
