#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/file_functions.h"
#include "platform/replaced_file.h"
#include "platform/stale_temporaries.h"

namespace talvo {
namespace {

Status sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Status::from_errno("open directory", dir, errno);
    }
    Status status;
    if (::fsync(fd) != 0) {
        status = Status::from_errno("fsync directory", dir, errno);
    }
    ::close(fd);
    return status;
}

// The mkstemp pattern of the temporary beside target: its name with ".tmpXXXXXX", the name
// cut first when both would not fit in one file name of the directory.
std::string temporary_pattern(const std::string& target) {
    constexpr std::string_view kSuffix = ".tmpXXXXXX";
    std::size_t slash = target.rfind('/');
    std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::string dir = target.substr(0, name_start);
    std::string name = target.substr(name_start);
    std::size_t longest = longest_file_name(dir.c_str());
    std::size_t room = longest > kSuffix.size() ? longest - kSuffix.size() : 1;
    if (name.size() > room) {
        name.resize(room);
    }
    return dir + name + std::string(kSuffix);
}

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(const std::string& path, FileAccess access) {
    discard();
    if (!follow_links(path, path_)) {
        return false;
    }
    const std::string pattern = temporary_pattern(path_);
    for (int attempt = 0;; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd.valid()) {
            return false;
        }
        if (!claim_temporary(fd.get(), name.data())) {
            int saved = errno;
            if (saved == ENOENT && attempt < kClaimAttempts) {
                continue;  // a cleaner took it before it was claimed
            }
            ::unlink(name.data());
            errno = saved;
            return false;
        }
        take_over_attributes(fd.get(), path_, access);
        temp_path_ = name.data();
        lock_.reset(::dup(fd.get()));
        if (lock_.valid()) {
            file_.reset(::fdopen(fd.get(), "wb"));
        }
        if (!file_) {
            int saved = errno;
            discard();
            errno = saved;
            return false;
        }
        fd.release();  // the stream owns it now
        return true;
    }
}

bool AtomicFile::write(const void* data, std::size_t count) {
    return file_ && (count == 0 || std::fwrite(data, 1, count, file_.get()) == count);
}

Status AtomicFile::commit(bool sync_to_disk) {
    if (!file_) {
        return Status::from_errno("write", path_, EBADF);
    }
    Status status;
    if (std::fflush(file_.get()) != 0 || std::ferror(file_.get()) != 0) {
        status = Status::from_errno("write", temp_path_, errno);
    } else if (sync_to_disk && ::fsync(::fileno(file_.get())) != 0) {
        status = Status::from_errno("fsync", temp_path_, errno);
    }
    std::FILE* raw = file_.release();
    if (std::fclose(raw) != 0 && status) {
        status = Status::from_errno("close", temp_path_, errno);
    }
    if (status && std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        status = Status::from_errno("rename " + temp_path_ + " ->", path_, errno);
    }
    if (!status) {
        ::unlink(temp_path_.c_str());
    }
    lock_.reset();
    if (status && sync_to_disk) {
        status = sync_directory(directory_of(path_));
    }
    temp_path_.clear();
    errno = status.error();
    return status;
}

void AtomicFile::discard() {
    file_.reset();
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
    lock_.reset();
}

}  // namespace talvo
