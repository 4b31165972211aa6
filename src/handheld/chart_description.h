// Chart descriptions: a text file that says what a physician charted for one patient, from
// which a patient record is made exactly as the handheld charting program would make it with
// the same template (`talvo chart`, the handheld stand-in). The file uses the template's line
// syntax: "KEY = value" lines, blank lines and "//" comments ignored; a "//" at the start of a
// value or after a blank also ends the line, so "AGE UNIT = days  // newborn" reads "days".
//
// Keys (each at most once): NAME, ID1, ID2, AGE (digits), AGE UNIT (years, months, days),
// SEX (male, female), CHIEF COMPLAINT (-32768..32767), MRN, FORMAT VERSION (-32768..32767),
// LAYOUT (current, old), TEMPLATE TIMESTAMP (0..4294967295), NOTE k (note k's text), NOTE k
// SPACE (note k's space requested; no value, or 1 or 0), FIELD n (the field's values, in the
// order of its dbids, separated by "|": a bit 1 or 0, a string its trimmed text, a
// body-location block location numbers 0 to 141 separated by ","; an empty value leaves its
// storage clear or empty). Keys are upper case as shown; an unknown key is an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "records/arecord.h"
#include "templates/appdefinition.h"

namespace talvo {

enum class ChartAgeUnit { years, months, days };

// A text of the description and the line that gave it (0: not given).
struct ChartText {
    std::string text;
    std::int32_t line = 0;
};

struct ChartNote {
    std::int32_t number = 0;  // 0 to 129
    ChartText text;
    bool space_requested = false;
};

// One FIELD line: the field number as written and its values, trimmed, in order.
struct ChartFieldValues {
    std::int32_t line = 0;
    std::int32_t field = 0;
    std::vector<std::string> values;
};

struct ChartDescription {
    ChartText name;
    ChartText id1;
    ChartText id2;
    ChartText age;
    ChartAgeUnit age_unit = ChartAgeUnit::years;
    bool male = false;  // female when SEX is absent
    std::int32_t chief_complaint = 0;
    ChartText mrn;
    std::int32_t format_version = 2;
    bool old_layout = false;
    bool has_template_timestamp = false;
    std::uint32_t template_timestamp = 0;
    std::vector<ChartNote> notes;          // in order of first mention
    std::vector<ChartFieldValues> fields;  // in line order
    // Current layout only: where a handheld that keeps more fixed slots than this desktop
    // knows begins the field data. Zero: right after the fixed slots. Not a description key.
    std::uint16_t first_field_bit = 0;
    std::uint16_t first_field_string = 0;
    std::uint16_t third_layout_value = 0;
};

// A failure in a description names the line it is on (line(); 0: no one line) and what is
// wrong (reason()), with no operation: "CHART:LINE: MESSAGE" once the file is named.

// Parses the text of a chart description into out. Fails on an error (unknown key, a key
// given twice, a value that is not one the key takes, a NUL byte), no file named.
// Template-dependent checks are left to make_chart_record.
Status parse_chart_description(std::string_view text, ChartDescription& out);

// Reads and parses the description file at path; a failure names path. A file that cannot be
// read, or is larger than 1 MiB, fails with no line.
Status read_chart_description_file(const char* path, ChartDescription& out);

// Makes the patient record of the description with app, as the handheld would: the smallest
// shape that holds the fixed slots and app's field storage, layout current or old, the
// template time stamp app's own unless the description gives one, compacted. Fails on an
// error (a field number outside app, more values than the field holds, a value that does not
// fit its storage, a record that would exceed 15142 bytes, MRN with the old layout), naming
// the line but no file; out is then unspecified.
Status make_chart_record(const ChartDescription& chart, const Anappdefinition& app, Arecord& out);

}  // namespace talvo
