/*
 * Joins the configured folders and the record's plain base name into a path, reading the folders
 * anew at each call.
 */
#include "printout/printout_file_name.h"

#include "printout/record_folders.h"
#include "support/trace.h"

namespace talvo {

void build_printout_file_name(const Arecord& rec, dsstring& out) {
    RecordFolders folders = configured_record_folders();
    out.assign(printout_path(folders, plain_record_base(rec, folders)).c_str());
    trace_label_text("Print file name: ", out.c_str());
}

}  // namespace talvo
