// The link's byte stream: whole reads across short writes, a peer that falls silent fails
// the read when its time is up, and a closed peer is told as such.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "link/link_stream.h"

namespace talvo {
namespace {

struct Pair {
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        desktop = std::make_unique<LinkStream>(UniqueFd(fds[0]), "desktop");
        handheld = std::make_unique<LinkStream>(UniqueFd(fds[1]), "handheld");
    }
    std::unique_ptr<LinkStream> desktop;
    std::unique_ptr<LinkStream> handheld;
};

TEST(LinkStream, ReadsWholeWritesAndTellsSilenceAndClosing) {
    Pair link;
    ASSERT_TRUE(link.handheld->write_all("abc", 3, 1000));
    ASSERT_TRUE(link.handheld->write_all("defg", 4, 1000));
    char got[7] = {};
    ASSERT_TRUE(link.desktop->read_exact(got, 7, 1000));
    EXPECT_EQ(std::string(got, 7), "abcdefg");

    long long began = monotonic_ms();
    Status silent = link.desktop->read_exact(got, 1, 50);
    EXPECT_EQ(silent.error(), ETIMEDOUT);
    EXPECT_EQ(silent.message(), "read desktop: the handheld fell silent");
    EXPECT_GE(monotonic_ms() - began, 50);

    link.handheld.reset();
    Status closed = link.desktop->read_exact(got, 1, 1000);
    EXPECT_EQ(closed.error(), ECONNRESET);
    EXPECT_EQ(closed.message(), "read desktop: the link was closed");
    // Writing to a peer that has gone fails; it does not end the process with SIGPIPE.
    Status gone = link.desktop->write_all("x", 1, 1000);
    EXPECT_EQ(gone.error(), ECONNRESET);
    EXPECT_EQ(gone.message(), "write desktop: the link was closed");
}

}  // namespace
}  // namespace talvo
