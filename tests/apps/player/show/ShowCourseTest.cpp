// The show's turns, as plain data: windows that end and begin, modes and holds,
// what each says and when the played outlets go off.
#include "player/show/ShowCourse.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Microseconds since 1970, the unit of every time passed to the timeline and the course. The
// trailing Z in the strings makes Qt read them as UTC; without it the result would depend on the
// machine's time zone.
qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

class ShowCourseTurns : public ::testing::Test
{
protected:
    // A show of one window a day, 18:00 to 19:00, with --outside off or keep.
    void Start(bool offOutside, const char *now)
    {
        TSchedule schedule;
        // std::get throws if the text parsed to anything but an entry, so a mistyped window fails
        // the test instead of leaving the schedule empty.
        schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QStringLiteral("18:00-19:00")))};
        FTimeline = std::make_unique<TShowTimeline>(schedule, std::nullopt, QTimeZone::utc());
        FTimeline->Start(Utc(now));
        // Log lines are collected in FLines without their priority. The second callback stands in
        // for the formatting of times, which is why an expected line reads "anchor then" and not a
        // date.
        FCourse = std::make_unique<TShowCourse>(*FTimeline, offOutside, [this](TLogPriority, const QString &line) { FLines.append(line); },
                                                [](qint64) { return QStringLiteral("then"); });
        // The first advance places the course inside or outside the window as of now. What it logs
        // is dropped below, so a test sees only the lines of its own turns.
        FCourse->FollowTimeline(FTimeline->Advance(Utc(now)), Utc(now));
        FLines.clear();
    }
    // Advances the timeline first and hands the resulting change to the course. The result is the
    // course's answer whether the outlets must be set again.
    bool Move(const char *now) { return FCourse->FollowTimeline(FTimeline->Advance(Utc(now)), Utc(now)); }

    // Declared before FCourse, which is built on it, so that it is destroyed after it.
    std::unique_ptr<TShowTimeline> FTimeline;
    std::unique_ptr<TShowCourse> FCourse;
    QStringList FLines;
};

TEST_F(ShowCourseTurns, AWindowsEndSwitchesThePlayedOutletsOffOnlyWithOutsideOff)
{
    const struct
    {
        const char *name;
        bool offOutside;
        TShowMode mode; // given inside the window
        bool setAgain;  // at the window's end
        const char *line;
        // The moment the end was noticed, 19:00:01, neither the window's end at 19:00:00 nor the
        // 19:00:02 at which it is asked for.
        std::optional<qint64> offSinceUs;
        // Microseconds: 10000000 is 10 s while mode on keeps playing; 0 means the switch is not
        // asked.
        qint64 queryIdleUs; // afterwards, before the switch showed them off
    } cases[] = {
        {"--outside off", true, TShowMode::Auto, true, "window 18:00-19:00 ends; the played outlets go off", Utc("2024-06-01T19:00:01Z"), 0},
        {"--outside keep", false, TShowMode::Auto, false, "window 18:00-19:00 ends; the outlets stay as they are", std::nullopt, 0},
        {"mode on stays", true, TShowMode::On, false, "window 18:00-19:00 ends; mode on stays", std::nullopt, 10000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.offOutside, "2024-06-01T18:30:00Z");
        EXPECT_TRUE(FCourse->Playing());
        if (c.mode != TShowMode::Auto)
            FCourse->TakeMode(c.mode, Utc("2024-06-01T18:31:00Z"));
        // TakeMode logs a line of its own, which must not count among those of the window's end.
        FLines.clear();
        EXPECT_EQ(Move("2024-06-01T19:00:01Z"), c.setAgain);
        EXPECT_EQ(FLines, QStringList{QString::fromLatin1(c.line)});
        EXPECT_EQ(FCourse->Moment(Utc("2024-06-01T19:00:02Z")).OffSinceUs, c.offSinceUs);
        EXPECT_EQ(FCourse->QueryIdleUs(), c.queryIdleUs);
    }
}

TEST_F(ShowCourseTurns, ModesAndHoldsOutsideTheWindows)
{
    Start(true, "2024-06-01T10:00:00Z");
    EXPECT_FALSE(FCourse->Playing());
    // Outside with --outside off: the played outlets off, the switch asked every minute.
    EXPECT_EQ(FCourse->Moment(Utc("2024-06-01T10:00:00Z")).OffSinceUs, Utc("2024-06-01T10:00:00Z"));
    EXPECT_EQ(FCourse->QueryIdleUs(), 60000000);

    // The rows run in order on one course, each starting from the state the last one left. Outlets
    // are counted from 0 in the calls and from 1 in the lines: HoldOutlet(1, ...) logs "outlet 2".
    const struct
    {
        const char *name;
        std::function<bool()> turn;
        bool setAgain;
        const char *line;
        bool playing;
    } turns[] = {
        {"on plays now", [&] { return FCourse->TakeMode(TShowMode::On, Utc("2024-06-01T10:01:00Z")); }, true, "mode on", true},
        {"outlet 2 held on", [&] { return FCourse->HoldOutlet(1, true, true, Utc("2024-06-01T10:02:00Z")); }, false,
         "outlet 2 held on", true},
        {"off releases the hold and switches off", [&] { return FCourse->TakeMode(TShowMode::Off, Utc("2024-06-01T10:03:00Z")); },
         true, "mode off; the held outlets follow their tracks again", false},
        {"outlet 3 held off", [&] { return FCourse->HoldOutlet(2, false, true, Utc("2024-06-01T10:04:00Z")); }, false,
         "outlet 3 held off", false},
        {"outlet 3 released goes off as the others did", [&] { return FCourse->HoldOutlet(2, std::nullopt, true, Utc("2024-06-01T10:05:00Z")); },
         true, "outlet 3 follows its track again", false},
        {"a release of an outlet not held says nothing", [&] { return FCourse->HoldOutlet(3, std::nullopt, true, Utc("2024-06-01T10:06:00Z")); },
         false, nullptr, false},
    };
    for (const auto &t : turns) {
        SCOPED_TRACE(t.name);
        FLines.clear();
        EXPECT_EQ(t.turn(), t.setAgain);
        // A null line expects an empty list, which differs from a list holding one empty string.
        EXPECT_EQ(FLines, t.line ? QStringList{QString::fromLatin1(t.line)} : QStringList{});
        EXPECT_EQ(FCourse->Playing(), t.playing);
    }
    // The switch shows them off: nothing pending, and in mode off it is not asked.
    FCourse->SwitchedOff();
    EXPECT_EQ(FCourse->Moment(Utc("2024-06-01T10:07:00Z")).OffSinceUs, std::nullopt);
    EXPECT_EQ(FCourse->QueryIdleUs(), 0);

    // The next window's start releases the holds and plays, whatever stood before.
    FCourse->TakeMode(TShowMode::Auto, Utc("2024-06-01T10:08:00Z"));
    FCourse->HoldOutlet(0, true, true, Utc("2024-06-01T10:09:00Z"));
    FLines.clear();
    // The start belongs to the window: at exactly 18:00:00 it has begun.
    EXPECT_TRUE(Move("2024-06-01T18:00:00Z"));
    EXPECT_EQ(FLines, QStringList{QStringLiteral("window 18:00-19:00 begins; anchor then; the held outlets follow their tracks again")});
    EXPECT_EQ(FCourse->Steering().Holds(), TOutletStates{});
    EXPECT_EQ(FCourse->Moment(Utc("2024-06-01T18:00:00Z")).AnchorUs, Utc("2024-06-01T18:00:00Z"));
}

} // namespace
