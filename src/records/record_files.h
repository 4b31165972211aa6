// The files of one saved record. A patient record saved as BASE.pat in the records folder has
// its printout BASE.txt in the printouts folder and its PDF BASE.pdf in the PDF folder: the
// three share one base name, which is claimed for all three together (record_saving.h) and
// always taken from the record's file, never worked out again from its contents. Only these
// functions make the names of a record's files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/arecord.h"

namespace talvo {

inline constexpr const char* kRecordExtension = ".pat";
inline constexpr const char* kPrintoutExtension = ".txt";
inline constexpr const char* kPdfExtension = ".pdf";

// Where a desktop keeps its records and their printouts. Each folder ends with '/' or is
// empty for the current directory; a folder that is not set (no printouts, charts printed on
// a printer rather than to PDF files) holds none of a record's files.
struct RecordFolders {
    std::string records;
    std::optional<std::string> printouts;
    std::optional<std::string> pdfs;
    // The records' own extension: ".pat", unless a tool is told to write another name.
    std::string recordExtension = kRecordExtension;
};

// The folder with its separator: "dir" -> "dir/"; "" stays "" (the current directory).
std::string folder_with_separator(std::string dir);

// The base name of a record's file name: "NAME ID1 ID2 (2)" from "NAME ID1 ID2 (2).pat" (the
// name without its last extension).
std::string record_base_of(const std::string& file_name);

// Whether anything (a file, a link, a folder) holds the name path, or it cannot be told.
bool name_taken(const std::string& path);

// The name of the file at path without its folder.
std::string file_name_of(const std::string& path);

// The three files of the record whose base is base. printout_path and pdf_path are empty when
// their folder is not set.
std::string record_path(const RecordFolders& folders, const std::string& base);
std::string printout_path(const RecordFolders& folders, const std::string& base);
std::string pdf_path(const RecordFolders& folders, const std::string& base);

// The paths of base's files in the folders that are set: the PDF, the printout, then the
// record itself.
std::vector<std::string> record_file_set(const RecordFolders& folders, const std::string& base);

// The longest base name that every set folder can hold with its four-byte extension.
std::size_t longest_record_base(const RecordFolders& folders);

// The plain base name of rec: the patient name, id text 1 and id text 2 as the patient-record
// file name takes them (build_patient_record_file_name), cut to longest_record_base.
std::string plain_record_base(const Arecord& rec, const RecordFolders& folders);

// "BASE (N)", with BASE cut at its end so that the whole is at most longest bytes.
std::string numbered_record_base(const std::string& base, int n, std::size_t longest);

}  // namespace talvo
