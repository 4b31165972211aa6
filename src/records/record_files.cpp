/*
 * Turns a base name into the paths of a record's files by joining folder, base and extension as
 * they stand; nothing is created or opened here. Two questions go to the file system: whether a
 * name is in use, and how long a name a folder can hold. The length limit is the smallest over the
 * set folders, so that a base fitting the records folder also fits the others.
 */
#include "records/record_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_functions.h"
#include "records/patient_record.h"
#include "support/dsstring.h"

namespace talvo {
namespace {

constexpr std::size_t kExtensionLength = 4;  // ".pat", ".txt" and ".pdf" alike

std::string in_folder(const std::optional<std::string>& folder, const std::string& base,
                      const char* extension) {
    return folder ? *folder + base + extension : std::string();
}

// A limit of 255 leaves 251 bytes for the base. A limit of 4 or less gives 1, since the unsigned
// subtraction would reach 0 or wrap round to a huge number.
std::size_t longest_base_in(const std::string& folder) {
    std::size_t longest = longest_file_name(folder.c_str());
    return longest > kExtensionLength ? longest - kExtensionLength : 1;
}

}  // namespace

// lstat does not follow links, so a dangling link still counts as taken. Only ENOENT means free:
// an error such as EACCES says taken, which keeps callers from using a name they could not check.
bool name_taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string file_name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_with_separator(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// Only the last dot counts: "A.B.pat" gives "A.B", and a name without a dot comes back whole.
std::string record_base_of(const std::string& file_name) {
    std::size_t dot = file_name.rfind('.');
    return dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

std::string record_path(const RecordFolders& folders, const std::string& base) {
    return folders.records + base + folders.recordExtension;
}

std::string printout_path(const RecordFolders& folders, const std::string& base) {
    return in_folder(folders.printouts, base, kPrintoutExtension);
}

std::string pdf_path(const RecordFolders& folders, const std::string& base) {
    return in_folder(folders.pdfs, base, kPdfExtension);
}

// Which entries appear, and in what order, depends on the folders alone. Two sets made from the
// same folders therefore match index by index, and plan_keeping pairs old and new paths that way.
std::vector<std::string> record_file_set(const RecordFolders& folders, const std::string& base) {
    std::vector<std::string> set;
    if (folders.pdfs) {
        set.push_back(pdf_path(folders, base));
    }
    if (folders.printouts) {
        set.push_back(printout_path(folders, base));
    }
    set.push_back(record_path(folders, base));
    return set;
}

std::size_t longest_record_base(const RecordFolders& folders) {
    std::size_t longest = longest_base_in(folders.records);
    for (const std::optional<std::string>* folder : {&folders.printouts, &folders.pdfs}) {
        if (*folder) {
            longest = std::min(longest, longest_base_in(**folder));
        }
    }
    return longest;
}

std::string plain_record_base(const Arecord& rec, const RecordFolders& folders) {
    dsstring name;
    // The builder's limit includes the extension, so its four bytes are added back here and the
    // extension is then stripped from the result.
    build_patient_record_file_name(rec, name, longest_record_base(folders) + kExtensionLength);
    return record_base_of(name.c_str());
}

std::string numbered_record_base(const std::string& base, int n, std::size_t longest) {
    std::string suffix = " (" + std::to_string(n) + ")";
    std::string cut = base;
    // With base "ABCDEFGHIJ", n 2 and longest 10, the suffix " (2)" takes 4 bytes, the base is cut
    // to 6 and the result is "ABCDEF (2)". The second test keeps the subtraction from wrapping.
    if (cut.size() + suffix.size() > longest && longest > suffix.size()) {
        cut.resize(longest - suffix.size());
    }
    return cut + suffix;
}

}  // namespace talvo
