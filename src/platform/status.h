// Status: the outcome of a platform operation. A failure carries what was being done, the
// path it was done to and the errno it failed with, so every layer above reports it the
// same way ("rename /a/b.tmp1 -> /a/b: No space left on device").
#pragma once

#include <string>
#include <utility>

namespace talvo {

class Status {
  public:
    Status() = default;  // success
    static Status ok() { return Status(); }
    // A failure of operation on path with errno error (0 is taken as EIO).
    static Status from_errno(std::string operation, std::string path, int error);

    bool is_ok() const { return error_ == 0; }
    explicit operator bool() const { return is_ok(); }
    int error() const { return error_; }
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    // "OPERATION PATH: strerror(errno)"; empty on success.
    std::string message() const;

  private:
    std::string operation_;
    std::string path_;
    int error_ = 0;
};

}  // namespace talvo
