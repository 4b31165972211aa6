// The two ends of one HotSync's link, over any of the three transports: the opening exchange
// (the NetSync handshake, or CMP over SLP and PADP), then DLP requests and responses one at a
// time. DesktopLink is what the Sync Manager talks through; HandheldLink is what a handheld
// (talvo-handheld hotsync) answers through. Every read has a deadline; a malformed frame ends
// the link with a message that names it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/dlp_codec.h"
#include "platform/status.h"
#include "platform/unique_fd.h"

namespace talvo {

enum class LinkTransport {
    netsync,        // TCP, a handheld's network HotSync
    serial,         // the serial stack over a tty: the speed changes after CMP
    serial_socket,  // the serial stack over TCP (an emulator's serial port): no speed change
};

// "netsync", "serial", "serial-net".
const char* link_transport_name(LinkTransport transport);

// The default wait for the other end: a silent link fails after this.
inline constexpr int kDefaultLinkTimeoutMs = 30000;
// The fastest a serial link goes unless told otherwise.
inline constexpr std::uint32_t kDefaultSerialSpeed = 115200;

struct LinkOptions {
    int timeout_ms = kDefaultLinkTimeoutMs;  // each wait for the other end
    // Serial: the highest speed this end offers (the desktop picks the lower of both ends').
    std::uint32_t highest_speed = kDefaultSerialSpeed;
};

class DesktopLink {
  public:
    virtual ~DesktopLink() = default;

    // Takes a connection a handheld opened (fd: a socket or a tty; name: the peer in messages,
    // "192.0.2.7:40102" or "/dev/ttyUSB0") and runs the desktop's side of the opening
    // exchange. A serial tty is set to raw mode at 9600 first, and switched to the agreed
    // speed after CMP. Fails with the exchange's failure; the connection is then closed.
    static Status open(UniqueFd fd, std::string name, LinkTransport transport,
                       const LinkOptions& options, std::unique_ptr<DesktopLink>& out);

    // Sends request and reads its response: the same function (and on NetSync the same
    // transaction id), within timeout_ms. The handheld's DLP error is in response.error, not
    // a failure. A frame that is not the response, a malformed frame or a silent handheld
    // fails; the link is then of no further use (broken() is true).
    virtual Status call(const DlpRequest& request, DlpResponse& response) = 0;
    // Tells the handheld the desktop is still there (a keep-alive that is never answered).
    virtual Status keep_alive() = 0;

    virtual const std::string& name() const = 0;
    virtual LinkTransport transport() const = 0;
    // Whether a call failed on the link itself (rather than with a DLP error).
    bool broken() const { return broken_; }

  protected:
    bool broken_ = false;
};

class HandheldLink {
  public:
    virtual ~HandheldLink() = default;

    // Takes a connection to a desktop and runs the handheld's side of the opening exchange
    // (a serial tty set to raw mode at 9600, switched after CMP as the desktop says).
    static Status open(UniqueFd fd, std::string name, LinkTransport transport,
                       const LinkOptions& options, std::unique_ptr<HandheldLink>& out);

    // Reads the desktop's next request within timeout_ms. A request with a function this
    // code does not know still decodes (its arguments as sent), so it can be answered as not
    // supported; bytes that are not a DLP request fail with EPROTO.
    virtual Status next_request(DlpRequest& request) = 0;
    // Answers the request last read.
    virtual Status respond(const DlpResponse& response) = 0;
    // Answers it with a frame whose checksum (serial) or length (NetSync) is wrong: a fault
    // switch for tests of the desktop.
    virtual Status respond_damaged(const DlpResponse& response) = 0;

    virtual const std::string& name() const = 0;
};

}  // namespace talvo
