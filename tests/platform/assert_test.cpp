// A wiring mistake stops a debug build where it happens; a release build logs it and lets the
// caller skip the step.
#include <gtest/gtest.h>

#include <string>

#include "platform/assert.h"
#include "platform/log.h"

TEST(WiringAssert, PassesQuietlyAndOnAMistakeStopsOrLogsAndSkips) {
    tv::LogCapture log;
    int built = 0;
    EXPECT_TRUE(TV_ASSERT(2 + 2 == 4, "never " + std::to_string(++built)));
    EXPECT_EQ(built, 0) << "the message is built only for a mistake";
    EXPECT_TRUE(log.lines().empty());
#ifdef NDEBUG
    EXPECT_FALSE(TV_ASSERT(2 + 2 == 5, "sums: wrong"));
    EXPECT_TRUE(log.contains("sums: wrong (wiring: 2 + 2 == 5 failed at"));
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TV_ASSERT(2 + 2 == 5, "sums: wrong"), "sums: wrong \\(wiring: 2 \\+ 2 == 5");
#endif
}
