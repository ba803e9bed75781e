// The schedule's windows as instants: weekdays and seasons across the new year,
// Saturday into Sunday, both changes of daylight saving in Europe/Berlin (2024:
// 31 March, 02:00 CET becomes 03:00 CEST; 27 October, 03:00 CEST becomes 02:00
// CET), and both again in 2040, past a 32-bit time_t; dusk and dawn in June and
// December, a place with polar day and night, a leap day, and windows that overlap.
#include "calendar/ShowWindows.h"

#include "calendar/LocalTime.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

constexpr qint64 MinuteUs = 60000000;

qint64 Utc(const char *iso)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(t.isValid()) << iso;
    return t.toMSecsSinceEpoch() * 1000;
}

std::string UtcText(qint64 us)
{
    return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC).toString(Qt::ISODate).toStdString();
}

TSchedule Schedule(const std::vector<const char *> &entries, std::optional<TGeoLocation> where = std::nullopt)
{
    TSchedule schedule;
    schedule.Location = where;
    for (const char *text : entries) {
        const std::variant<TScheduleEntry, QString> entry = ParseScheduleEntry(QString::fromLatin1(text));
        EXPECT_TRUE(std::holds_alternative<TScheduleEntry>(entry)) << text;
        if (const TScheduleEntry *read = std::get_if<TScheduleEntry>(&entry))
            schedule.Entries.push_back(*read);
    }
    return schedule;
}

QTimeZone Berlin()
{
    const QTimeZone zone("Europe/Berlin");
    EXPECT_TRUE(zone.isValid());
    return zone;
}

// 80 N 0 E and 29 N 81 W: the places of the U.S. Naval Observatory's tables that
// the sun's times are checked against (SunTimesTest).
const TGeoLocation Polar{80, 0};
const TGeoLocation Florida{29, -81};

TEST(ShowSchedule, LocalMinutesAsInstants)
{
    const struct
    {
        const char *zone;
        QDate date;
        int minute;
        const char *utc;
    } cases[] = {
        {"Europe/Berlin", {2024, 6, 1}, 18 * 60, "2024-06-01T16:00:00Z"},
        {"Europe/Berlin", {2024, 1, 15}, 0, "2024-01-14T23:00:00Z"},
        // Spring: 02:00 to 02:59 do not exist; they start at 03:00 CEST.
        {"Europe/Berlin", {2024, 3, 31}, 1 * 60 + 59, "2024-03-31T00:59:00Z"},
        {"Europe/Berlin", {2024, 3, 31}, 2 * 60, "2024-03-31T01:00:00Z"},
        {"Europe/Berlin", {2024, 3, 31}, 2 * 60 + 30, "2024-03-31T01:00:00Z"},
        {"Europe/Berlin", {2024, 3, 31}, 3 * 60, "2024-03-31T01:00:00Z"},
        {"Europe/Berlin", {2024, 3, 31}, 3 * 60 + 1, "2024-03-31T01:01:00Z"},
        // Autumn: 02:00 to 02:59 come twice; the first time counts.
        {"Europe/Berlin", {2024, 10, 27}, 1 * 60 + 59, "2024-10-26T23:59:00Z"},
        {"Europe/Berlin", {2024, 10, 27}, 2 * 60, "2024-10-27T00:00:00Z"},
        {"Europe/Berlin", {2024, 10, 27}, 2 * 60 + 30, "2024-10-27T00:30:00Z"},
        {"Europe/Berlin", {2024, 10, 27}, 3 * 60, "2024-10-27T02:00:00Z"},
        // Half an hour of daylight saving: 02:00 to 02:29 do not exist.
        {"Australia/Lord_Howe", {2024, 10, 6}, 2 * 60 + 15, "2024-10-05T15:30:00Z"},
        {"UTC", {2024, 3, 31}, 2 * 60 + 30, "2024-03-31T02:30:00Z"},
        // Past January 2038, where a 32-bit time_t ends (Debian 12's armhf has one):
        // summer time and both of its changes as before.
        {"Europe/Berlin", {2040, 6, 1}, 18 * 60, "2040-06-01T16:00:00Z"},
        {"Europe/Berlin", {2040, 3, 25}, 2 * 60 + 30, "2040-03-25T01:00:00Z"},
        {"Europe/Berlin", {2040, 10, 28}, 2 * 60 + 30, "2040-10-28T00:30:00Z"},
    };
    for (const auto &c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        EXPECT_EQ(UtcText(LocalMinuteToUtcUs(c.date, c.minute, zone)), UtcText(Utc(c.utc)))
            << c.zone << ' ' << c.date.toString(Qt::ISODate).toStdString() << " minute " << c.minute;
    }
}

TEST(ShowSchedule, WeekdaysAndSeasonsChooseTheDays)
{
    const struct
    {
        const char *entry;
        QDate from, to;
        const char *days; // the dates (MM-DD) on which a window opens
    } cases[] = {
        {"Mon-Fri 18:00-20:00", {2026, 12, 14}, {2026, 12, 20}, "12-14 12-15 12-16 12-17 12-18"},
        {"Fri-Mon 18:00-20:00", {2026, 12, 14}, {2026, 12, 20}, "12-14 12-18 12-19 12-20"},
        {"Sat,Sun 18:00-20:00", {2026, 12, 14}, {2026, 12, 20}, "12-19 12-20"},
        {"Dec30-Jan02 18:00-20:00", {2026, 12, 28}, {2027, 1, 3}, "12-30 12-31 01-01 01-02"},
        {"Mon-Sat Dec31-Jan06 18:00-20:00", {2026, 12, 28}, {2027, 1, 8}, "12-31 01-01 01-02 01-04 01-05 01-06"},
        {"Dec24 16:00-22:00", {2026, 12, 20}, {2026, 12, 28}, "12-24"},
        {"Feb29 12:00-13:00", {2027, 2, 26}, {2027, 3, 2}, ""},
        {"Feb29 12:00-13:00", {2028, 2, 26}, {2028, 3, 2}, "02-29"},
        {"Feb28-Mar01 12:00-13:00", {2028, 2, 26}, {2028, 3, 2}, "02-28 02-29 03-01"},
        {"Feb29-Mar01 12:00-13:00", {2027, 2, 26}, {2027, 3, 2}, "03-01"},
    };
    for (const auto &c : cases) {
        const TSchedule schedule = Schedule({c.entry});
        QStringList days;
        for (QDate d = c.from; d <= c.to; d = d.addDays(1)) {
            if (!WindowsOfDay(schedule, QTimeZone::utc(), d).Windows.empty())
                days.append(d.toString(QStringLiteral("MM-dd")));
        }
        EXPECT_EQ(days.join(QLatin1Char(' ')).toStdString(), c.days) << c.entry;
    }
}

TEST(ShowSchedule, TheWindowThatHoldsAnInstant)
{
    const struct
    {
        const char *name;
        std::vector<const char *> entries;
        const char *instant;
        const char *start; // nullptr: outside every window
        const char *end;
    } cases[] = {
        {"inside", {"18:00-23:00"}, "2024-06-01T17:00:00Z", "2024-06-01T16:00:00Z", "2024-06-01T21:00:00Z"},
        {"at the start", {"18:00-23:00"}, "2024-06-01T16:00:00Z", "2024-06-01T16:00:00Z", "2024-06-01T21:00:00Z"},
        {"the end is outside", {"18:00-23:00"}, "2024-06-01T21:00:00Z", nullptr, nullptr},
        {"across midnight, after it", {"22:00-06:00"}, "2024-01-16T03:00:00Z", "2024-01-15T21:00:00Z",
         "2024-01-16T05:00:00Z"},
        {"across midnight, before it", {"22:00-06:00"}, "2024-01-15T22:30:00Z", "2024-01-15T21:00:00Z",
         "2024-01-16T05:00:00Z"},
        {"across midnight, just before", {"22:00-06:00"}, "2024-01-15T20:59:59Z", nullptr, nullptr},
        // Saturday into Sunday: the window belongs to Saturday.
        {"Saturday's window on Sunday morning", {"Sat 18:00-02:00"}, "2024-06-01T23:30:00Z", "2024-06-01T16:00:00Z",
         "2024-06-02T00:00:00Z"},
        {"not on Sunday evening", {"Sat 18:00-02:00"}, "2024-06-02T16:30:00Z", nullptr, nullptr},
        {"Friday's night does not reach into Saturday's", {"Sat 18:00-02:00"}, "2024-06-01T00:30:00Z", nullptr, nullptr},
        // Spring.
        {"a start in the skipped hour begins at 03:00", {"02:30-04:00"}, "2024-03-31T01:00:00Z", "2024-03-31T01:00:00Z",
         "2024-03-31T02:00:00Z"},
        {"not before 03:00", {"02:30-04:00"}, "2024-03-31T00:59:59Z", nullptr, nullptr},
        {"an end in the skipped hour ends at 03:00", {"01:30-02:30"}, "2024-03-31T00:45:00Z", "2024-03-31T00:30:00Z",
         "2024-03-31T01:00:00Z"},
        {"across midnight into the short night", {"22:00-02:30"}, "2024-03-31T00:59:00Z", "2024-03-30T21:00:00Z",
         "2024-03-31T01:00:00Z"},
        {"a window inside the skipped hour is skipped", {"02:10-02:50"}, "2024-03-31T01:05:00Z", nullptr, nullptr},
        {"a night across the change is an hour shorter", {"22:00-06:00"}, "2024-03-31T03:00:00Z", "2024-03-30T21:00:00Z",
         "2024-03-31T04:00:00Z"},
        {"a Saturday night across the change", {"Sat 22:00-06:00"}, "2024-03-31T03:00:00Z", "2024-03-30T21:00:00Z",
         "2024-03-31T04:00:00Z"},
        // Autumn.
        {"the repeated hour belongs to the window entered once", {"02:30-03:30"}, "2024-10-27T01:45:00Z",
         "2024-10-27T00:30:00Z", "2024-10-27T02:30:00Z"},
        {"a window that ended is not entered again when 02:30 comes back", {"01:00-02:30"}, "2024-10-27T01:30:00Z",
         nullptr, nullptr},
        {"before that, it runs", {"01:00-02:30"}, "2024-10-27T00:15:00Z", "2024-10-26T23:00:00Z", "2024-10-27T00:30:00Z"},
        {"a window inside the repeated hour, the first time", {"02:15-02:45"}, "2024-10-27T00:20:00Z",
         "2024-10-27T00:15:00Z", "2024-10-27T00:45:00Z"},
        {"a window inside the repeated hour, not the second time", {"02:15-02:45"}, "2024-10-27T01:20:00Z", nullptr,
         nullptr},
        {"a night across the change is an hour longer", {"22:00-06:00"}, "2024-10-27T04:30:00Z", "2024-10-26T20:00:00Z",
         "2024-10-27T05:00:00Z"},
        {"a Saturday night across the change", {"Sat 22:00-06:00"}, "2024-10-27T04:30:00Z", "2024-10-26T20:00:00Z",
         "2024-10-27T05:00:00Z"},
        // Windows that overlap or touch on a day are one, from the earliest start.
        {"touching", {"18:00-20:00", "20:00-22:00"}, "2024-06-01T19:00:00Z", "2024-06-01T16:00:00Z",
         "2024-06-01T20:00:00Z"},
        {"a chain of overlaps", {"20:30-23:00", "18:00-20:00", "19:00-21:00"}, "2024-06-01T16:30:00Z",
         "2024-06-01T16:00:00Z", "2024-06-01T21:00:00Z"},
        {"a minute apart: two", {"18:00-20:00", "20:01-22:00"}, "2024-06-01T18:00:30Z", nullptr, nullptr},
        {"one inside the other", {"18:00-23:00", "19:00-20:00"}, "2024-06-01T18:30:00Z", "2024-06-01T16:00:00Z",
         "2024-06-01T21:00:00Z"},
        // Windows of two days that overlap: Saturday's plays to its end, then
        // Sunday's from there, anchored at its own start.
        {"two days, the earlier window", {"Sat 18:00-02:00", "Sun 01:00-03:00"}, "2024-06-01T23:30:00Z",
         "2024-06-01T16:00:00Z", "2024-06-02T00:00:00Z"},
        {"two days, the later window", {"Sat 18:00-02:00", "Sun 01:00-03:00"}, "2024-06-02T00:30:00Z",
         "2024-06-01T23:00:00Z", "2024-06-02T01:00:00Z"},
    };
    for (const auto &c : cases) {
        const std::optional<TShowWindow> window = ShowWindowAt(Schedule(c.entries), Berlin(), Utc(c.instant));
        ASSERT_EQ(window.has_value(), c.start != nullptr) << c.name;
        if (!window)
            continue;
        EXPECT_EQ(UtcText(window->StartUs), UtcText(Utc(c.start))) << c.name;
        EXPECT_EQ(UtcText(window->EndUs), UtcText(Utc(c.end))) << c.name;
    }
}

TEST(ShowSchedule, OverlappingWindowsComeFromEveryEntryTheyJoin)
{
    const TSchedule schedule = Schedule({"Mon-Sat dusk-23:30", "Sun 14:00-20:00", "Sat 22:00-01:00"}, Florida);
    const QTimeZone newYork("America/New_York");
    // Saturday 21 December 2019: dusk to 01:00, from two entries.
    const TDayWindows saturday = WindowsOfDay(schedule, newYork, {2019, 12, 21});
    ASSERT_EQ(saturday.Windows.size(), 1u);
    EXPECT_EQ(saturday.Windows[0].Entries, (std::vector<int>{0, 2}));
    EXPECT_EQ(UtcText(saturday.Windows[0].EndUs), "2019-12-22T06:00:00Z");
    EXPECT_EQ(WindowEntriesText(schedule, saturday.Windows[0]), QStringLiteral("Mon-Sat dusk-23:30 + Sat 22:00-01:00"));
    const TDayWindows sunday = WindowsOfDay(schedule, newYork, {2019, 12, 22});
    ASSERT_EQ(sunday.Windows.size(), 1u);
    EXPECT_EQ(sunday.Windows[0].Entries, (std::vector<int>{1}));
}

TEST(ShowSchedule, DuskAndDawnWindows)
{
    // Times from the U.S. Naval Observatory's table for 29 N 81 W (2019): sunset
    // on 21 June at 00:26 UT on the 22nd, on 21 December at 22:31 UT; sunrise on
    // 22 December at 12:14 UT. 80 N 0 E: the sun sets on 12 April at 23:02 UT.
    const struct
    {
        const char *name;
        const char *entry;
        TGeoLocation where;
        const char *zone;
        QDate day;
        const char *start; // nullptr: it does not open
        const char *end;
        const char *reason;
    } cases[] = {
        {"June, a quarter of an hour after dusk", "dusk+15-23:30", Florida, "America/New_York", {2019, 6, 21},
         "2019-06-22T00:41:00Z", "2019-06-22T03:30:00Z", ""},
        {"December, half an hour before dusk until dawn", "dusk-30-dawn", Florida, "America/New_York", {2019, 12, 21},
         "2019-12-21T22:01:00Z", "2019-12-22T12:14:00Z", ""},
        {"December, a Saturday", "Mon-Sat dusk-23:30", Florida, "America/New_York", {2019, 12, 21},
         "2019-12-21T22:31:00Z", "2019-12-22T04:30:00Z", ""},
        {"dusk after the end", "dusk-23:00", Polar, "UTC", {2019, 4, 12}, nullptr, nullptr,
         "it would end (23:00) before it starts (23:0"},
        {"polar day: no dusk", "dusk-23:30", Polar, "UTC", {2019, 6, 21}, nullptr, nullptr, "no sunset that day"},
        {"polar night: no dawn", "dawn-12:00", Polar, "UTC", {2019, 12, 21}, nullptr, nullptr, "no sunrise that day"},
        {"polar night: no dawn the next morning", "20:00-dawn", Polar, "UTC", {2019, 12, 21}, nullptr, nullptr,
         "no sunrise the next day"},
        {"polar night: clock times play", "16:00-23:00", Polar, "UTC", {2019, 12, 21}, "2019-12-21T16:00:00Z",
         "2019-12-21T23:00:00Z", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TSchedule schedule = Schedule({c.entry}, c.where);
        const TDayWindows day = WindowsOfDay(schedule, QTimeZone(c.zone), c.day);
        ASSERT_EQ(day.Windows.size(), c.start ? 1u : 0u);
        if (c.start) {
            EXPECT_LE(std::abs(day.Windows[0].StartUs - Utc(c.start)), 2 * MinuteUs) << UtcText(day.Windows[0].StartUs);
            EXPECT_LE(std::abs(day.Windows[0].EndUs - Utc(c.end)), 2 * MinuteUs) << UtcText(day.Windows[0].EndUs);
            EXPECT_EQ(day.Windows[0].StartUs % MinuteUs, 0);
        } else {
            ASSERT_EQ(day.Missed.size(), 1u);
            EXPECT_TRUE(day.Missed[0].Reason.startsWith(QString::fromLatin1(c.reason))) << day.Missed[0].Reason.toStdString();
        }
    }
}

TEST(ShowSchedule, TheNextWindow)
{
    const struct
    {
        const char *name;
        std::vector<const char *> entries;
        std::optional<TGeoLocation> where;
        const char *zone;
        const char *instant;
        const char *start;
        int entry;
    } cases[] = {
        {"later that day", {"18:00-23:00"}, {}, "Europe/Berlin", "2024-06-01T10:00:00Z", "2024-06-01T16:00:00Z", 0},
        {"at a start, the next day's", {"18:00-23:00"}, {}, "Europe/Berlin", "2024-06-01T16:00:00Z",
         "2024-06-02T16:00:00Z", 0},
        {"the nearer of two", {"18:00-23:00", "06:00-08:00"}, {}, "Europe/Berlin", "2024-06-01T21:30:00Z",
         "2024-06-02T04:00:00Z", 1},
        {"over the skipped hour to the next day", {"02:10-02:50"}, {}, "Europe/Berlin", "2024-03-31T00:00:00Z",
         "2024-04-01T00:10:00Z", 0},
        {"not into the repeated hour", {"02:15-02:45"}, {}, "Europe/Berlin", "2024-10-27T00:50:00Z",
         "2024-10-28T01:15:00Z", 0},
        {"from Sunday to Saturday", {"Sat 18:00-02:00"}, {}, "Europe/Berlin", "2024-06-02T10:00:00Z",
         "2024-06-08T16:00:00Z", 0},
        {"across the new year into the season", {"Jan02-Jan06 18:00-20:00"}, {}, "UTC", "2026-12-31T23:00:00Z",
         "2027-01-02T18:00:00Z", 0},
        {"the next leap day", {"Feb29 12:00-13:00"}, {}, "UTC", "2025-03-01T00:00:00Z", "2028-02-29T12:00:00Z", 0},
        {"the first dusk after the polar day", {"dusk-23:30"}, Polar, "UTC", "2019-06-21T12:00:00Z",
         "2019-08-30T23:01:00Z", 0},
        {"the first dawn after the polar night", {"dawn-12:00"}, Polar, "UTC", "2019-01-15T12:00:00Z",
         "2019-02-21T11:20:00Z", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TShowWindow> next = NextShowWindow(Schedule(c.entries, c.where), QTimeZone(c.zone), Utc(c.instant));
        ASSERT_TRUE(next.has_value());
        EXPECT_LE(std::abs(next->StartUs - Utc(c.start)), c.where ? 2 * MinuteUs : 0) << UtcText(next->StartUs);
        EXPECT_EQ(next->Entries.front(), c.entry);
    }
    // No entry that can ever open: nothing.
    EXPECT_FALSE(NextShowWindow(Schedule({"Jun01-Jul31 dusk-23:30"}, Polar), QTimeZone::utc(), Utc("2019-06-01T00:00:00Z")));
}

TEST(ShowSchedule, TheListOfTheComingDays)
{
    const TSchedule schedule = Schedule({"Mon-Sat dusk-23:30", "Sun 14:00-20:00", "Sat 22:00-01:00"}, Polar);
    // Thursday 19 December 2019, 23:00 UTC at 80 N: the polar night.
    const QStringList lines = NextWindowsLines(schedule, QTimeZone::utc(), Utc("2019-12-19T23:00:00Z"), 3);
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
              "windows of the next 3 days (local time UTC):\n"
              "Thu 2019-12-19  Mon-Sat dusk-23:30 does not open: no sunset that day\n"
              "Fri 2019-12-20  Mon-Sat dusk-23:30 does not open: no sunset that day\n"
              "Sat 2019-12-21 22:00 to Sun 01:00  Sat 22:00-01:00\n"
              "Sat 2019-12-21  Mon-Sat dusk-23:30 does not open: no sunset that day");

    // A window in force is listed with its start, however long ago.
    const QStringList inForce
        = NextWindowsLines(Schedule({"Sat 22:00-01:00"}), QTimeZone::utc(), Utc("2019-12-22T00:30:00Z"), 1);
    EXPECT_EQ(inForce.join(QLatin1Char('\n')).toStdString(),
              "windows of the next 1 days (local time UTC):\n"
              "Sat 2019-12-21 22:00 to Sun 01:00  Sat 22:00-01:00");
    EXPECT_EQ(NextWindowsLines(Schedule({"Sat 22:00-01:00"}), QTimeZone::utc(), Utc("2019-12-22T10:00:00Z"), 2)
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "no window in the next 2 days (local time UTC)");
}

} // namespace
