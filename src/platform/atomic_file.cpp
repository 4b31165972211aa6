#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace talvo {
namespace {

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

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

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(const std::string& path) {
    discard();
    path_ = path;
    std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    // Readable like any file the user makes; mkstemp gives 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    temp_path_ = name.data();
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
        int saved = errno;
        ::close(fd);
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
        errno = saved;
        return false;
    }
    return true;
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
    } else if (sync_to_disk) {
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
}

}  // namespace talvo
