// Where the show stands in time, as plain data: the anchor with and without
// --align, the schedule's windows that begin and end, and when to look again.
#include "player/service/ShowClock.h"
#include "player/show/ShowTimeline.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

constexpr qint64 S = 1000000;

qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

TSchedule Schedule(const char *entry)
{
    TSchedule schedule;
    schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QString::fromLatin1(entry)))};
    return schedule;
}

TEST(ShowTimeline, WithoutAScheduleTheShowPlaysFromItsAnchor)
{
    const struct
    {
        const char *name;
        std::optional<int> align;
        const char *start;
        qint64 anchorUs;
        const char *sendFrom;
        const char *anchorText;
    } cases[] = {
        {"from the start", std::nullopt, "2024-06-01T11:00:59.6Z", Utc("2024-06-01T11:00:59.6Z"), "2024-06-01T11:00:59.6Z",
         "anchor 2024-06-01T11:00:59.600+00:00 (start)"},
        {"--align 60", 60, "2024-06-01T11:00:59.6Z", 0, "2024-06-01T11:01:00Z",
         "anchor 1970-01-01T00:00:00Z (the same for every player with --align), sending from 2024-06-01T11:01:00.000+00:00 (next "
         "multiple of 60 s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TShowTimeline timeline(TSchedule{}, c.align, QTimeZone::utc());
        EXPECT_FALSE(timeline.HasSchedule());
        EXPECT_EQ(timeline.CountsFromFixedInstant(), c.align.has_value());
        const qint64 start = Utc(c.start);
        const qint64 sendFrom = Utc(c.sendFrom);
        timeline.Start(start);
        EXPECT_EQ(timeline.AnchorText(), QString::fromLatin1(c.anchorText));
        EXPECT_EQ(timeline.OnSchedule(), sendFrom == start);
        EXPECT_EQ(timeline.NextStartUs(), sendFrom);
        EXPECT_FALSE(timeline.Outside());
        // Not playing yet: it looks again at the sending time, or a tick ahead.
        EXPECT_EQ(timeline.NextLookUs(start, false), std::min(start + TickUs, sendFrom));

        EXPECT_EQ(timeline.Advance(sendFrom).SendingStarts, true);
        EXPECT_EQ(timeline.Advance(sendFrom + S).SendingStarts, false);
        EXPECT_TRUE(timeline.OnSchedule());
        EXPECT_EQ(timeline.NextStartUs(), std::nullopt);
        EXPECT_EQ(timeline.AnchorUs(TShowMode::Auto), c.anchorUs);
        // Playing: the next step change, or a tick ahead.
        timeline.NoteNextStepChange(sendFrom + S + 20000);
        EXPECT_EQ(timeline.NextLookUs(sendFrom + S, true), sendFrom + S + 20000);
        // A clock trusted only now plans the start again from there.
        EXPECT_EQ(timeline.ClockTrusted(Utc("2026-12-17T10:00:00.5Z")),
                  c.align ? Utc("2026-12-17T10:01:00Z") : Utc("2026-12-17T10:00:00.5Z"));
        EXPECT_EQ(timeline.NextStartUs(), timeline.ClockTrusted(Utc("2026-12-17T10:00:00.5Z")));
    }
}

TEST(ShowTimeline, AScheduleWindowBeginsEndsAndIsLookedAtAgainWhenItChanges)
{
    TShowTimeline timeline(Schedule("10:00-11:00"), std::nullopt, QTimeZone::utc());
    EXPECT_TRUE(timeline.HasSchedule());
    EXPECT_TRUE(timeline.CountsFromFixedInstant());
    timeline.Start(Utc("2024-06-01T10:30:00Z"));
    EXPECT_EQ(timeline.AnchorText(), QStringLiteral("anchor the start of each window (local time UTC)"));

    // Started inside the window: it begins, from its start.
    TTimelineChange change = timeline.Advance(Utc("2024-06-01T10:30:00Z"));
    EXPECT_EQ(change.WindowBegan, QStringLiteral("10:00-11:00"));
    EXPECT_EQ(change.BeganUs, Utc("2024-06-01T10:00:00Z"));
    EXPECT_EQ(change.WindowEnded, std::nullopt);
    EXPECT_TRUE(timeline.OnSchedule());
    EXPECT_EQ(timeline.AnchorUs(TShowMode::Auto), Utc("2024-06-01T10:00:00Z"));
    EXPECT_EQ(timeline.WindowEndUs(), Utc("2024-06-01T11:00:00Z"));
    EXPECT_EQ(timeline.NextStartUs(), Utc("2024-06-02T10:00:00Z"));
    // Nothing to look at before the window's end.
    timeline.NoteNextStepChange(Utc("2024-06-01T12:00:00Z"));
    EXPECT_EQ(timeline.NextLookUs(Utc("2024-06-01T10:59:59.99Z"), true), Utc("2024-06-01T11:00:00Z"));
    change = timeline.Advance(Utc("2024-06-01T10:45:00Z"));
    EXPECT_FALSE(change.WindowBegan || change.WindowEnded);

    change = timeline.Advance(Utc("2024-06-01T11:00:01Z"));
    EXPECT_EQ(change.WindowEnded, QStringLiteral("10:00-11:00"));
    EXPECT_EQ(change.WindowBegan, std::nullopt);
    EXPECT_FALSE(timeline.OnSchedule());
    EXPECT_TRUE(timeline.Outside());
    EXPECT_EQ(timeline.WindowEndUs(), std::nullopt);
    // The mode On outside the windows plays from where the show stands.
    timeline.TakeOnAnchor();
    EXPECT_EQ(timeline.AnchorUs(TShowMode::On), Utc("2024-06-01T11:00:01Z"));

    // A schedule read again is looked at at once.
    timeline.TakeSchedule(Schedule("11:00-12:00"), Utc("2024-06-01T11:00:02Z"));
    EXPECT_EQ(timeline.NextLookUs(Utc("2024-06-01T11:00:02Z"), false), Utc("2024-06-01T11:00:02Z"));
    change = timeline.Advance(Utc("2024-06-01T11:00:02Z"));
    EXPECT_EQ(change.WindowBegan, QStringLiteral("11:00-12:00"));
    EXPECT_TRUE(timeline.ComingWindowsLines(Utc("2024-06-01T11:00:02Z"), 7).join(u'\n').contains(QStringLiteral("11:00-12:00")));
}

} // namespace
