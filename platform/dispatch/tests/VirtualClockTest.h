// A fixture that runs each test under the virtual clock and returns to the real one afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/Clock.h"

namespace orvo::testing {

class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useVirtual(); }
    void TearDown() override { Clock::useReal(); }
};

}  // namespace orvo::testing
