/*
 * Turns a text of "KEY = value" lines into a ChartDescription, and such a description together
 * with a template into a patient record image. parse_text cuts the text into lines and apply_line
 * stores each one; what depends on the template waits until make_record, where apply_field maps
 * values to bits and strings. make_record collects these in a PendingRecord and checks that they
 * fit before it writes to the record. Failures travel as a ChartError with the line at fault,
 * which the public functions turn into a Status.
 */
#include "handheld/chart_description.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "base/text.h"
#include "platform/file_functions.h"
#include "records/patient_record.h"
#include "support/failure.h"
#include "templates/body_locations.h"
#include "templates/field_record.h"
#include "templates/field_types.h"

namespace talvo {
namespace {

// A description larger than this is surely not one.
constexpr std::size_t kMaxDescriptionBytes = 1 << 20;

bool is_space(char c) {
    // isspace is undefined for negative values, and bytes above 127 are negative where char is
    // signed, hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The line without a "//" comment that starts after a blank.
std::string_view cut_comment(std::string_view line) {
    // The search starts at 1 because a blank must stand before the slashes: "ID1 = A12 // bed 4"
    // becomes "ID1 = A12", while "a//b" stays whole.
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        if (line[i] == '/' && line[i + 1] == '/' && is_space(line[i - 1])) {
            return trim(line.substr(0, i));
        }
    }
    return line;
}

// Empty parts are kept, because a value's position tells which storage of the field it fills:
// "1||x" gives "1", "" and "x". An empty text gives one empty part. The parts are views into text
// and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(trim(text.substr(start)));
            return parts;
        }
        parts.push_back(trim(text.substr(start, end - start)));
        start = end + 1;
    }
}

// Runs of blanks count as one separator and no empty word comes out, so "AGE   UNIT" is the same
// key as "AGE UNIT".
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A decimal number with an optional sign and nothing else, within [low, high].
bool parse_number(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Twelve digits cannot overflow the 64-bit value below, so the range can be tested after the
    // sum. Leading zeros count towards the twelve. On failure out keeps its old value.
    if (!all_digits(text) || text.size() > 12) {
        return false;
    }
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// What went wrong, and on which line of the description (0: no one line).
struct ChartError {
    std::int32_t line = 0;
    std::string message;
};

// The result is false in each case, so a check can fill in the error and return in one statement.
bool fail(ChartError& error, std::int32_t line, std::string message) {
    error.line = line;
    error.message = std::move(message);
    return false;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Finds the note or adds it, so that "NOTE 5" and "NOTE 5 SPACE" end up in one entry whichever
// comes first. The reference is good until another note is added, since growing the vector may
// move its elements.
ChartNote& note_of(ChartDescription& chart, std::int32_t number) {
    for (ChartNote& note : chart.notes) {
        if (note.number == number) {
            return note;
        }
    }
    chart.notes.push_back(ChartNote{number, {}, false});
    return chart.notes.back();
}

// One meaningful line: its keyword split into words, and its value.
struct ChartLine {
    std::int32_t number;
    std::vector<std::string_view> key;
    std::string_view value;  // empty when the line has no "="
};

bool parse_text_key(const ChartLine& line, ChartText& target) {
    // The text is copied because value is a view into the description. The line is kept so that
    // make_record can still name it when the text turns out not to fit.
    target.text = std::string(line.value);
    target.line = line.number;
    return true;
}

bool parse_int16_key(const ChartLine& line, const char* name, std::int32_t& target,
                     ChartError& error) {
    std::int64_t value = 0;
    if (!parse_number(line.value, -32768, 32767, value)) {
        return fail(
            error, line.number,
            std::string(name) + " takes a number from -32768 to 32767, not " + quoted(line.value));
    }
    target = static_cast<std::int32_t>(value);
    return true;
}

// Applies one line to chart. canonical comes in as the key's words joined by one blank; for
// NOTE and FIELD it leaves with the number normalised, for the given-twice check.
bool apply_line(const ChartLine& line, ChartDescription& chart, std::string& canonical,
                ChartError& error) {
    const auto& key = line.key;
    auto is = [&](std::initializer_list<std::string_view> expected) {
        // The four-iterator form compares lengths too, so "AGE" does not match "AGE UNIT". Case
        // matters.
        return std::equal(key.begin(), key.end(), expected.begin(), expected.end());
    };
    std::string_view value = line.value;

    // These keys carry a number and cannot be compared as fixed words, so they are handled first.
    // A bare NOTE or FIELD falls through to the unknown key at the end.
    if (key.size() >= 2 && (key[0] == "NOTE" || key[0] == "FIELD")) {
        bool note = key[0] == "NOTE";
        bool space = note && key.size() == 3 && key[2] == "SPACE";
        if (key.size() != 2 && !space) {
            return fail(error, line.number, "unknown key " + quoted(canonical));
        }
        std::int64_t number = 0;
        std::int64_t high = note ? kNoteCount - 1 : 99999;
        // parse_number would accept a sign, so all_digits comes first and refuses "+5".
        if (!all_digits(key[1]) || !parse_number(key[1], 0, high, number)) {
            return fail(error, line.number,
                        note ? "NOTE takes a note number from 0 to 129, not " + quoted(key[1])
                             : "FIELD takes a field number, not " + quoted(key[1]));
        }
        // "NOTE 007" becomes "NOTE 7" here, so that giving both is noticed as a repeat.
        canonical = std::string(key[0]) + " " + std::to_string(number) + (space ? " SPACE" : "");
        if (space) {
            if (!value.empty() && value != "1" && value != "0") {
                return fail(error, line.number,
                            canonical + " takes no value, or 1 or 0, not " + quoted(value));
            }
            // A missing value asks for the space just as 1 does; 0 declines it.
            note_of(chart, static_cast<std::int32_t>(number)).space_requested = value != "0";
            return true;
        }
        if (note) {
            ChartNote& target = note_of(chart, static_cast<std::int32_t>(number));
            return parse_text_key(line, target.text);
        }
        ChartFieldValues field{line.number, static_cast<std::int32_t>(number), {}};
        // Splitting an empty value would give one empty part, which would count as a value too
        // many for a field that holds none.
        if (!value.empty()) {
            for (std::string_view part : split(value, '|')) {
                field.values.emplace_back(part);
            }
        }
        // Whether the field exists and takes these values is checked in make_record, since no
        // template is known here.
        chart.fields.push_back(std::move(field));
        return true;
    }

    if (is({"NAME"})) {
        return parse_text_key(line, chart.name);
    }
    if (is({"ID1"})) {
        return parse_text_key(line, chart.id1);
    }
    if (is({"ID2"})) {
        return parse_text_key(line, chart.id2);
    }
    if (is({"MRN"})) {
        return parse_text_key(line, chart.mrn);
    }
    if (is({"AGE"})) {
        // The age is kept as text, so it has no upper limit here, and an empty one is allowed.
        if (!value.empty() && !all_digits(value)) {
            return fail(error, line.number, "AGE takes a whole number, not " + quoted(value));
        }
        return parse_text_key(line, chart.age);
    }
    if (is({"AGE", "UNIT"})) {
        if (value == "years") {
            chart.age_unit = ChartAgeUnit::years;
        } else if (value == "months") {
            chart.age_unit = ChartAgeUnit::months;
        } else if (value == "days") {
            chart.age_unit = ChartAgeUnit::days;
        } else {
            return fail(error, line.number,
                        "AGE UNIT takes years, months or days, not " + quoted(value));
        }
        return true;
    }
    if (is({"SEX"})) {
        if (value != "male" && value != "female") {
            return fail(error, line.number, "SEX takes male or female, not " + quoted(value));
        }
        chart.male = value == "male";
        return true;
    }
    if (is({"CHIEF", "COMPLAINT"})) {
        return parse_int16_key(line, "CHIEF COMPLAINT", chart.chief_complaint, error);
    }
    if (is({"FORMAT", "VERSION"})) {
        return parse_int16_key(line, "FORMAT VERSION", chart.format_version, error);
    }
    if (is({"LAYOUT"})) {
        if (value != "current" && value != "old") {
            return fail(error, line.number, "LAYOUT takes current or old, not " + quoted(value));
        }
        chart.old_layout = value == "old";
        return true;
    }
    if (is({"TEMPLATE", "TIMESTAMP"})) {
        std::int64_t stamp = 0;
        // The limit is the largest unsigned 32-bit number; parsing in 64 bits makes the cast below
        // exact.
        if (!parse_number(value, 0, 4294967295LL, stamp)) {
            return fail(
                error, line.number,
                "TEMPLATE TIMESTAMP takes a number from 0 to 4294967295, not " + quoted(value));
        }
        // The flag tells a timestamp given as 0 from none given; without one, make_record takes
        // the template's.
        chart.has_template_timestamp = true;
        chart.template_timestamp = static_cast<std::uint32_t>(stamp);
        return true;
    }
    return fail(error, line.number, "unknown key " + quoted(canonical));
}

// Storage that a chart writes into the record, with the lines that gave it.
struct PendingRecord {
    std::map<std::int32_t, ChartText> strings;  // by record string number
    // The bits are written in this order, so a later entry for the same bit wins.
    std::vector<std::pair<std::int32_t, bool>> bits;
};

void put_string(PendingRecord& pending, std::int32_t number, const ChartText& text) {
    // An empty text takes back what was stored under the number before, and such a string is then
    // not written at all.
    if (text.text.empty()) {
        pending.strings.erase(number);
    } else {
        pending.strings[number] = text;
    }
}

std::string field_prefix(const ChartFieldValues& field) {
    return "FIELD " + std::to_string(field.field);
}

// Checks a field's values against the template and adds them to pending. first_bit and
// first_string are where field storage begins in the record; num_bits and num_strings are the
// totals, fixed slots included. After a failure pending may already hold the field's earlier
// values.
bool apply_field(const ChartFieldValues& field, const Anappdefinition& app, std::int32_t first_bit,
                 std::int32_t first_string, std::int32_t num_bits, std::int32_t num_strings,
                 PendingRecord& pending, ChartError& error) {
    std::int32_t n = field.field;
    // The order matters: the number is checked against both limits before it indexes the array,
    // and the pointer is checked before it is followed. Field numbers start at 1.
    if (n < 1 || n > app.numFields || n > kMaxFields || app.arrFieldRecords[n] == nullptr ||
        app.arrFieldRecords[n]->record == nullptr) {
        return fail(error, field.line,
                    field_prefix(field) + ": the template has no such field (its fields are 1 to " +
                        std::to_string(app.numFields) + ")");
    }
    const Arecord& record = *app.arrFieldRecords[n]->record;
    // One letter for each value the field holds: b for a bit, s for a string, L for a set of body
    // locations.
    std::string kinds = field_record::storage(record);
    // Too many values are refused, but fewer are fine: those left out at the end write nothing.
    if (field.values.size() > kinds.size()) {
        std::string holds;
        for (char kind : kinds) {
            holds += (holds.empty() ? "" : " | ") + std::string(kind == 'b'   ? "bit"
                                                                : kind == 's' ? "string"
                                                                              : "locations");
        }
        return fail(error, field.line,
                    field_prefix(field) + ": " + std::to_string(field.values.size()) +
                        (field.values.size() == 1 ? " value" : " values") +
                        " given, but the field holds " + std::to_string(kinds.size()) +
                        (holds.empty() ? "" : " (" + holds + ")"));
    }
    for (std::size_t i = 0; i < field.values.size(); ++i) {
        const std::string& value = field.values[i];
        std::string where = field_prefix(field) + " value " + std::to_string(i + 1);
        char kind = kinds[i];
        // The dbid counts from the start of the template's own bits or strings, so the matching
        // first position is added below.
        std::int32_t dbid = field_record::dbid(record, static_cast<std::int32_t>(i));
        // A set of locations takes one bit for each location, 142 of them for numbers 0 to 141.
        std::int32_t span = kind == 'L' ? kNumBodyLocations : 1;
        std::int32_t base = kind == 's' ? first_string + dbid : first_bit + dbid;
        std::int32_t limit = kind == 's' ? num_strings : num_bits;
        // In a record of 500 bits, a set of locations starting at bit 400 would end at 542 and is
        // refused. This comes before the empty-value test, so storage out of range is reported
        // even when nothing is to be written.
        if (base + span > limit) {
            return fail(error, field.line,
                        where + ": its storage lies outside the template's field data");
        }
        // An empty value skips its place, so "|x" sets the second value alone.
        if (value.empty()) {
            continue;
        }
        if (kind == 's') {
            put_string(pending, base, ChartText{value, field.line});
        } else if (kind == 'b') {
            if (value != "1" && value != "0") {
                return fail(error, field.line,
                            where + ": a bit takes 1 or 0, not " + quoted(value));
            }
            pending.bits.emplace_back(base, value == "1");
        } else {
            // "3, 17" sets the bits base + 3 and base + 17. An empty item, as in "3,,17", is
            // refused because it has no digits.
            for (std::string_view item : split(value, ',')) {
                std::int64_t location = 0;
                if (!all_digits(item) || !parse_number(item, 0, kNumBodyLocations - 1, location)) {
                    return fail(
                        error, field.line,
                        where + ": a body location is a number from 0 to 141, not " + quoted(item));
                }
                pending.bits.emplace_back(base + static_cast<std::int32_t>(location), true);
            }
        }
    }
    return true;
}

// Gives the next multiple of step, or value itself if it is one already: 33 with step 32 gives 64,
// and 64 stays 64.
std::uint32_t round_up(std::uint32_t value, std::uint32_t step) {
    return (value + step - 1) / step * step;
}

// Goes through the text once and applies each line as it is read, so after a failure out holds the
// lines before the bad one, and possibly that one as well.
bool parse_text(std::string_view text, ChartDescription& out, ChartError& error) {
    out = ChartDescription{};
    std::set<std::string> seen;
    std::int32_t number = 0;
    // A UTF-8 byte-order mark is not part of the first line. Lines end at LF, CR LF or a
    // lone CR.
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // CR LF is passed over as one line end. Otherwise the LF would count as an empty line of
        // its own, and the reported line would run ahead of the file.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            ++pos;
        }
        // Blank and comment lines are counted too, so that messages point to the line an editor
        // shows.
        ++number;
        if (raw.find('\0') != std::string_view::npos) {
            return fail(error, number, "the line holds a NUL byte");
        }
        std::string_view line = trim(raw);
        if (line.empty() || line.substr(0, 2) == "//") {
            continue;
        }
        // The comment goes before the search for "=", so an equals sign inside a comment does not
        // make a value.
        line = cut_comment(line);
        ChartLine parsed{number, {}, {}};
        // The first equals sign divides the line and later ones belong to the value: "ID1 = a=b"
        // gives "a=b".
        std::size_t equals = line.find('=');
        std::string_view keyword = line;
        if (equals != std::string_view::npos) {
            keyword = trim(line.substr(0, equals));
            parsed.value = trim(line.substr(equals + 1));
            // cut_comment needs a blank before the slashes, so it misses "NAME =// none"; here
            // that value becomes empty.
            if (parsed.value.substr(0, 2) == "//") {
                parsed.value = {};
            }
        }
        parsed.key = words(keyword);
        if (parsed.key.empty()) {
            return fail(error, number, "a value without a key");
        }
        std::string canonical;
        for (std::string_view word : parsed.key) {
            canonical += (canonical.empty() ? "" : " ") + std::string(word);
        }
        if (!apply_line(parsed, out, canonical, error)) {
            return false;
        }
        // The test for repeats follows apply_line because that is where the numbers in canonical
        // are normalised. "NOTE 5" and "NOTE 5 SPACE" differ and may both be given.
        if (!seen.insert(canonical).second) {
            return fail(error, number, canonical + " is given twice");
        }
    }
    return true;
}

// Works in three steps: collect strings and bits, check that the size fits, then write. out is
// first touched by partition, after the last check that can return false, so a refused chart
// leaves it as it was.
bool make_record(const ChartDescription& chart, const Anappdefinition& app, Arecord& out,
                 ChartError& error) {
    if (chart.old_layout && !chart.mrn.text.empty()) {
        return fail(error, chart.mrn.line,
                    "MRN: a record of the old layout holds no medical record number");
    }
    // A first_field_bit other than 0 means that the description brings its own positions for the
    // field data. No key in apply_line sets it, so a parsed text takes the standard positions. The
    // old layout ignores it.
    const bool placed = !chart.old_layout && chart.first_field_bit != 0;
    const std::int32_t first_bit = placed ? chart.first_field_bit : kCurrentLayoutFirstFieldBit;
    const std::int32_t first_string = chart.old_layout ? kOldLayoutFirstFieldString
                                      : placed         ? chart.first_field_string
                                                       : kCurrentLayoutFirstFieldString;
    // Field values are written at these positions, so a lower start would overwrite fixed slots
    // such as the name or the notes. The old layout may begin one string earlier.
    check_assertion_void(
        first_bit >= kCurrentLayoutFirstFieldBit &&
            first_string >= kCurrentLayoutFirstFieldString - (chart.old_layout ? 1 : 0),
        "Chart field data placed inside the fixed slots");
    // These are totals and therefore one past the last valid number, which is how apply_field
    // compares them.
    const std::int32_t num_bits = first_bit + app.numBitsRequired;
    const std::int32_t num_strings = first_string + app.numStringsRequired;

    PendingRecord pending;
    put_string(pending, kPatientNameString, chart.name);
    put_string(pending, kPatientAgeString, chart.age);
    put_string(pending, kIdText1String, chart.id1);
    put_string(pending, kIdText2String, chart.id2);
    if (!chart.old_layout) {
        put_string(pending, kMedicalRecordNumberString, chart.mrn);
    }
    for (const ChartNote& note : chart.notes) {
        // Notes are numbered from 0 after kFirstNoteString, and their space bits run parallel from
        // kFirstNoteBit.
        put_string(pending, kFirstNoteString + note.number, note.text);
        if (note.space_requested) {
            pending.bits.emplace_back(kFirstNoteBit + note.number, true);
        }
    }
    for (const ChartFieldValues& field : chart.fields) {
        if (!apply_field(field, app, first_bit, first_string, num_bits, num_strings, pending,
                         error)) {
            return false;
        }
    }

    // The shape: the fixed slots and the template's field storage; the string store just
    // holds the texts. Checked line by line so that a text too long for a record is named.
    const std::uint32_t fixed = static_cast<std::uint32_t>(Arecord::kHeaderSize) +
                                2 * round_up(kFixedInt16Slots, 2) +
                                round_up(static_cast<std::uint32_t>(num_bits), 32) / 8 +
                                6 * round_up(static_cast<std::uint32_t>(num_strings), 2);
    if (fixed > Arecord::kImageSize) {
        return fail(error, 0,
                    "the template's field storage does not fit a patient record (" +
                        std::to_string(fixed) + " bytes, at most " +
                        std::to_string(Arecord::kImageSize) + ")");
    }
    std::vector<std::pair<std::int32_t, std::uint32_t>> by_line;
    for (const auto& [number, text] : pending.strings) {
        // The added byte is for the NUL that ends each stored string.
        by_line.emplace_back(text.line, static_cast<std::uint32_t>(text.text.size()) + 1);
    }
    // The map runs by string number, but the error should name the line in the file where the
    // space runs out, so the texts are added up in line order.
    std::stable_sort(by_line.begin(), by_line.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::uint32_t store = 0;
    for (const auto& [line, bytes] : by_line) {
        store += bytes;
        // The store is rounded up to whole groups of four bytes: "Ann" and "42" need 4 and 3
        // bytes, 7 together, and count as 8.
        if (fixed + round_up(store, 4) > Arecord::kImageSize) {
            return fail(error, line,
                        "the text does not fit the patient record (it would need " +
                            std::to_string(fixed + round_up(store, 4)) + " bytes, at most " +
                            std::to_string(Arecord::kImageSize) + ")");
        }
    }

    // The setters below need the slots laid out first. The string store gets the very size checked
    // above.
    out.partition(kFixedInt16Slots, static_cast<std::uint32_t>(num_bits),
                  static_cast<std::uint32_t>(num_strings), round_up(store, 4), 0);
    out.set_layout_version(chart.old_layout ? kOldLayoutVersion : kCurrentLayoutVersion);
    out.set_int16(kChiefComplaintSlot, chart.chief_complaint);
    std::uint32_t stamp = chart.has_template_timestamp ? chart.template_timestamp
                                                       : static_cast<std::uint32_t>(app.timeStamp);
    // The slot is signed, so the cast keeps the 32 bits; a timestamp above 2147483647 is stored as
    // a negative number.
    out.set_int32(kTemplateTimestampSlot, static_cast<std::int32_t>(stamp));
    // A record of the current layout states where its field data starts, using the same values
    // that placed the bits and strings. In the old layout these slots are not written.
    if (!chart.old_layout) {
        out.set_int16(kFirstFieldBitSlot, first_bit);
        out.set_int16(kThirdLayoutValueSlot,
                      placed ? chart.third_layout_value : kCurrentLayoutThirdValue);
        out.set_int16(kFirstFieldStringSlot, first_string);
    }
    out.set_int16(kRecordFormatVersionSlot, chart.format_version);
    out.set_bit(kMaleBit, chart.male ? 1 : 0);
    // Years have no bit of their own: both age bits clear means years.
    out.set_bit(kAgeInMonthsBit, chart.age_unit == ChartAgeUnit::months ? 1 : 0);
    out.set_bit(kAgeInDaysBit, chart.age_unit == ChartAgeUnit::days ? 1 : 0);
    for (const auto& [bit, on] : pending.bits) {
        out.set_bit(bit, on ? 1 : 0);
    }
    for (const auto& [number, text] : pending.strings) {
        // The C string loses nothing for a parsed chart, because parse_text refuses a line with a
        // NUL byte, so the length matches the size counted earlier.
        out.set_string(number, text.text.c_str());
    }
    out.compact();
    const char* problem = Arecord::image_problem(out.image(), out.total_size());
    // The input has been checked by now, so an invalid image points to an error in the program and
    // is an assertion, not a message about the chart.
    check_assertion_void(problem == nullptr, "Charted record is not a valid image");
    return true;
}

// A description's failure: no operation, the line in it, the file for the caller to name.
Status chart_failure(const ChartError& error) {
    return Status::with_reason("", "", error.message, EINVAL).at_line(error.line);
}

}  // namespace

Status parse_chart_description(std::string_view text, ChartDescription& out) {
    ChartError error;
    return parse_text(text, out, error) ? Status::ok() : chart_failure(error);
}

Status read_chart_description_file(const char* path, ChartDescription& out) {
    std::string text;
    Status status = read_whole_file(path, kMaxDescriptionBytes, text);
    // This is tested ahead of the general failure so that the message names the limit and not just
    // the system's error text.
    if (status.error() == EFBIG) {
        return Status::with_reason("", path, "the chart description is larger than 1 MiB", EFBIG);
    }
    if (!status) {
        const char* what = status.operation() == "open" ? "cannot open" : "cannot read";
        return Status::with_reason(
            "", path,
            std::string(what) + " the chart description: " + std::strerror(status.error()),
            status.error());
    }
    // The parser knows the line but not the file, so the path is added to its result here.
    return parse_chart_description(text, out).of_path(path);
}

Status make_chart_record(const ChartDescription& chart, const Anappdefinition& app, Arecord& out) {
    ChartError error;
    return make_record(chart, app, out, error) ? Status::ok() : chart_failure(error);
}

}  // namespace talvo
