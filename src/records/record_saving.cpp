#include "records/record_saving.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_functions.h"
#include "platform/staged_replacement.h"
#include "records/patient_record.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

constexpr const char* kPrintoutExtension = ".txt";
constexpr const char* kPdfExtension = ".pdf";

bool name_taken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Renames from to to unless to exists; false with errno set otherwise.
bool rename_no_replace(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

struct Companion {
    std::string dir;
    const char* extension;
};

// Keeps the earlier file (and its companions) under the first free numbered name; the kept
// record's name.
std::string keep_earlier(const std::string& dir, const std::string& file_name,
                         const std::vector<Companion>& companions) {
    const std::string base = file_base_name(file_name);
    std::size_t longest = longest_file_name(dir.empty() ? "." : dir.c_str());
    for (int n = 2;; ++n) {
        check_exception_format(n < 100000, EXC_general,
                               "Failure writing file: %s%s (no free numbered name to keep the "
                               "earlier record under)",
                               dir.c_str(), file_name.c_str());
        std::string kept = numbered_file_name(file_name, n, longest);
        std::string kept_base = file_base_name(kept);
        bool free = !name_taken(dir + kept);
        for (const Companion& c : companions) {
            free = free && !name_taken(c.dir + kept_base + c.extension);
        }
        if (!free) {
            continue;
        }
        if (!rename_no_replace(dir + file_name, dir + kept)) {
            if (errno == EEXIST) {
                continue;
            }
            int error = errno;
            check_exception_format(false, EXC_general,
                                   "Failure writing file: %s%s (cannot keep the earlier record "
                                   "as %s: %s)",
                                   dir.c_str(), file_name.c_str(), kept.c_str(),
                                   std::strerror(error));
        }
        trace_printf("Earlier record of the same name kept as: %s%s\n", dir.c_str(), kept.c_str());
        // The printouts follow their record; one that cannot move stays where it is.
        for (const Companion& c : companions) {
            std::string from = c.dir + base + c.extension;
            std::string to = c.dir + kept_base + c.extension;
            if (name_taken(from) && !rename_no_replace(from, to)) {
                trace_printf("Could not keep the earlier printout %s as %s: %s\n", from.c_str(),
                             to.c_str(), std::strerror(errno));
            }
        }
        return kept;
    }
}

}  // namespace

std::string file_base_name(const std::string& file_name) {
    std::size_t dot = file_name.rfind('.');
    return dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

std::string numbered_file_name(const std::string& file_name, int n, std::size_t longest) {
    std::string base = file_base_name(file_name);
    std::string extension = file_name.substr(base.size());
    std::string suffix = " (" + std::to_string(n) + ")" + extension;
    // The printouts' extensions are as long as the record's, so one cut fits all three.
    if (base.size() + suffix.size() > longest && longest > suffix.size()) {
        base.resize(longest - suffix.size());
    }
    return base + suffix;
}

bool file_holds_bytes(const std::string& path, const void* bytes, std::size_t count) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::uint64_t>(st.st_size) == count;
    if (same) {
        std::vector<unsigned char> held(count + 1);
        std::size_t got = 0;
        while (got < held.size()) {
            ssize_t n = ::read(fd, held.data() + got, held.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        same = got == count && std::memcmp(held.data(), bytes, count) == 0;
    }
    ::close(fd);
    return same;
}

SavedRecord save_patient_record(const Arecord& rec, const std::string& dir,
                                const std::string& file_name, const RecordCompanions& companions) {
    const std::string path = dir + file_name;
    SavedRecord saved;
    DirectoryLock lock;
    Status locked = lock.acquire(dir.empty() ? "." : dir);
    check_exception_format(locked.is_ok(), EXC_general, "Failure writing file: %s (%s)",
                           path.c_str(), locked.message().c_str());
    if (file_holds_bytes(path, rec.image(), rec.total_size())) {
        trace_printf("Record already saved as: %s\n", path.c_str());
        return saved;
    }
    // Another file (or a link, which is kept as it is rather than written through) is kept.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        std::vector<Companion> around;
        if (!companions.printoutDir.empty()) {
            around.push_back({companions.printoutDir, kPrintoutExtension});
        }
        if (!companions.pdfDir.empty()) {
            around.push_back({companions.pdfDir, kPdfExtension});
        }
        saved.keptName = keep_earlier(dir, file_name, around);
    }
    write_patient_record_file(rec, path.c_str());
    saved.written = true;
    return saved;
}

}  // namespace talvo
