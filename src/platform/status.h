// Status: the outcome of a fallible platform or handheld operation. A failure carries what
// was being done, the path (and line) it was done to, the errno it failed with and, where
// errno alone does not say it, a reason of its own (a print server's answer, the loader's
// message, what is wrong in a file), so every layer above reports it the same way:
// "rename /a/b.tmp1 -> /a/b: No space left on device", "chart.txt:3: unknown key \"AGES\"".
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
    // A failure of operation on path that reason tells (errno error, 0 taken as EIO, for
    // callers that tell failures apart by it).
    static Status with_reason(std::string operation, std::string path, std::string reason,
                              int error);

    // The same failure at line of its file (from 1; 0: no one line).
    Status at_line(int line) &&;
    // The same failure of another path: a text parser's failure once the file is known.
    Status of_path(std::string path) &&;

    bool is_ok() const { return error_ == 0; }
    explicit operator bool() const { return is_ok(); }
    int error() const { return error_; }
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int line() const { return line_; }
    // Why it failed: the reason given, else strerror(errno); empty on success.
    std::string reason() const;
    // "OPERATION PATH:LINE: REASON", leaving out what is not known; empty on success.
    std::string message() const;

  private:
    std::string operation_;
    std::string path_;
    std::string reason_;
    int line_ = 0;
    int error_ = 0;
};

}  // namespace talvo
