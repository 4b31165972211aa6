/*
 * Picks the template for a record in three steps: the current template is made ready, the compiled
 * list is searched, and last the archive file named after the stamp is compiled. An accepted
 * archive template joins the list, so the next record with that stamp needs no file. The archive
 * check must come before the list search, which consults its result.
 */
#include "templates/template_selection.h"

#include <memory>

#include "records/patient_record.h"
#include "support/config.h"
#include "support/file_helpers.h"
#include "support/trace.h"
#include "templates/archived_copy.h"
#include "templates/template_registry.h"

namespace talvo {
namespace {

const Anappdefinition* not_found() {
    trace_line("Couldn't find a template!");
    return nullptr;
}

// Once per process (the conduit checks at every sync): whether the current template was
// changed without a new time stamp, so that its archived copy serves that stamp instead.
void check_current_template_once(const Anappdefinition& current) {
    TemplateRegistry& registry = template_registry();
    if (!registry.archiveCheck.checked) {
        auto stamp = static_cast<std::uint32_t>(current.timeStamp);
        // The name comes from the current template's own stamp, not from that of the record being
        // served.
        dsstring name;
        build_archived_template_name(name, stamp);
        check_current_template_against_archive(registry.currentTemplatePath.c_str(), stamp,
                                               name.c_str());
    }
}

}  // namespace

const Anappdefinition* find_template_for_record(const Arecord& record) {
    std::uint32_t timestamp = template_timestamp(record);
    trace_printf("patient's template time_t = %d\n", static_cast<int>(timestamp));
    // get_current_template is not called here, since its compile failure would propagate and end
    // the search before the archive is tried.
    if (current_template_unreadable()) {
        trace_line("Current template not readable: looking among the archived templates");
    } else {
        check_current_template_once(*get_current_template());
    }
    if (const Anappdefinition* found = find_compiled_template(timestamp)) {
        return found;
    }

    trace_line("Attempting to find a match among archived files");
    dsstring name;
    build_archived_template_name(name, timestamp);
    trace_label_text("built filename: ", name.c_str());
    if (!file_exists(name.c_str())) {
        trace_line("No such file :(");
        return not_found();
    }
    trace_line("Found the file :)");

    // Held outside the list until its stamp is accepted; a refused template is freed on return.
    auto archived = std::make_unique<Anappdefinition>();
    archived->build(name.c_str());
    std::uint32_t own = static_cast<std::uint32_t>(archived->timeStamp);
    // A file without a stamp takes the one its name was built from. For a record stamped 1000, a
    // file holding 0 becomes 1000 and is found in the list next time, while one holding 900 is
    // refused.
    if (own == 0) {
        trace_printf("Fudging timestamp for old file\n");
        archived->timeStamp = static_cast<std::int32_t>(timestamp);
    } else if (own != timestamp) {
        // Its fields would tell this record's bits and strings as another chart's.
        trace_printf("Archived file holds time stamp %u, not %u\n", own, timestamp);
        return not_found();
    }
    return add_compiled_template(std::move(archived));
}

}  // namespace talvo
