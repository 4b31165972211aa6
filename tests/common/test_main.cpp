// Test main: before every test the process-wide state (trace, failure text, scrambled
// reading) is reset and a scripted message box is installed, so tests never prompt and
// never see each other's state.
#include <gtest/gtest.h>

#include "common/test_support.h"

namespace {

class ResetStateListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        talvo::testing_support::reset_process_state();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ResetStateListener);
    return RUN_ALL_TESTS();
}
