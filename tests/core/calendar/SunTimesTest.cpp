// Sunrise and sunset against published tables, within two minutes:
//  - the worked example of "Almanac for Computers, 1990" (Nautical Almanac Office,
//    United States Naval Observatory): Wayne, New Jersey, 40.9 N 74.3 W, 25 June
//    1990, sunrise 9h26m UT = 05:26 EDT;
//  - the U.S. Naval Observatory's "Rise and Set for the Sun for 2019" tables
//    (Astronomical Applications Department, Universal Time, by UT date) for
//    80 N 0 E, 29 N 81 W and 60 S 150 W; at 80 N "****" marks the polar day and
//    "----" the polar night, and a blank a day without that event.
#include "calendar/SunTimes.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <cstdlib>
#include <iostream>

namespace {

TEST(SunTimes, AgreeWithPublishedTablesWithinTwoMinutes)
{
    const struct
    {
        const char *place;
        double latitude, longitude;
        const char *zone;
        QDate date;
        const char *sunrise; // local HH:MM; nullptr: none that day; "": not in the table
        const char *sunset;
    } cases[] = {
        {"Wayne NJ (Almanac for Computers)", 40.9, -74.3, "America/New_York", {1990, 6, 25}, "05:26", ""},
        {"80 N, March", 80, 0, "UTC", {2019, 3, 1}, "09:02", "15:25"},
        {"80 N, April", 80, 0, "UTC", {2019, 4, 12}, "01:25", "23:02"},
        {"80 N, the last sunset before the polar day", 80, 0, "UTC", {2019, 4, 13}, "00:57", nullptr},
        {"80 N, polar day", 80, 0, "UTC", {2019, 6, 21}, nullptr, nullptr},
        {"80 N, the first sunset after it", 80, 0, "UTC", {2019, 8, 30}, nullptr, "23:01"},
        {"80 N, August", 80, 0, "UTC", {2019, 8, 31}, "01:03", "22:34"},
        {"80 N, October", 80, 0, "UTC", {2019, 10, 1}, "06:41", "16:54"},
        {"80 N, the last day before the polar night", 80, 0, "UTC", {2019, 10, 21}, "11:03", "12:23"},
        {"80 N, polar night", 80, 0, "UTC", {2019, 12, 21}, nullptr, nullptr},
        {"80 N, polar night in January", 80, 0, "UTC", {2019, 1, 15}, nullptr, nullptr},
        {"80 N, the first day after it", 80, 0, "UTC", {2019, 2, 21}, "11:20", "13:10"},
        {"29 N 81 W, January", 29, -81, "UTC", {2019, 1, 1}, "12:18", "22:38"},
        {"29 N 81 W, June (the set of the evening before)", 29, -81, "UTC", {2019, 6, 21}, "10:26", "00:26"},
        {"29 N 81 W, September", 29, -81, "UTC", {2019, 9, 15}, "11:09", "23:29"},
        {"60 S 150 W, January", -60, -150, "UTC", {2019, 1, 1}, "12:43", "07:24"},
        {"60 S 150 W, June", -60, -150, "UTC", {2019, 6, 21}, "19:06", "00:58"},
    };
    double worstMinutes = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.place);
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid());
        const TSunEvents events = SunEventsOn(c.date, zone, TGeoLocation{c.latitude, c.longitude});
        const auto check = [&](const std::optional<qint64> &actual, const char *expected, const char *what) {
            if (expected && !*expected)
                return;
            ASSERT_EQ(actual.has_value(), expected != nullptr) << what;
            if (!expected)
                return;
            const QDateTime published(c.date, QTime::fromString(QString::fromLatin1(expected), QStringLiteral("HH:mm")), zone);
            const double minutes = double(*actual / 1000 - published.toMSecsSinceEpoch()) / 60000.0;
            EXPECT_LE(std::abs(minutes), 2.0) << what << " published " << expected << ", computed "
                                              << QDateTime::fromMSecsSinceEpoch(*actual / 1000, zone).toString().toStdString();
            worstMinutes = std::max(worstMinutes, std::abs(minutes));
        };
        check(events.SunriseUs, c.sunrise, "sunrise");
        check(events.SunsetUs, c.sunset, "sunset");
    }
    std::cout << "worst deviation from the published tables: " << worstMinutes << " min\n";
}

TEST(SunTimes, TheLocalDayIsTheZonesDate)
{
    // Wayne's sunset on 25 June 1990 comes after midnight UT: it belongs to the
    // 25th in New York and to the 26th in UTC.
    const TGeoLocation wayne{40.9, -74.3};
    const TSunEvents newYork = SunEventsOn({1990, 6, 25}, QTimeZone("America/New_York"), wayne);
    const TSunEvents utc = SunEventsOn({1990, 6, 26}, QTimeZone::utc(), wayne);
    ASSERT_TRUE(newYork.SunsetUs && utc.SunsetUs);
    EXPECT_EQ(*newYork.SunsetUs, *utc.SunsetUs);
    EXPECT_EQ(*newYork.SunsetUs % 60000000, 0); // whole minutes
}

} // namespace
