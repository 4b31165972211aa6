/*
 * Carries out the opening exchange of a link from either side: cmp_wake() sends the wakeup and
 * waits for an answer, and cmp_accept() receives that wakeup and replies with an init or an abort.
 * Each side fills its agreement only once its part of the exchange has succeeded. The agreement
 * only reports the speed; switching the line to it is left to the caller.
 */
#include "link/cmp_session.h"

#include <vector>

#include "base/bounded_format.h"

namespace talvo {
namespace {

// The wakeup goes out under the fixed transaction id kPadpWakeupXid, while other messages leave
// the choice of id to the PADP session.
Status send_cmp(PadpSession& padp, const CmpMessage& message, bool wakeup) {
    unsigned char bytes[kCmpMessageSize];
    encode_cmp_message(message, bytes);
    return wakeup ? padp.send_with_xid(bytes, sizeof bytes, kPadpWakeupXid)
                  : padp.send(bytes, sizeof bytes);
}

Status receive_cmp(PadpSession& padp, CmpMessage& message, const std::string& link) {
    std::vector<unsigned char> bytes;
    if (Status received = padp.receive(bytes); !received) {
        return received;
    }
    // PADP delivers a message of whatever length was sent, so the size is checked here; a longer
    // one is accepted and its extra bytes are ignored.
    if (!decode_cmp_message(bytes.data(), bytes.size(), message)) {
        char reason[kTextBufferSize];
        format_bounded(reason, sizeof reason, "CMP message of %zu bytes, %zu expected",
                       bytes.size(), kCmpMessageSize);
        return Status::with_reason("read", link, reason, kPadpProtocolError);
    }
    return Status::ok();
}

}  // namespace

// Takes the lower of the two limits, so neither side is driven faster than it can go: 115200
// against 57600 gives 57600. A handheld that names no speed, with 0, stays at the initial 9600.
std::uint32_t cmp_choose_speed(std::uint32_t handheld_highest, std::uint32_t desktop_highest) {
    if (handheld_highest == 0) {
        return kCmpInitialSpeed;
    }
    return handheld_highest < desktop_highest ? handheld_highest : desktop_highest;
}

Status cmp_accept(PadpSession& padp, std::uint32_t desktop_highest, CmpAgreement& agreement) {
    CmpMessage wakeup;
    if (Status got = receive_cmp(padp, wakeup, padp.link_name()); !got) {
        return got;
    }
    char reason[kTextBufferSize];
    if (wakeup.type != kCmpWakeup) {
        format_bounded(reason, sizeof reason, "CMP message of type %u where a wakeup was expected",
                       static_cast<unsigned>(wakeup.type));
        return Status::with_reason("read", padp.link_name(), reason, kPadpProtocolError);
    }
    // Only the major version has to match; a handheld with a different minor version is accepted,
    // and its number is passed on in the agreement.
    if (wakeup.version_major != kCmpVersionMajor) {
        CmpMessage abort;
        abort.type = kCmpAbort;
        abort.flags = kCmpAbortVersion;
        // The default speed of a CmpMessage is 9600, which has no meaning in a refusal, so it is
        // cleared. Whether the abort gets through is ignored below, since the version mismatch is
        // the error to report either way.
        abort.speed = 0;
        (void)send_cmp(padp, abort, false);
        format_bounded(reason, sizeof reason, "the handheld speaks CMP %u.%u, not %u.x",
                       static_cast<unsigned>(wakeup.version_major),
                       static_cast<unsigned>(wakeup.version_minor),
                       static_cast<unsigned>(kCmpVersionMajor));
        return Status::with_reason("read", padp.link_name(), reason, kPadpProtocolError);
    }
    CmpMessage init;
    init.type = kCmpInit;
    init.speed = cmp_choose_speed(wakeup.speed, desktop_highest);
    // The flag asks the handheld to leave the initial speed. When 9600 is the speed chosen there
    // is nothing to change, and both sides simply stay as they are.
    init.flags = init.speed != kCmpInitialSpeed ? kCmpChangeSpeed : 0;
    if (Status sent = send_cmp(padp, init, false); !sent) {
        return sent;
    }
    // Reached only after the init was sent without error, so the caller does not change speed for
    // a handheld that was never told to.
    agreement.speed = init.speed;
    agreement.change_speed = (init.flags & kCmpChangeSpeed) != 0;
    agreement.version_major = wakeup.version_major;
    agreement.version_minor = wakeup.version_minor;
    return Status::ok();
}

Status cmp_wake(PadpSession& padp, std::uint32_t highest, CmpAgreement& agreement) {
    CmpMessage wakeup;
    wakeup.type = kCmpWakeup;
    wakeup.speed = highest;
    if (Status sent = send_cmp(padp, wakeup, true); !sent) {
        return sent;
    }
    CmpMessage answer;
    if (Status got = receive_cmp(padp, answer, padp.link_name()); !got) {
        return got;
    }
    // Tested before the general type check, so that a refusal comes back as kPadpAborted and can
    // be told from a garbled exchange.
    if (answer.type == kCmpAbort) {
        return Status::with_reason("read", padp.link_name(), "the desktop refused the HotSync",
                                   kPadpAborted);
    }
    if (answer.type != kCmpInit) {
        char reason[kTextBufferSize];
        format_bounded(reason, sizeof reason, "CMP message of type %u where an init was expected",
                       static_cast<unsigned>(answer.type));
        return Status::with_reason("read", padp.link_name(), reason, kPadpProtocolError);
    }
    agreement.change_speed = (answer.flags & kCmpChangeSpeed) != 0;
    // The speed field counts only together with the flag. An init with 57600 but no flag gives
    // 9600, and so does one that has the flag but a speed of 0.
    agreement.speed = agreement.change_speed && answer.speed != 0 ? answer.speed : kCmpInitialSpeed;
    agreement.version_major = answer.version_major;
    agreement.version_minor = answer.version_minor;
    return Status::ok();
}

}  // namespace talvo
