#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/file_functions.h"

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

// Links followed before a chain is taken to be a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

// The file that path names once its symbolic links are followed: the first name in the chain
// that is not a link (a name that does not exist ends the chain too, so a dangling link
// gives its target). A relative link target counts from the link's own directory. False
// with errno set when a link cannot be read, or ELOOP after kMaxLinkHops links.
bool follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            return errno == ENOENT;  // a new file (or a dangling link's target)
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
        if (hops == kMaxLinkHops) {
            errno = ELOOP;
            return false;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) == buffer.size()) {
            errno = ENAMETOOLONG;  // the link changed under us; refuse rather than guess
            return false;
        }
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        target = link.front() == '/' ? link : directory_of(target) + "/" + link;
    }
}

// Gives the new file fd what the file it replaces has: its permission bits, and its owner
// and group where the process may (a failure to give them is not an error). A new name gets
// the bits any file the user makes gets. Set-id bits are never carried over.
void take_over_attributes(int fd, const std::string& target) {
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Not ours to give away: the new file stays the writer's.
            }
        }
        ::fchmod(fd, old.st_mode & 0777);
        return;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);  // mkstemp gives 0600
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

bool AtomicFile::open(const std::string& path) {
    discard();
    if (!follow_links(path, path_)) {
        return false;
    }
    std::string pattern = temporary_pattern(path_);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    take_over_attributes(fd, path_);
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
