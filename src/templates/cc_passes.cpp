// The chief-complaint passes: header (category labels), categories (chief-complaint labels),
// chief complaints (enabled fields). Each reads up to "END CCDEFS" or the end of the file.
#include <memory>

#include "support/failure.h"
#include "templates/appdefinition.h"
#include "templates/cc_records.h"
#include "templates/record_layout.h"
#include "templates/template_keywords.h"
#include "templates/template_pass.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

using namespace keywords;

// The records are built in one working record per pass and stored packed.
void finish_category(PtrList<Arecord, ListOwnership::owning>& list, Arecord& record,
                     std::int32_t count, const char* empty_message) {
    // The count must be 1 to kMaxCcs. Both checks come before the append, so a category that fails
    // them never enters the list.
    check_assertion_void(count > 0, empty_message);
    check_assertion_void(count <= cc_category::kMaxCcs, "Too many ccs in category");
    cc_category::set_num_ccs(record, count);
    record.compact();
    // The list receives a copy of its own, which lets the caller lay out the same working record
    // again for the next category.
    list.append(packed_copy(record));
}

void finish_cc(PtrList<Arecord, ListOwnership::owning>& list, Arecord& record,
               bool has_enabled_fields) {
    // A chief complaint without an enabled-fields line gets every field, not none.
    if (!has_enabled_fields) {
        cc_record::enable_all_fields(record);
    }
    record.compact();
    list.append(packed_copy(record));
}

}  // namespace

void Anappdefinition::build_cc_header() {
    cc_header::partition(theCCHeaderRecord);
    std::int32_t count = 0;
    TemplatePassFile file(fileName.c_str());
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kEndCcDefs)) {
            break;
        }
        if (keyword.equals(kBeginCcCat)) {
            // Counted first because labels are numbered from 1; set_category_label puts the first
            // one in string slot 0.
            ++count;
            cc_header::set_category_label(theCCHeaderRecord, count, value.c_str());
        }
    }
    cc_header::set_num_categories(theCCHeaderRecord, count);
    // Copies the member as it stands, so the time-stamp pass has to run before this one or the
    // header carries 0.
    cc_header::set_time_stamp(theCCHeaderRecord, timeStamp);
    theCCHeaderRecord.compact();
}

void Anappdefinition::build_cc_categories() {
    auto category = std::make_unique<Arecord>();
    bool open = false;
    std::int32_t count = 0;
    TemplatePassFile file(fileName.c_str());
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kEndCcDefs)) {
            break;
        }
        if (keyword.equals(kBeginCcCat)) {
            template_yield();
            // The start of a category is what closes the one before it. With two categories, the
            // first is stored here and the second after the loop.
            if (open) {
                finish_category(lstCCCategoryRecords, *category, count, "No ccs in cc cat");
            }
            cc_category::partition(*category);
            open = true;
            count = 0;
        } else if (keyword.equals(kBeginCc)) {
            check_assertion_void(open, "BEGIN CC outside cc category");
            ++count;
            cc_category::set_cc_label(*category, count, value.c_str());
        }
    }
    // Also fails for a template that defines no category at all, since nothing was ever opened.
    check_assertion_void(open, "EOF outside cc category");
    finish_category(lstCCCategoryRecords, *category, count, "No ccs in category");
}

void Anappdefinition::build_ccs() {
    auto cc = std::make_unique<Arecord>();
    bool open = false;
    bool has_enabled_fields = false;
    TemplatePassFile file(fileName.c_str());
    for (int more = read_template_line(file.get()); more; more = read_template_line(nullptr)) {
        if (keyword.equals(kEndCcDefs)) {
            break;
        }
        if (keyword.equals(kBeginCc)) {
            template_yield();
            if (open) {
                finish_cc(lstCCRecords, *cc, has_enabled_fields);
            }
            cc_record::partition(*cc);
            open = true;
            // Reset for each chief complaint; otherwise one without its own line would inherit the
            // flag and miss the default of all fields.
            has_enabled_fields = false;
        } else if (keyword.equals(kEnabledFields)) {
            check_assertion_void(open, "Enabled fields outside cc def");
            // Set whatever the value holds, so even an empty list turns off the default of all
            // fields.
            has_enabled_fields = true;
            // Each hex digit covers four fields, lowest bit first: a first digit of 5 enables
            // fields 1 and 3 and disables 2 and 4. Fields beyond the last digit keep their bits.
            cc_record::apply_enabled_fields(*cc, value.c_str());
        }
    }
    check_assertion_void(open, "EOF outside cc");
    // The last chief complaint has no successor to close it, so it is stored here.
    finish_cc(lstCCRecords, *cc, has_enabled_fields);
}

}  // namespace talvo
