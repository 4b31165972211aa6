/*
 * Uses the kernel's refusal to bind one socket name twice as a lock between processes. The
 * installation and user are hashed into a name of fixed length, and the bound socket is kept open
 * for as long as the claim should last. It is never listened on; holding the name is its whole
 * purpose.
 */
#include "hotsync/user_sync_claim.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/bounded_format.h"

namespace talvo {
namespace {

// FNV-1a, 64 bits: a stable name for any installation and user name, whatever their length.
std::uint64_t name_hash(const std::string& installation, const std::string& user) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](const std::string& text) {
        // Bytes are taken as unsigned, because a negative char would be widened with ones and
        // change the upper bits of the hash.
        for (unsigned char c : text) {
            hash = (hash ^ c) * 0x100000001b3ull;
        }
        // Without the separator, "ab" with "c" and "a" with "bc" would feed in the same bytes and
        // share one claim.
        hash = (hash ^ 0xFFu) * 0x100000001b3ull;  // a separator no text byte ends with
    };
    mix(installation);
    mix(user);
    return hash;
}

}  // namespace

Status UserSyncClaim::claim(const std::string& installation, const std::string& user) {
    // An earlier claim of this object goes first; otherwise claiming the same user again would
    // collide with its own socket. When the new claim fails, none is held.
    release();
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return Status::from_errno("socket", "the user claim", errno);
    }
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    char name[64];
    format_bounded(name, sizeof name, "talvo-hotsync/%016llx",
                   static_cast<unsigned long long>(name_hash(installation, user)));
    // An abstract name: the path begins with a zero byte.
    const std::size_t length = std::strlen(name);
    std::memcpy(address.sun_path + 1, name, length);
    // The size ends exactly after the name: 14 characters of prefix and 16 hex digits, plus the
    // leading zero byte. In an abstract name every counted byte matters, so passing the whole
    // structure would add trailing zeros to it.
    const socklen_t size =
        static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd.get(), reinterpret_cast<const struct sockaddr*>(&address), size) != 0) {
        if (errno == EADDRINUSE) {
            return Status::with_reason("", "", "the handheld of " + user + " is being synced",
                                       EADDRINUSE);
        }
        return Status::from_errno("bind", "the user claim", errno);
    }
    socket_ = std::move(fd);
    return Status::ok();
}

}  // namespace talvo
