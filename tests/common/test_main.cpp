// Test main: before every test the process-wide state (trace, failure text, scrambled
// reading) is reset and a scripted message box is installed, so tests never prompt and
// never see each other's state. No test reaches a real printer: CUPS, for this process and
// every tool it starts, is a socket that does not exist in a folder of the run's own; a test
// that prints points CUPS at its own cupsd or writes PDF files into its own folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/test_support.h"

namespace {

class ResetStateListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        talvo::testing_support::reset_process_state();
    }
};

}  // namespace

int main(int argc, char** argv) {
    talvo::testing_support::TempDir no_cups;
    const std::string socket = no_cups.file("no-cupsd.sock");
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ResetStateListener);
    return RUN_ALL_TESTS();
}
