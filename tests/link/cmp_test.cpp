// The CMP opening between the two ends: the speed agreed, the change-speed flag, and a
// handheld of another protocol version turned away.
#include <gtest/gtest.h>

#include <thread>

#include "link/cmp_session.h"
#include "link/padp_session.h"
#include "link/slp_link.h"
#include "serial_pair.h"

namespace talvo {
namespace {

using testing::LinkKind;
using testing::SerialPair;

// Both ends take the same options in the session tests below.
constexpr PadpOptions kQuick{200, 3, 2000, kPadpDefaultMessageLimit};

TEST(Cmp, TheDesktopPicksTheLowerHighestSpeed) {
    EXPECT_EQ(cmp_choose_speed(57600, 115200), 57600u);
    EXPECT_EQ(cmp_choose_speed(230400, 115200), 115200u);
    // A highest speed of 0 is not taken as the lower of the two: it gives the initial speed.
    EXPECT_EQ(cmp_choose_speed(0, 115200), kCmpInitialSpeed);
}

// The two highest speeds that go into an opening, and the speed and flag both ends must come out
// with.
struct Opening {
    std::uint32_t handheld_highest;
    std::uint32_t desktop_highest;
    std::uint32_t speed;
    bool change_speed;
};

class CmpOpening : public ::testing::TestWithParam<LinkKind> {};

TEST_P(CmpOpening, WakeupAndInitAgreeOnTheSpeed) {
    // The handheld is the slower end first, then the desktop. In the last case 9600 is agreed and
    // no change of speed is announced.
    const Opening openings[] = {
        {57600, 115200, 57600, true},
        {115200, 38400, 38400, true},
        {9600, 115200, 9600, false},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.handheld_highest);
        // A new pair for each opening, so no bytes or transaction ids carry over from the one
        // before.
        SerialPair pair(GetParam());
        SlpLink desktop_link(*pair.desktop);
        SlpLink handheld_link(*pair.handheld);
        PadpSession desktop(desktop_link, PadpSide::desktop, kQuick);
        PadpSession handheld(handheld_link, PadpSide::handheld, kQuick);
        CmpAgreement handheld_side;
        // The handheld needs a thread of its own, because its wakeup is answered by cmp_accept,
        // which runs on this one.
        std::thread palm([&] {
            Status woke = cmp_wake(handheld, o.handheld_highest, handheld_side);
            EXPECT_TRUE(woke) << woke.message();
        });
        CmpAgreement desktop_side;
        Status accepted = cmp_accept(desktop, o.desktop_highest, desktop_side);
        // Joined before the ASSERT, which returns from the test when it fails: destroying a thread
        // not yet joined would end the whole program. The join also makes handheld_side ready to
        // be read here.
        palm.join();
        ASSERT_TRUE(accepted) << accepted.message();
        EXPECT_EQ(desktop.last_received_xid(), kPadpWakeupXid);
        EXPECT_EQ(desktop_side.speed, o.speed);
        EXPECT_EQ(desktop_side.change_speed, o.change_speed);
        EXPECT_EQ(handheld_side.speed, o.speed);
        EXPECT_EQ(handheld_side.change_speed, o.change_speed);
        EXPECT_EQ(desktop_side.version_major, kCmpVersionMajor);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, CmpOpening,
                         ::testing::Values(LinkKind::socket_pair, LinkKind::pseudo_terminal),
                         testing::link_kind_name);

TEST(Cmp, AHandheldOfAnotherVersionIsTurnedAway) {
    SerialPair pair;
    SlpLink desktop_link(*pair.desktop);
    SlpLink handheld_link(*pair.handheld);
    PadpSession desktop(desktop_link, PadpSide::desktop, kQuick);
    PadpSession handheld(handheld_link, PadpSide::handheld, kQuick);
    Status answer;
    std::thread palm([&] {
        CmpMessage wakeup;
        // Only the major number is changed. The minor keeps its default, which is the 1 in the
        // "2.1" expected below.
        wakeup.version_major = 2;
        wakeup.speed = 57600;
        unsigned char bytes[kCmpMessageSize];
        encode_cmp_message(wakeup, bytes);
        // Sent by hand rather than through cmp_wake, so that the wrong version can be put in; the
        // wakeup's own transaction id must then be given too.
        EXPECT_TRUE(handheld.send_with_xid(bytes, sizeof bytes, kPadpWakeupXid));
        std::vector<unsigned char> reply;
        EXPECT_TRUE(handheld.receive(reply));
        CmpMessage refusal;
        // A failed ASSERT leaves only this lambda, so the join below is still reached.
        ASSERT_TRUE(decode_cmp_message(reply.data(), reply.size(), refusal));
        EXPECT_EQ(refusal.type, kCmpAbort);
        EXPECT_EQ(refusal.flags, kCmpAbortVersion);
    });
    CmpAgreement agreement;
    Status accepted = cmp_accept(desktop, 115200, agreement);
    palm.join();
    // The refusal shows on both sides: the handheld reads an abort with the version flag, and the
    // desktop's caller gets a protocol error naming the version.
    EXPECT_EQ(accepted.error(), kPadpProtocolError);
    EXPECT_EQ(accepted.message(), "read desktop: the handheld speaks CMP 2.1, not 1.x");
}

TEST(Cmp, TheHandheldIsToldOfTheDesktopsRefusal) {
    SerialPair pair;
    SlpLink desktop_link(*pair.desktop);
    SlpLink handheld_link(*pair.handheld);
    PadpSession desktop(desktop_link, PadpSide::desktop, kQuick);
    PadpSession handheld(handheld_link, PadpSide::handheld, kQuick);
    // Here the desktop is played by hand: it takes the wakeup and answers with a bare abort, its
    // flags left at their default.
    std::thread pc([&] {
        std::vector<unsigned char> wakeup;
        EXPECT_TRUE(desktop.receive(wakeup));
        CmpMessage abort;
        abort.type = kCmpAbort;
        unsigned char bytes[kCmpMessageSize];
        encode_cmp_message(abort, bytes);
        EXPECT_TRUE(desktop.send(bytes, sizeof bytes));
    });
    CmpAgreement agreement;
    Status woke = cmp_wake(handheld, 57600, agreement);
    pc.join();
    // An abort from the other end has an error of its own, apart from the protocol error of a
    // wrong version.
    EXPECT_EQ(woke.error(), kPadpAborted);
    EXPECT_EQ(woke.message(), "read handheld: the desktop refused the HotSync");
}

}  // namespace
}  // namespace talvo
