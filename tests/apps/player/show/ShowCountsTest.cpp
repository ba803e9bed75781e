// The counts of the player's requests: the line that sums up each hour, and the
// same failures in it as in the summary and systemd's status.
#include "player/show/ShowCounts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr qint64 S = 1000000;
constexpr qint64 Hour = 3600 * S;

using O = TRequestOutcome;

// A request as the switch keeper reports it; began, ended: the switch's trouble.
TSwitchReport Report(TRequestOutcome outcome, qint64 startUs, std::optional<qint64> latenessUs = {}, bool began = false,
                     bool ended = false)
{
    TSwitchReport report;
    report.Outcome = outcome;
    report.StartUs = startUs;
    report.LatenessUs = latenessUs;
    report.TroubleBegan = began;
    report.TroubleEnded = ended;
    return report;
}
TSwitchReport Begins(qint64 startUs) { return Report(O::Failed, startUs, {}, true); }
TSwitchReport Ends(qint64 startUs) { return Report(O::Done, startUs, {}, false, true); }

TEST(ShowCounts, EachHourIsSummedUpOnce)
{
    const struct
    {
        const char *name;
        std::vector<TSwitchReport> requests; // in the hour; the summary comes at its end (show time 3600 s)
        const char *summary;
        bool troubleGoesOn; // into the next hour
    } cases[] = {
        {"a quiet hour", {}, "past hour: requests 0, failed 0, longest trouble 0.0 s, largest lateness 0.0 ms", false},
        {"answered, late by up to 12.3 ms",
         {Report(O::Done, 10 * S, 1000), Report(O::Done, 20 * S, 12300), Report(O::Done, 30 * S)},
         "past hour: requests 3, failed 0, longest trouble 0.0 s, largest lateness 12.3 ms",
         false},
        {"two troubles, the longer one 7.5 s; a dropped request ends none",
         {Begins(10 * S), Ends(12 * S), Begins(100 * S), Report(O::Dropped, 101 * S), Report(O::Failed, 102 * S),
          Ends(107500000)},
         "past hour: requests 6, failed 3, longest trouble 7.5 s, largest lateness 0.0 ms",
         false},
        {"a trouble that lasts to the end of the hour counts so far",
         {Report(O::Done, 10 * S), Begins(3000 * S), Report(O::Failed, 3500 * S)},
         "past hour: requests 3, failed 2, longest trouble 600.0 s, largest lateness 0.0 ms",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TShowCounts counts;
        EXPECT_EQ(counts.HourlySummary(0, 0), std::nullopt);
        for (const TSwitchReport &request : c.requests)
            counts.Add(request);
        EXPECT_EQ(counts.HourlySummary(Hour - 1, Hour - 1), std::nullopt);
        EXPECT_EQ(counts.HourlySummary(Hour, Hour), QString::fromLatin1(c.summary));
        // The next hour starts from nothing (but a trouble still going on).
        EXPECT_EQ(counts.HourlySummary(Hour + 1, Hour + 1), std::nullopt);
        const std::optional<QString> next = counts.HourlySummary(2 * Hour + 5, 2 * Hour);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(*next, c.troubleGoesOn ? QStringLiteral("past hour: requests 0, failed 0, longest trouble 4200.0 s, largest lateness 0.0 ms")
                                         : QStringLiteral("past hour: requests 0, failed 0, longest trouble 0.0 s, largest lateness 0.0 ms"));
    }
}

// The hourly line used to count a request by how its exchange ended, so a reply
// that came counted as done there even where the summary and systemd's status
// counted it as failed.
TEST(ShowCounts, TheHourlyLineFailsWhatTheSummaryAndTheStatusFail)
{
    const auto Reply = [](TReplyVerdict::TKind verdict, qint64 startUs, bool began) {
        TSwitchReport report = Report(O::Failed, startUs, {}, began);
        report.Result = TExchangeResult::Done; // a reply came
        report.Verdict.Kind = verdict;
        return report;
    };
    TSwitchReport neverEnded = Report(O::Failed, 40 * S);
    neverEnded.Result = TExchangeResult::Abandoned; // given up at the tick
    const struct
    {
        const char *name;
        TSwitchReport report;
    } failures[] = {
        {"a stuck relay", Reply(TReplyVerdict::Refused, 10 * S, true)},
        {"a reply that names no outlet", Reply(TReplyVerdict::NamesNoOutlet, 20 * S, false)},
        {"a command's reply that names none of the outlets switched", Reply(TReplyVerdict::NamesNoneSwitched, 30 * S, false)},
        {"a request that never ended", neverEnded},
    };
    TShowCounts counts;
    counts.Add(Report(O::Done, 1 * S));
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        const qint64 before = counts.Failed();
        counts.Add(failure.report);
        EXPECT_EQ(counts.Failed(), before + 1);
    }
    counts.Add(Ends(60 * S));
    EXPECT_EQ(counts.Requests(), 6);
    EXPECT_EQ(counts.Failed(), 4);
    EXPECT_EQ(counts.SummaryText(), QStringLiteral("summary: requests 6, done 2, failed 4, dropped 0, abandoned 0, largest lateness 0.0 ms"));
    EXPECT_EQ(counts.HourlySummary(0, 0), std::nullopt);
    EXPECT_EQ(counts.HourlySummary(Hour, Hour),
              QStringLiteral("past hour: requests 6, failed 4, longest trouble 50.0 s, largest lateness 0.0 ms"));
}

} // namespace
