/*
 * Gives a non-blocking descriptor reads and writes that wait, but only up to a deadline. Each
 * transfer tries the descriptor first and calls wait_for only when it would block. A timeout is
 * turned into a fixed point on the monotonic clock when a call begins, so partial transfers and
 * interrupted calls do not lengthen it. A link closed by the other end is reported as ECONNRESET
 * from both directions.
 */
#include "link/link_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace talvo {

// The monotonic clock does not jump when the system time is set, so deadlines hold. Fractions of a
// millisecond are dropped: 12 s and 345678901 ns give 12345.
long long monotonic_ms() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LinkStream::LinkStream(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {
    if (fd_.valid()) {
        int flags = ::fcntl(fd_.get(), F_GETFL);
        // A failed F_GETFL returns -1, and combining that with O_NONBLOCK would ask for every flag
        // at once.
        if (flags >= 0) {
            ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
        }
        // Every message waits for its answer, so none may wait for more bytes to join it:
        // over TCP each would otherwise lose tens of milliseconds. Anything but a TCP socket
        // refuses the option, which is then of no concern.
        int on = 1;
        (void)::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

Status LinkStream::wait_for(short events, long long deadline_ms, const char* operation) {
    for (;;) {
        long long left = deadline_ms - monotonic_ms();
        if (left <= 0) {
            return Status::with_reason(operation, name_, "the handheld fell silent", ETIMEDOUT);
        }
        struct pollfd pfd = {fd_.get(), events, 0};
        // Long waits are cut into slices of at most a minute, which also keeps the value within an
        // int: 150000 ms left becomes 60000, 60000 and 30000. A slice that ends with nothing ready
        // goes round the loop, where the deadline is checked.
        int ready = ::poll(&pfd, 1, static_cast<int>(left > 60000 ? 60000 : left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return Status::from_errno(operation, name_, errno);
        }
        // Hang-ups and errors also count as ready here; the caller's next read or write then
        // reports what happened.
        if (ready > 0) {
            return Status::ok();
        }
    }
}

Status LinkStream::read_some(void* out, std::size_t count, std::size_t& got, int timeout_ms) {
    got = 0;
    const long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        // Reading before waiting means that a timeout of 0 still collects bytes that have arrived.
        // count must be above 0, because a read of nothing returns 0, which is taken below as the
        // end of the stream.
        ssize_t n = ::read(fd_.get(), out, count);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Status::ok();
        }
        if (n == 0) {
            return Status::with_reason("read", name_, "the link was closed", ECONNRESET);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // A pseudo-terminal whose other end closed reads EIO.
            if (errno == EIO) {
                return Status::with_reason("read", name_, "the link was closed", ECONNRESET);
            }
            return Status::from_errno("read", name_, errno);
        }
        if (Status ready = wait_for(POLLIN, deadline, "read"); !ready) {
            return ready;
        }
    }
}

// The time is shared by all the pieces: if 4 of 10 bytes take 300 ms of 1000, the other 6 have
// 700. After a failure the bytes already read are gone from the stream, so the call cannot simply
// be repeated.
Status LinkStream::read_exact(void* out, std::size_t count, int timeout_ms) {
    const long long deadline = monotonic_ms() + timeout_ms;
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < count) {
        // Bytes already there are taken even when the time is up; only a wait fails then.
        long long left = deadline - monotonic_ms();
        if (left < 0) {
            left = 0;
        }
        std::size_t got = 0;
        if (Status read = read_some(bytes + done, count - done, got, static_cast<int>(left));
            !read) {
            return read;
        }
        done += got;
    }
    return Status::ok();
}

Status LinkStream::write_all(const void* data, std::size_t count, int timeout_ms) {
    const long long deadline = monotonic_ms() + timeout_ms;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        // A socket whose peer has gone fails with EPIPE rather than raising SIGPIPE.
        ssize_t n = is_socket_ ? ::send(fd_.get(), bytes + done, count - done, MSG_NOSIGNAL)
                               : ::write(fd_.get(), bytes + done, count - done);
        // The refused send wrote nothing, so the same bytes are tried again with write, and later
        // calls go straight to it.
        if (n < 0 && errno == ENOTSOCK) {
            is_socket_ = false;
            continue;
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (errno == EPIPE || errno == EIO) {
                return Status::with_reason("write", name_, "the link was closed", ECONNRESET);
            }
            return Status::from_errno("write", name_, errno);
        }
        // Reached when the descriptor takes no more for now. A partial write goes round again
        // without waiting.
        if (Status ready = wait_for(POLLOUT, deadline, "write"); !ready) {
            return ready;
        }
    }
    return Status::ok();
}

}  // namespace talvo
