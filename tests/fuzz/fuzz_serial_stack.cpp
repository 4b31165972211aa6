// The serial stack fed from the fuzzer's bytes: the first byte picks what reads them (SLP frames
// alone, a PADP message received by the desktop or the handheld, the CMP opening on either
// side, or a desktop's send waiting for acks); the rest is what the peer sent, written into a
// socket pair whose sending end is then shut. Whatever the bytes, every call must end with a
// Status, within its deadline, without reading or allocating past a limit.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/cmp_session.h"
#include "link/link_stream.h"
#include "link/padp_session.h"
#include "link/slp_link.h"

namespace {

using namespace talvo;

constexpr std::size_t kLargestInput = 64 * 1024;  // stays inside a socket pair's buffer
constexpr int kMessages = 16;
constexpr PadpOptions kOptions{5, 2, 20, 8 * 1024};

void receive_messages(SlpLink& link, PadpSide side) {
    PadpSession padp(link, side, kOptions);
    std::vector<unsigned char> message;
    for (int i = 0; i < kMessages && padp.receive(message); ++i) {
        if (message.size() > kOptions.message_limit) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kLargestInput) {
        return 0;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::abort();
    }
    LinkStream ours(UniqueFd(fds[0]), "fuzz");
    LinkStream peer(UniqueFd(fds[1]), "peer");
    if (size > 1 && !peer.write_all(data + 1, size - 1, 1000)) {
        std::abort();
    }
    ::shutdown(fds[1], SHUT_WR);
    SlpLink link(ours, SlpLimits{kSlpDefaultBodyLimit, 256});
    switch (data[0] % 6) {
        case 0: {
            SlpFrame frame;
            for (int i = 0; i < kMessages && link.read_frame(frame, 20); ++i) {
            }
            break;
        }
        case 1:
            receive_messages(link, PadpSide::desktop);
            break;
        case 2:
            receive_messages(link, PadpSide::handheld);
            break;
        case 3: {
            PadpSession padp(link, PadpSide::desktop, kOptions);
            CmpAgreement agreement;
            (void)cmp_accept(padp, 115200, agreement);
            break;
        }
        case 4: {
            PadpSession padp(link, PadpSide::handheld, kOptions);
            CmpAgreement agreement;
            (void)cmp_wake(padp, 57600, agreement);
            break;
        }
        default: {
            PadpSession padp(link, PadpSide::desktop, kOptions);
            std::vector<unsigned char> message(3000, 0x42);
            if (padp.send(message.data(), message.size())) {
                receive_messages(link, PadpSide::desktop);
            }
            break;
        }
    }
    return 0;
}
