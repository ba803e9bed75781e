// The TDateTime time base and the clock seam.
#include "common/TimeBase.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeBase, DaysSince1899WithMilliseconds)
{
    EXPECT_EQ(ToDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_EQ(ToDateTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC)), 2.5);
    // Past January 2038, where a 32-bit time_t (Debian 12's armhf) ends.
    EXPECT_EQ(ToDateTime(QDateTime(QDate(2040, 3, 1), QTime(0, 0), Qt::UTC)), 51196.0);
    const TDateTime t = ToDateTime(QDateTime(QDate(2026, 12, 15), QTime(20, 45, 1, 250), Qt::UTC));
    EXPECT_DOUBLE_EQ(t, 46371.0 + (20 * 3600000.0 + 45 * 60000.0 + 1250.0) / MSecsPerDay);
}

TEST(TimeBase, ClockCanBeSetAndRestored)
{
    SetUtcClock([] { return 42.0; });
    EXPECT_EQ(NowUtc(), 42.0);
    SetUtcClock({});
    const TDateTime before = ToDateTime(QDateTime::currentDateTimeUtc());
    const TDateTime now = NowUtc();
    EXPECT_GE(now, before);
    EXPECT_LT((now - before) * 86400.0, 5.0);
}

} // namespace
