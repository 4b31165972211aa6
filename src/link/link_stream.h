// LinkStream: the byte stream to a handheld (a connected TCP socket, a tty, one end of a
// pseudo-terminal or socket pair), read and written with deadlines. A peer that falls silent
// fails the call when its time is up; it never holds the caller.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

class LinkStream {
  public:
    // Takes fd and puts it in non-blocking mode; what is written and read goes through
    // poll(2) with the caller's deadline. name says what the link is in messages
    // ("127.0.0.1:40102", "/dev/ttyUSB0").
    LinkStream(UniqueFd fd, std::string name);

    // Reads exactly count bytes into out within timeout_ms in all. Fails with ETIMEDOUT
    // ("read LINK: the handheld fell silent") when the time is up, with ECONNRESET ("the link
    // was closed") at the end of the stream, or with the read's own error.
    Status read_exact(void* out, std::size_t count, int timeout_ms);
    // Reads at least one byte and at most count into out within timeout_ms; got is how many.
    Status read_some(void* out, std::size_t count, std::size_t& got, int timeout_ms);
    // Writes all count bytes within timeout_ms in all (ETIMEDOUT otherwise).
    Status write_all(const void* data, std::size_t count, int timeout_ms);

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

  private:
    // Waits until fd is ready for events or the deadline (milliseconds on the monotonic
    // clock) passes.
    Status wait_for(short events, long long deadline_ms, const char* operation);

    UniqueFd fd_;
    std::string name_;
    bool is_socket_ = true;  // until send(2) says otherwise: then write(2), as for a tty
};

// Now on the monotonic clock, in milliseconds: the base of the deadlines above.
long long monotonic_ms();

}  // namespace talvo
