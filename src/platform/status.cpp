#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace talvo {

Status Status::from_errno(std::string operation, std::string path, int error) {
    Status status;
    status.operation_ = std::move(operation);
    status.path_ = std::move(path);
    status.error_ = error != 0 ? error : EIO;
    return status;
}

std::string Status::message() const {
    if (is_ok()) {
        return std::string();
    }
    std::string text = operation_;
    if (!path_.empty()) {
        text += ' ';
        text += path_;
    }
    text += ": ";
    text += std::strerror(error_);
    return text;
}

}  // namespace talvo
