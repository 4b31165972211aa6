/*
 * Reads a template file of keyword=value lines and drives the build of the records from it. build
 * takes the time stamp first and then runs the builders in a fixed order. read_template_line
 * supplies the lines, leaving each keyword and value in members that point into the line buffer
 * and change with the next call. Id tags remember field numbers, so that a packed field record can
 * be copied by its tag.
 */
#include "templates/appdefinition.h"

#include "base/terminal_text.h"
#include "base/text.h"

#include <cstdlib>
#include <cstring>

#include "support/failure.h"
#include "support/trace.h"
#include "templates/appdef_records.h"
#include "templates/cc_records.h"
#include "templates/template_keywords.h"
#include "templates/template_pass.h"

namespace talvo {

// The entry keeps its own copy of the bytes, and record is only a view into image. A second call
// replaces image, so pointers taken from the earlier record no longer hold.
void Afieldentry::set_image(const Arecord& packed) {
    std::size_t size = packed.total_size();
    image = std::make_unique<unsigned char[]>(size);
    std::memcpy(image.get(), packed.image(), size);
    record = reinterpret_cast<const Arecord*>(image.get());
}

// Text without leading digits gives 0, and "12abc" gives 12. Larger numbers keep their low 32
// bits: 3000000000 becomes -1294967296.
std::int32_t template_number(const char* text) {
    long long number = std::strtoll(text, nullptr, 10);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

Anappdefinition::Anappdefinition() {
    trace_line("Constructing Anappdefinition");
    cc_header::partition(theCCHeaderRecord);
    appdef_header::partition(theAppDefHeaderRecord);
}

Anappdefinition::~Anappdefinition() {
    trace_line("Deleting Anappdefinition");
}

void Anappdefinition::build(const char* path) {
    fileName.assign(path);
    trace_label_text("Building Template: ", escape_control_bytes(path).c_str());
    // This makes its own pass over the file, so timeStamp is set before any builder runs.
    read_time_stamp(path);

    trace_line("Building CC database...");
    build_cc_header();
    build_cc_categories();
    build_ccs();

    trace_line("Building appdef database...");
    build_appdef_header();
    build_sections();
    build_subsections();

    trace_line("Building field database...");
    build_fields();

    trace_label_text("Done Building template ", escape_control_bytes(path).c_str());
}

// A file starts a new pass and restarts the line count; nullptr goes on with the file of the last
// such call. Returns 1 with keyword and value set, or 0 at the end, where both members are left
// unassigned.
int Anappdefinition::read_template_line(std::FILE* file) {
    if (file != nullptr) {
        currentFile = file;
        lineNumber = 0;
    }
    for (;;) {
        // Counted before the read, so that a line the reader refuses is the one reported.
        ++lineNumber;
        if (!rawLine.read(currentFile)) {
            // No line was there to count, so a file of three lines ends with lineNumber 3.
            --lineNumber;
            return 0;
        }
        // Keyword: the trimmed text before the first '='; value: the trimmed text after it.
        char* text = rawLine.text();
        std::string_view line =
            trim(std::string_view(text, static_cast<std::size_t>(rawLine.length())));
        // Skipped lines still count in lineNumber. The scramble marker reads as an empty line and
        // so is dropped here too.
        if (line.empty() || line.substr(0, 2) == "//") {
            continue;
        }
        std::size_t equals = line.find('=');
        std::string_view key = trim(line.substr(0, equals));
        // Without '=' the whole line is the keyword, and the value is an empty view at the line's
        // end, not a default one, because its address is used below. Only the first '=' splits:
        // "A=b=c" gives "A" and "b=c".
        std::string_view val = equals == std::string_view::npos ? line.substr(line.size())
                                                                : trim(line.substr(equals + 1));
        if (watchKeywords && !is_template_keyword(key)) {
            unknownKeywordHook(lineNumber, key);
        }
        // Both end in place: the value where the line does, the keyword at its '=' or before.
        char* key_text = text + (key.data() - text);
        char* value_text = text + (val.data() - text);
        // In " Pad = 12 " the NULs go to offsets 9 and 4, over the blanks after the value and the
        // keyword.
        value_text[val.size()] = '\0';
        key_text[key.size()] = '\0';
        // An unscrambled line may hold NUL bytes: its keyword and value end at the first.
        if (rawLine.unscrambled()) {
            key = key.substr(0, std::strlen(key_text));
            val = val.substr(0, std::strlen(value_text));
        }
        keyword = TemplateLinePart(key_text, static_cast<std::int32_t>(key.size()));
        value = TemplateLinePart(value_text, static_cast<std::int32_t>(val.size()));
        return 1;
    }
}

void Anappdefinition::read_time_stamp(const char* path) {
    // Cleared first, so that a template without a stamp does not keep an earlier one. The first
    // stamp line wins, and a value that reads as 0 counts as missing.
    timeStamp = 0;
    {
        TemplatePassFile file(path);
        for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
            if (keyword.equals(keywords::kTimeStamp)) {
                timeStamp = template_number(value.c_str());
                break;
            }
        }
    }
    if (timeStamp == 0) {
        trace_line("No timestamp in file!");
    }
    // Despite the label, the number comes from the template's own text.
    trace_label_int("File modify time: ", timeStamp);
}

// The search moves the current position of lstIdTags, so this must not be called from inside a
// first/next walk of that list.
void Anappdefinition::add_id_tag(const char* tag, std::int32_t fieldNumber) {
    for (Anidtag* known = lstIdTags.first(); known != nullptr; known = lstIdTags.next()) {
        check_assertion_void(known->tag.not_equals(tag), "Duplicate id tag");
    }
    auto entry = std::make_unique<Anidtag>();
    entry->tag.assign(tag);
    entry->fieldNumber = fieldNumber;
    lstIdTags.append(std::move(entry));
}

void Anappdefinition::copy_tagged_field(Arecord& fieldRecord, const char* tag) {
    Anidtag* found = nullptr;
    for (Anidtag* known = lstIdTags.first(); known != nullptr; known = lstIdTags.next()) {
        if (known->tag.equals(tag)) {
            found = known;
            break;
        }
    }
    check_assertion_void(found != nullptr, "Failure to find field tag");
    std::int32_t n = found->fieldNumber;
    // Field numbers start at 1 here: with numFields 5, only 1 to 4 pass.
    check_assertion_void(n > 0 && n < numFields, "Invalid fieldnum in mapper");
    const Afieldentry* source = arrFieldRecords[static_cast<std::size_t>(n)];
    // The tagged field must already have its record, as set_image gives it.
    check_assertion_void(source != nullptr && source->record != nullptr,
                         "Null field array pointer");
    fieldRecord.copy_from(*source->record);
}

// The two flags are set by the keyword alone, whatever its value, and are not cleared here. Other
// keywords change nothing.
void Anappdefinition::apply_print_control(Afieldentry& entry, const char* keyword_text,
                                          const char* value_text) {
    if (std::strcmp(keyword_text, keywords::kPrintconIdtag) == 0) {
        entry.printIdTag.assign(value_text);
    } else if (std::strcmp(keyword_text, keywords::kPrintconSuppress) == 0) {
        entry.suppress = 1;
    } else if (std::strcmp(keyword_text, keywords::kPrintconEndLabeledGroup) == 0) {
        entry.endLabeledGroup = 1;
    }
}

}  // namespace talvo
