/*
 * Resolves the one known key when the object is built, from an environment variable or else from
 * the first line of a file, and keeps its own copy of the value. Later queries answer from that
 * copy, so a change to either source is not seen by an existing object.
 */
#include "platform/registry.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_functions.h"
#include "platform/unique_file.h"

namespace talvo {
namespace {

bool same_name(const char* a, const char* b) {
    return a != nullptr && b != nullptr && ::strcasecmp(a, b) == 0;
}

// The first line of the file without its line end; false when the file cannot be read. A
// FIFO or device placed at its name is refused, never waited on.
bool read_first_line(const char* path, std::string& line) {
    UniqueFile file;
    if (!open_regular_file(path, file, Links::follow)) {
        return false;
    }
    line.clear();
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = std::fgetc(file.get())) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
    }
    if (std::ferror(file.get())) {
        return false;
    }
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

}  // namespace

RegistryKey::RegistryKey(const char* key_path, const char* installdir_file) {
    if (!same_name(key_path, kBrenmoorKey)) {
        return;
    }
    // A variable that is set but empty still counts, and the file is then not consulted.
    if (const char* variable = std::getenv(kInstallDirVariable)) {
        open_ = true;
        install_dir_ = variable;
    } else if (installdir_file != nullptr && read_first_line(installdir_file, install_dir_)) {
        open_ = true;
    }
    // open_ is part of the test because a read that failed midway may have left a partial line in
    // install_dir_.
    has_install_dir_ = open_ && !install_dir_.empty();
}

Status RegistryKey::query_string(const char* value_name, char* buffer, std::size_t size) const {
    const char* name = value_name != nullptr ? value_name : "";
    if (!has_install_dir_ || !same_name(name, kInstallDirValue)) {
        return Status::from_errno("read registry value", name, ENOENT);
    }
    // The extra byte is the terminator: "/opt" needs a buffer of 5.
    if (buffer == nullptr || install_dir_.size() + 1 > size) {
        return Status::from_errno("read registry value", name, ERANGE);
    }
    std::memcpy(buffer, install_dir_.c_str(), install_dir_.size() + 1);
    return Status::ok();
}

}  // namespace talvo
