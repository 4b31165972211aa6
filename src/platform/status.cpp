/*
 * Builds failures and puts them into words; the two factories share from_errno(), so a failure
 * made by them has a nonzero error_.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace talvo {

Status Status::from_errno(std::string operation, std::string path, int error) {
    Status status;
    status.operation_ = std::move(operation);
    status.path_ = std::move(path);
    // is_ok() tests error_ against 0, so a failure stored with 0 would pass for success.
    status.error_ = error != 0 ? error : EIO;
    return status;
}

Status Status::with_reason(std::string operation, std::string path, std::string reason, int error) {
    Status status = from_errno(std::move(operation), std::move(path), error);
    status.reason_ = std::move(reason);
    return status;
}

// Works on an expiring Status and moves it out, so the original must not be used afterwards.
Status Status::at_line(int line) && {
    line_ = line;
    return std::move(*this);
}

Status Status::of_path(std::string path) && {
    path_ = std::move(path);
    return std::move(*this);
}

std::string Status::reason() const {
    if (is_ok()) {
        return std::string();
    }
    return reason_.empty() ? std::string(std::strerror(error_)) : reason_;
}

// For example, "open", "/a" and ENOENT give "open /a: " followed by strerror's text.
std::string Status::message() const {
    if (is_ok()) {
        return std::string();
    }
    std::string text = operation_;
    if (!path_.empty()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += path_;
    }
    if (line_ > 0) {
        text += ':';
        text += std::to_string(line_);
    }
    if (!text.empty()) {
        text += ": ";
    }
    text += reason();
    return text;
}

}  // namespace talvo
