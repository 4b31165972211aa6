// The section passes: header (section labels, title page, billing levels, counts), sections
// (subsection labels and first-subsection record numbers), subsections (field counts and
// first field numbers). Each reads the whole file.
#include <memory>

#include "support/dsstring.h"
#include "support/failure.h"
#include "support/trace.h"
#include "templates/appdef_records.h"
#include "templates/appdefinition.h"
#include "templates/record_layout.h"
#include "templates/template_keywords.h"
#include "templates/template_pass.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

using namespace keywords;

// A "BILLING LEVEL THRESHOLD" value must be shorter than this.
constexpr std::int32_t kMaxThresholdText = 32;
// The header pass's own limits, checked after the header's counts are set.
constexpr std::int32_t kSectionLimit = 32;
constexpr std::int32_t kSubsectionLimit = 128;

// Sets the open section's thresholds from a list of numbers separated by runs of commas and
// blanks: the k-th number is the threshold of billing level k.
void set_thresholds(Arecord& header, std::int32_t section, const char* text) {
    std::int32_t level = 0;
    const char* token = skip_separators(text, ',');
    while (token != nullptr) {
        ++level;
        appdef_header::set_threshold(header, section, level, template_number(token));
        const char* end = find_separator(token, ',');
        token = end == nullptr ? nullptr : skip_separators(end, ',');
    }
}

}  // namespace

void Anappdefinition::build_appdef_header() {
    appdef_header::partition(theAppDefHeaderRecord);
    numSections = 0;
    numSubSections = 0;
    bool section_open = false;
    std::int32_t title_lines = 0;
    TemplatePassFile file(fileName.c_str());
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kBeginSection)) {
            // The section passes would drop the open section and the counts would disagree.
            check_assertion_void(!section_open, "BEGIN SECTION inside section");
            ++numSections;
            section_open = true;
            appdef_header::set_section_label(theAppDefHeaderRecord, numSections, value.c_str());
        } else if (keyword.equals(kEndSection)) {
            section_open = false;
        } else if (keyword.equals(kTitlePage)) {
            appdef_header::set_title_line(theAppDefHeaderRecord, title_lines, value.c_str());
            ++title_lines;
        } else if (keyword.equals(kNumBillingLevels)) {
            appdef_header::set_num_billing_levels(theAppDefHeaderRecord,
                                                  template_number(value.c_str()));
        } else if (keyword.equals(kBillingLevelThreshold)) {
            check_assertion_void(section_open, "billing level outside section");
            check_assertion_void(value.length() < kMaxThresholdText, "oops, buf overflow");
            set_thresholds(theAppDefHeaderRecord, numSections, value.c_str());
        } else if (keyword.equals(kBeginSubsection)) {
            check_assertion_void(section_open, "subsection outside section");
            ++numSubSections;
        }
    }
    appdef_header::set_num_subsections(theAppDefHeaderRecord, numSubSections);
    appdef_header::set_num_sections(theAppDefHeaderRecord, numSections);
    check_assertion_void(numSections < kSectionLimit, "Too many sections");
    check_assertion_void(numSubSections < kSubsectionLimit, "Too many subsections");
    trace_printf("Total sections %d, MAX %d\n", numSections, kSectionLimit);
    trace_printf("Total subsections %d, MAX %d\n", numSubSections, kSubsectionLimit);
    theAppDefHeaderRecord.compact();
}

void Anappdefinition::build_sections() {
    std::int32_t next_record = numSections + 1;
    auto section = std::make_unique<Arecord>();  // the open section's record, built here
    bool open = false;
    std::int32_t subsections = 0;
    TemplatePassFile file(fileName.c_str());
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kBeginSection)) {
            template_yield();
            section_record::partition(*section);
            open = true;
            section_record::set_first_subsection(*section, next_record);
            subsections = 0;
        } else if (keyword.equals(kBeginSubsection)) {
            check_assertion_void(open, "BEGIN SUBSECTION outside section");
            ++subsections;
            ++next_record;
            section_record::set_subsection_label(*section, subsections, value.c_str());
        } else if (keyword.equals(kEndSection)) {
            check_assertion_void(open, "END SECTION outside section");
            check_assertion_void(subsections > 0, "No subsections in section");
            section_record::set_num_subsections(*section, subsections);
            section->compact();
            lstAppSectionRecords.append(packed_copy(*section));
            open = false;
        }
    }
    check_assertion_void(!open, "EOF inside section");
}

void Anappdefinition::build_subsections() {
    std::int32_t next_field = 1;
    auto subsection = std::make_unique<Arecord>();  // the open subsection's record
    bool open = false;
    std::int32_t fields = 0;
    TemplatePassFile file(fileName.c_str());
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kBeginSubsection)) {
            template_yield();
            check_assertion_void(!open, "Begin subsection within subsection");
            subsection_record::partition(*subsection);
            open = true;
            subsection_record::set_first_field(*subsection, next_field);
            fields = 0;
        } else if (keyword.equals(kEndSubsection)) {
            check_assertion_void(open, "END SUBSECTION outside subsection");
            check_assertion_void(fields > 0, "No fields in subsection");
            subsection_record::set_num_fields(*subsection, fields);
            subsection->compact();
            lstAppSubSectionRecords.append(packed_copy(*subsection));
            open = false;
        } else if (keyword.equals(kBeginField)) {
            check_assertion_void(open, "BEGIN FIELD outside subsection");
            ++fields;
            ++next_field;
        }
    }
    // Its section and the header count it, but it would have no record.
    check_assertion_void(!open, "EOF inside subsection");
}

}  // namespace talvo
