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

void sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

bool AtomicFile::commit(bool sync_to_disk) {
    if (!file_) {
        return false;
    }
    bool ok = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
    if (ok && sync_to_disk) {
        ok = ::fsync(::fileno(file_.get())) == 0;
    }
    int saved = errno;
    std::FILE* raw = file_.release();
    ok = (std::fclose(raw) == 0) && ok;
    if (ok) {
        ok = std::rename(temp_path_.c_str(), path_.c_str()) == 0;
    }
    saved = ok ? 0 : (errno ? errno : saved);
    if (!ok) {
        ::unlink(temp_path_.c_str());
    } else if (sync_to_disk) {
        sync_directory(directory_of(path_));
    }
    temp_path_.clear();
    errno = saved;
    return ok;
}

void AtomicFile::discard() {
    file_.reset();
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace talvo
