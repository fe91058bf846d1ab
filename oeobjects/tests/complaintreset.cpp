// The lines a peer's damaged states cause are limited to a few of a kind a second. The cases of
// this binary, run one after another in one process, each look for their own line: every case
// starts with the limiter's counts forgotten.
#include <gtest/gtest.h>

#include "whxmnet/complaint.h"

namespace {

class ForgetComplaints : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetComplaints(); }
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetComplaints);
    return true;
}();

}  // namespace
