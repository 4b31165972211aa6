// NetSync: the HotSync transport over TCP. Every message is a datagram of a 6-byte header (type,
// transaction id, 32-bit big-endian payload length) and its payload; a HotSync opens with a
// fixed exchange of five datagrams before the first DLP request. Both sides are here: the
// desktop answers a handheld it accepted, the handheld starts the exchange after connecting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/link_stream.h"
#include "platform/status.h"

namespace talvo {

// The TCP port a handheld's network HotSync connects to.
inline constexpr std::uint16_t kNetSyncPort = 14238;

inline constexpr std::size_t kNetSyncHeaderSize = 6;
// Header types: a datagram that carries a payload, and a keep-alive without one.
inline constexpr std::uint8_t kNetSyncTypeData = 0x01;
inline constexpr std::uint8_t kNetSyncTypeTickle = 0x02;
// The largest payload taken or sent: a whole 64 KiB DLP argument plus its request's headers.
// A longer frame is refused before anything is allocated for it.
inline constexpr std::uint32_t kNetSyncMaxPayload = 64 * 1024 + 1024;

// One received datagram: its transaction id and payload.
struct NetSyncDatagram {
    std::uint8_t transaction_id = 0;
    std::vector<unsigned char> payload;
};

// The transaction id that follows id: 1 to 0xfe in turn (0 and 0xff are not used in a session).
std::uint8_t netsync_next_transaction(std::uint8_t id);

// The header and payload of a data datagram, as sent. Fails (EMSGSIZE) when the payload is
// larger than kNetSyncMaxPayload.
Status netsync_encode(std::uint8_t transaction_id, std::span<const unsigned char> payload,
                      std::vector<unsigned char>& out);

// Sends one data datagram within timeout_ms.
Status netsync_write(LinkStream& stream, std::uint8_t transaction_id,
                     std::span<const unsigned char> payload, int timeout_ms);

// Reads the next data datagram within timeout_ms in all, passing over keep-alives. A frame of
// another type, a keep-alive with a payload or a length over kNetSyncMaxPayload fails (EPROTO)
// with what was wrong; the caller then ends the connection, since the stream is out of step.
Status netsync_read(LinkStream& stream, NetSyncDatagram& out, int timeout_ms);

// The desktop's side of the opening exchange, on a connection it accepted: reads the
// handheld's three datagrams and answers the first two with the fixed replies. Each read has
// timeout_ms. Anything else than the expected datagrams fails with "unexpected handshake bytes".
Status netsync_accept_handshake(LinkStream& stream, int timeout_ms);

// The handheld's side, on a connection it made: sends its three datagrams and checks the
// desktop's two replies. Each read has timeout_ms.
Status netsync_start_handshake(LinkStream& stream, int timeout_ms);

}  // namespace talvo
