#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/file_functions.h"
#include "platform/file_kind.h"
#include "platform/replaced_file.h"
#include "platform/stale_temporaries.h"
#include "platform/temporary_file.h"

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

Status AtomicFile::open(const std::string& path, FileAccess access, Links links) {
    discard();
    // What stands at path decides how it is written: a directory is refused, a device, FIFO
    // or socket is written in place (renaming a file over /dev/null would replace the
    // device), and only a regular file or a new name is replaced through a temporary.
    struct stat st;
    if (links == Links::refuse) {
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return not_a_regular_file("write", path, st.st_mode);
        }
    } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            return Status::from_errno("write", path, EISDIR);
        }
        if (S_ISBLK(st.st_mode)) {
            // A whole disk is never the place for one file.
            return Status::from_errno("write", path, ENOTSUP);
        }
        return open_in_place(path);
    }
    path_ = path;
    if (links == Links::follow) {
        if (Status followed = follow_links(path, path_); !followed) {
            return followed;
        }
    }
    const std::string pattern = temporary_pattern(path_);
    for (int attempt = 0;; ++attempt) {
        std::string name = pattern;
        UniqueFd fd;
        if (Status made = create_temporary_file(name, create_mode(access), fd); !made) {
            return made;
        }
        if (Status claimed = claim_temporary(fd.get(), name); !claimed) {
            if (claimed.error() == ENOENT && attempt < kClaimAttempts) {
                continue;  // a cleaner took it before it was claimed
            }
            ::unlink(name.c_str());
            return claimed;
        }
        take_over_attributes(fd.get(), path_, access);
        if (access == FileAccess::staff_only) {
            settle_staff_only_mode(fd.get(), directory_of(path_));
        }
        temp_path_ = name;
        lock_.reset(::dup(fd.get()));
        if (lock_.valid()) {
            file_.reset(::fdopen(fd.get(), "wb"));
        }
        if (!file_) {
            Status failed = Status::from_errno("open", name, errno);
            discard();
            return failed;
        }
        fd.release();  // the stream owns it now
        return Status::ok();
    }
}

Status AtomicFile::open_in_place(const std::string& path) {
    // As the shell's ">", except that a FIFO nobody reads is refused at once (ENXIO) rather
    // than holding the writer for ever; a socket cannot be opened (ENXIO).
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        return Status::from_errno("open", path, errno);
    }
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Status::from_errno("open", path, errno);
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        // Replaced by a file or folder since it was looked at: never written in place.
        return Status::from_errno("open", path, EAGAIN);
    }
    file_.reset(::fdopen(fd.get(), "wb"));
    if (!file_) {
        return Status::from_errno("open", path, errno);
    }
    fd.release();
    path_ = path;
    in_place_ = true;
    return Status::ok();
}

Status AtomicFile::write(const void* data, std::size_t count) {
    if (!file_) {
        return Status::from_errno("write", path_, EBADF);
    }
    if (count != 0 && std::fwrite(data, 1, count, file_.get()) != count) {
        return Status::from_errno("write", in_place_ ? path_ : temp_path_, errno);
    }
    return Status::ok();
}

Status AtomicFile::commit(bool sync_to_disk) {
    if (!file_) {
        return Status::from_errno("write", path_, EBADF);
    }
    Status status;
    if (in_place_) {
        // Nothing to rename, and a device or pipe has no disk to flush to.
        if (std::fflush(file_.get()) != 0 || std::ferror(file_.get()) != 0) {
            status = Status::from_errno("write", path_, errno);
        }
        if (std::fclose(file_.release()) != 0 && status) {
            status = Status::from_errno("close", path_, errno);
        }
        in_place_ = false;
        return status;
    }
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
    return status;
}

void AtomicFile::discard() {
    file_.reset();
    in_place_ = false;
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
    lock_.reset();
}

Status write_whole_file(const std::string& path, const void* data, std::size_t size,
                        FileAccess access, bool sync_to_disk, Links links) {
    AtomicFile file;
    Status status = file.open(path, access, links);
    if (status) {
        status = file.write(data, size);
    }
    return status ? file.commit(sync_to_disk) : status;
}

}  // namespace talvo
