// The path of a patient record's printout file.
#pragma once

#include "records/arecord.h"
#include "support/dsstring.h"

namespace talvo {

// out := the PrintoutDir setting (which ends with a path separator; nothing is added)
// followed by the name "PATIENT ID1 ID2.txt" of the record, in which \ / : * ? " < > | and
// every byte outside 32..126 are made "_", and whose "PATIENT ID1 ID2" part is cut at its end
// to make the name no longer than the longest name the directory allows. Traces "Print file
// name: " with the path.
// Throws as the configuration store does when no install directory or INI file is found.
void build_printout_file_name(const Arecord& rec, dsstring& out);

// out := the printout's base name "PATIENT ID1 ID2", cleaned as above, without directory or
// extension (the name a printed job's file takes).
void build_printout_base_name(const Arecord& rec, dsstring& out);

}  // namespace talvo
