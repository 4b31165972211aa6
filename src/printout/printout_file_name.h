// The path of a patient record's printout file under its plain name.
#pragma once

#include "records/arecord.h"
#include "support/dsstring.h"

namespace talvo {

// out := the printout of the record's plain name in the configured folders (record_files.h):
// PrintoutDir followed by "PATIENT ID1 ID2.txt", in which \ / : * ? " < > | and every byte
// outside 32..126 are made "_", cut at the end of its base as the record's own file is. A
// record kept under a numbered name has the printout of that name: take it from the file
// (printout_path) instead. Traces "Print file name: " with the path.
// Throws as the configuration store does when no install directory or INI file is found.
void build_printout_file_name(const Arecord& rec, dsstring& out);

}  // namespace talvo
