// The CMP opening of a serial HotSync, for either end. The handheld sends a wakeup with its
// version and the highest speed it can do; the desktop answers with an init naming the speed
// both will use (and the change-speed flag when that is not the 9600 the link began at), or
// with an abort when it does not speak the handheld's version. Changing the tty's speed is the
// caller's business (serial_port.h), after the init has been acknowledged.
#pragma once

#include <cstdint>

#include "link/cmp_message.h"
#include "link/padp_session.h"
#include "platform/status.h"

namespace talvo {

struct CmpAgreement {
    std::uint32_t speed = kCmpInitialSpeed;
    bool change_speed = false;  // the caller switches the line to speed
    std::uint8_t version_major = kCmpVersionMajor;
    std::uint8_t version_minor = kCmpVersionMinor;
};

// The speed the desktop picks: the lower of both ends' highest, kCmpInitialSpeed when the
// handheld names none.
std::uint32_t cmp_choose_speed(std::uint32_t handheld_highest, std::uint32_t desktop_highest);

// Desktop: reads the wakeup and answers it. A version other than major 1 is answered with an
// abort and fails with kPadpProtocolError; so does a message that is not a wakeup.
Status cmp_accept(PadpSession& padp, std::uint32_t desktop_highest, CmpAgreement& agreement);

// Handheld: sends the wakeup (transaction id 0xFF) offering highest and reads the desktop's
// answer. An abort fails with kPadpAborted.
Status cmp_wake(PadpSession& padp, std::uint32_t highest, CmpAgreement& agreement);

}  // namespace talvo
