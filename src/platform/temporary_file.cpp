/*
 * Makes candidate names from random bits and lets the kernel decide by O_EXCL whether one is free,
 * so no other process can slip in between check and creation.
 */
#include "platform/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace talvo {
namespace {

constexpr std::string_view kTail = "XXXXXX";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// As glibc's mkstemp: names tried before giving up with EEXIST.
constexpr int kAttempts = 62 * 62 * 62;

std::uint64_t random_bits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // No entropy yet: the clock still makes names that differ from run to run.
        bits =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return bits;
}

}  // namespace

// name is overwritten even when creation fails, so a caller trying again has to restore the X's.
Status create_temporary_file(std::string& name, mode_t mode, UniqueFd& out) {
    out.reset();
    if (name.size() < kTail.size() ||
        std::string_view(name).substr(name.size() - kTail.size()) != kTail) {
        return Status::from_errno("create", name, EINVAL);
    }
    const std::size_t start = name.size() - kTail.size();
    std::uint64_t bits = random_bits();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (std::size_t i = 0; i < kTail.size(); ++i) {
            // Takes base-62 digits, lowest first: bits of 63 give 1, 1, 0, 0, 0, 0, that is
            // "BBAAAA".
            name[start + i] = kAlphabet[bits % kAlphabet.size()];
            bits /= kAlphabet.size();
        }
        // Mixes new randomness into what remains, so the next attempt tries another name.
        bits ^= random_bits();
        out.reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (out.valid()) {
            return Status::ok();
        }
        // Only a taken name is worth another try; a missing folder or a full disk would fail
        // again.
        if (errno != EEXIST) {
            return Status::from_errno("create", name, errno);
        }
    }
    return Status::from_errno("create", name, EEXIST);
}

}  // namespace talvo
