// Schedule entries as written: what good ones mean, what is said of wrong ones,
// the schedule file's lines, and a place for dusk and dawn.
#include "calendar/ScheduleEntry.h"

#include <gtest/gtest.h>

namespace {

QString TimeText(const TScheduleTime &time)
{
    if (!time.Sun())
        return QStringLiteral("%1:%2").arg(time.Minute / 60, 2, 10, QLatin1Char('0')).arg(time.Minute % 60, 2, 10, QLatin1Char('0'));
    const QString sun = time.Kind == TScheduleTime::Dusk ? QStringLiteral("dusk") : QStringLiteral("dawn");
    return time.OffsetMinutes == 0 ? sun : sun + QString::asprintf("%+d", time.OffsetMinutes);
}

// "MTWTF-- 12-01..01-06 dusk+15 02:00 next day"
std::string Meaning(const TScheduleEntry &entry)
{
    QString days;
    const char *letters = "MTWTFSS";
    for (int d = 0; d < 7; ++d)
        days += entry.Days[std::size_t(d)] ? QLatin1Char(letters[d]) : QLatin1Char('-');
    return QStringLiteral("%1 %2-%3..%4-%5 %6 %7%8")
        .arg(days)
        .arg(entry.FirstDate.Month, 2, 10, QLatin1Char('0'))
        .arg(entry.FirstDate.Day, 2, 10, QLatin1Char('0'))
        .arg(entry.LastDate.Month, 2, 10, QLatin1Char('0'))
        .arg(entry.LastDate.Day, 2, 10, QLatin1Char('0'))
        .arg(TimeText(entry.Start), TimeText(entry.End), entry.CrossesMidnight() ? QStringLiteral(" next day") : QString())
        .toStdString();
}

TEST(ScheduleEntry, GoodEntries)
{
    const struct
    {
        const char *text;
        const char *meaning;
    } cases[] = {
        {"18:00-23:00", "MTWTFSS 01-01..12-31 18:00 23:00"},
        {"22:00-06:00", "MTWTFSS 01-01..12-31 22:00 06:00 next day"},
        {"00:00-23:59", "MTWTFSS 01-01..12-31 00:00 23:59"},
        {"23:59-00:00", "MTWTFSS 01-01..12-31 23:59 00:00 next day"},
        {"Mon-Sat dusk-23:30", "MTWTFS- 01-01..12-31 dusk 23:30"},
        {"Sun 14:00-20:00", "------S 01-01..12-31 14:00 20:00"},
        {"Sat,Sun 10:00-12:00", "-----SS 01-01..12-31 10:00 12:00"},
        {"Fri-Mon 18:00-02:00", "M---FSS 01-01..12-31 18:00 02:00 next day"},
        {"Mon,Wed-Fri dawn-30-08:00", "M-WTF-- 01-01..12-31 dawn-30 08:00"},
        {"Dec01-Jan06 dusk+15-02:00", "MTWTFSS 12-01..01-06 dusk+15 02:00 next day"},
        {"Mon-Sat Dec01-Jan06 dusk-23:30", "MTWTFS- 12-01..01-06 dusk 23:30"},
        {"Dec24 16:00-22:00", "MTWTFSS 12-24..12-24 16:00 22:00"},
        {"Feb29 12:00-13:00", "MTWTFSS 02-29..02-29 12:00 13:00"},
        {"Jun1-Aug31 dawn-dusk", "MTWTFSS 06-01..08-31 dawn dusk"},
        {"dusk-dawn", "MTWTFSS 01-01..12-31 dusk dawn next day"},
        {"dusk-30-dusk+120", "MTWTFSS 01-01..12-31 dusk-30 dusk+120"},
        {"dusk-18:00", "MTWTFSS 01-01..12-31 dusk 18:00"}, // dusk counts as 18:00: the same day
        {"20:00-dawn", "MTWTFSS 01-01..12-31 20:00 dawn next day"},
        {"  mon-fri   DUSK-23:30 ", "MTWTF-- 01-01..12-31 dusk 23:30"},
        {"Sat 18:00-02:00", "-----S- 01-01..12-31 18:00 02:00 next day"},
    };
    for (const auto &c : cases) {
        const std::variant<TScheduleEntry, QString> entry = ParseScheduleEntry(QString::fromLatin1(c.text));
        ASSERT_TRUE(std::holds_alternative<TScheduleEntry>(entry)) << c.text << ": " << std::get<QString>(entry).toStdString();
        EXPECT_EQ(Meaning(std::get<TScheduleEntry>(entry)), c.meaning) << c.text;
        EXPECT_EQ(std::get<TScheduleEntry>(entry).Text, QString::fromLatin1(c.text).simplified());
    }
}

TEST(ScheduleEntry, WrongEntriesAreQuotedWithWhatIsWrong)
{
    const struct
    {
        const char *text;
        const char *says;
    } cases[] = {
        {"", "it is empty"},
        {"10:00-10:00", "its start and end are the same"},
        {"dusk+15-dusk+15", "its start and end are the same"},
        {"24:00-01:00", "24:00 is no time of day (00:00 to 23:59)"},
        {"10:60-11:00", "10:60 is no time of day"},
        {"9:00-10:00", "\"9:00-10:00\" is no START-END"},
        {"10:00 - 11:00", "\"10:00\" is not in its place"},
        {"10:00-11:00x", "\"10:00-11:00x\" is no START-END"},
        {"evening", "\"evening\" is no START-END"},
        {"Mon-Sat", "it has no START-END at its end"},
        {"Mon-Xyz 18:00-20:00", "\"Xyz\" is no weekday (Mon, Tue, Wed, Thu, Fri, Sat, Sun)"},
        {"Monday 18:00-20:00", "\"Monday\" is no weekday"},
        {"Mon-Tue-Wed 18:00-20:00", "\"Mon-Tue-Wed\" is no weekday or range of weekdays"},
        {"Mon,,Tue 18:00-20:00", "\"\" is no weekday or range of weekdays"},
        {"Feb30 18:00-20:00", "Feb has no day 30"},
        {"Dec00-Jan06 18:00-20:00", "Dec has no day 0"},
        {"Dec1x 18:00-20:00", "\"Dec1x\" is no date"},
        {"Dec01-Jan06-Feb01 18:00-20:00", "\"Dec01-Jan06-Feb01\" is no range of dates"},
        {"Dec01-Jan06 Mon-Sat 18:00-20:00", "\"Mon-Sat\" is not in its place: the entry is [DAYS] [DATES] START-END"},
        {"Mon Tue 18:00-20:00", "\"Tue\" is not in its place"},
        {"dusk+400-23:00", "the offset of dusk+400 is more than 360 minutes"},
        {"noon-dusk", "\"noon-dusk\" is no START-END"},
    };
    for (const auto &c : cases) {
        const std::variant<TScheduleEntry, QString> entry = ParseScheduleEntry(QString::fromLatin1(c.text));
        ASSERT_TRUE(std::holds_alternative<QString>(entry)) << c.text;
        const QString message = std::get<QString>(entry);
        EXPECT_TRUE(message.startsWith(QStringLiteral("the schedule entry \"%1\" cannot be read: ").arg(QString::fromLatin1(c.text).simplified())))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.says))) << c.text << ": " << message.toStdString();
    }
}

TEST(ScheduleEntry, FileLinesCommentsAndTheLineOfAMistake)
{
    const QString text = QStringLiteral("# the shop's week\n"
                                        "Mon-Sat dusk-23:30   # after work\n"
                                        "\n"
                                        "   \r\n"
                                        "Sun 14:00-20:00\r\n");
    const auto entries = ParseScheduleFile(text, QStringLiteral("/srv/show/schedule"));
    ASSERT_TRUE(std::holds_alternative<std::vector<TScheduleEntry>>(entries)) << std::get<QString>(entries).toStdString();
    const std::vector<TScheduleEntry> &read = std::get<std::vector<TScheduleEntry>>(entries);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Text, QStringLiteral("Mon-Sat dusk-23:30"));
    EXPECT_EQ(read[0].Line, 2);
    EXPECT_EQ(read[1].Text, QStringLiteral("Sun 14:00-20:00"));
    EXPECT_EQ(read[1].Line, 5);

    const auto wrong = ParseScheduleFile(QStringLiteral("Sun 14:00-20:00\nSun 14:00-25:00\n"), QStringLiteral("schedule"));
    ASSERT_TRUE(std::holds_alternative<QString>(wrong));
    EXPECT_EQ(std::get<QString>(wrong).toStdString(),
              "schedule:2: the schedule entry \"Sun 14:00-25:00\" cannot be read: 25:00 is no time of day (00:00 to 23:59)");
}

TEST(ScheduleEntry, DuskAndDawnNeedAPlace)
{
    const struct
    {
        const char *text;
        bool valid;
        double latitude, longitude;
    } places[] = {
        {"52.52,13.405", true, 52.52, 13.405},
        {"-33.87, 151.21", true, -33.87, 151.21},
        {"90,-180", true, 90, -180},
        {"91,0", false, 0, 0},
        {"0,180.5", false, 0, 0},
        {"52,52,13", false, 0, 0},
        {"52.5;13.4", false, 0, 0},
        {"52,5,13,4", false, 0, 0}, // a comma is no decimal separator here
        {"north,east", false, 0, 0},
        {"nan,0", false, 0, 0},
    };
    for (const auto &p : places) {
        const std::optional<TGeoLocation> where = ParseGeoLocation(QString::fromLatin1(p.text));
        ASSERT_EQ(where.has_value(), p.valid) << p.text;
        if (where)
            EXPECT_EQ(*where, (TGeoLocation{p.latitude, p.longitude})) << p.text;
    }

    TSchedule schedule;
    schedule.Entries.push_back(std::get<TScheduleEntry>(ParseScheduleEntry(QStringLiteral("Sun 14:00-20:00"))));
    EXPECT_FALSE(ScheduleProblem(schedule));
    schedule.Entries.push_back(std::get<TScheduleEntry>(ParseScheduleEntry(QStringLiteral("Mon-Sat dusk-23:30"))));
    EXPECT_EQ(ScheduleProblem(schedule).value_or(QString()).toStdString(),
              "the schedule entry \"Mon-Sat dusk-23:30\" needs --location LAT,LON for its dusk or dawn");
    schedule.Location = TGeoLocation{52.52, 13.405};
    EXPECT_FALSE(ScheduleProblem(schedule));
}

} // namespace
