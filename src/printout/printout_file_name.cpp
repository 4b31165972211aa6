#include "printout/printout_file_name.h"

#include "platform/file_functions.h"
#include "records/patient_record.h"
#include "support/config.h"
#include "support/file_helpers.h"
#include "support/trace.h"

namespace talvo {

void build_printout_base_name(const Arecord& rec, dsstring& out) {
    out.assign(patient_name(rec));
    out.append(" ");
    out.append(id_text_1(rec));
    out.append(" ");
    out.append(id_text_2(rec));
    out.make_file_name();
}

void build_printout_file_name(const Arecord& rec, dsstring& out) {
    config_get_printout_dir(out);
    dsstring name;
    build_printout_base_name(rec, name);
    append_extension_within(name, ".txt", longest_file_name(out.c_str()));
    out.append(name);
    trace_label_text("Print file name: ", out.c_str());
}

}  // namespace talvo
