// The benchmarks' arithmetic: percentiles and medians, the step changes read
// from the emulator's log, their lateness and drift, and the printed lines.
#include "bench/BenchFigures.h"
#include "bench/BenchGoals.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(BenchFigures, PercentileTakesTheNearestRank)
{
    const std::vector<double> tens{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const struct
    {
        std::vector<double> sorted;
        double p;
        double expected;
    } cases[] = {
        {tens, 0, 10},   {tens, 10, 10},  {tens, 11, 20},  {tens, 50, 50},
        {tens, 99, 100}, {tens, 100, 100}, {{7}, 50, 7},   {{7}, 0, 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Percentile(c.sorted, c.p), c.expected) << "p" << c.p << " of " << c.sorted.size();
    EXPECT_TRUE(std::isnan(Percentile({}, 50)));
}

TEST(BenchFigures, MedianOfOddAndEvenCounts)
{
    EXPECT_EQ(Median({3, 1, 2}), 2);
    EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Median({5}), 5);
    EXPECT_TRUE(std::isnan(Median({})));
}

TEST(BenchFigures, LatenessAndDriftOfStepChanges)
{
    constexpr double MsPerMin = 60000;
    const struct
    {
        const char *name;
        TBenchTracks tracks;
        TChangeTimes times; // ms
        std::vector<double> lateness; // sorted
        double driftMsPerMin;
        double allowedMsPerMin;
        double lateByATickPercent;
    } cases[] = {
        {"one step, early and late changes cancel out",
         {{{0.5}, {0.5}, {0.5}, {0.5}}},
         {{{0, 500, 1000, 1550, 2000}, {}, {}, {}}},
         {-50, 0, 0, 50},
         0,
         50.0 * 4 * MsPerMin / 2000,
         25},
        {"two steps, a tick late at each long step",
         {{{1.0, 0.5}, {0.5}, {0.5}, {0.5}}},
         {{{0, 1050, 1550, 2600, 3100}, {}, {}, {}}},
         {0, 0, 50, 50},
         100 * MsPerMin / 3100, // 100 ms beyond two cycles of 1.5 s
         50.0 * 4 * MsPerMin / 3100,
         50},
        {"the track that drifted most against its allowance",
         {{{0.5}, {0.5}, {1.0}, {0.5}}},
         {{{0, 500, 1000}, {0, 520, 1040}, {0, 1010}, {}}},
         {0, 0, 10, 20, 20},
         40 * MsPerMin / 1040,
         50.0 * 2 * MsPerMin / 1040,
         0},
        {"not a whole cycle: no drift",
         {{{1.0, 1.0, 1.0}, {0.5}, {0.5}, {0.5}}},
         {{{0, 1030}, {}, {}, {}}},
         {30},
         0,
         0,
         100},
        {"no changes", {{{0.5}, {0.5}, {0.5}, {0.5}}}, {}, {}, 0, 0, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TStepFigures figures = ComputeStepFigures(c.times, c.tracks);
        EXPECT_EQ(figures.LatenessMs, c.lateness);
        EXPECT_EQ(figures.Changes, c.lateness.size());
        EXPECT_NEAR(figures.DriftMsPerMin, c.driftMsPerMin, 1e-9);
        EXPECT_NEAR(figures.AllowedDriftMsPerMin, c.allowedMsPerMin, 1e-9);
        if (std::isnan(c.lateByATickPercent)) {
            EXPECT_TRUE(std::isnan(figures.LateByATickPercent));
        } else {
            EXPECT_EQ(figures.LateByATickPercent, c.lateByATickPercent);
        }
    }
}

TEST(BenchFigures, ChangesAreTheAnsweredSetPowerCommands)
{
    const QString log = "2026-12-15T22:59:00.100Z 127.0.0.1:40000 \"GET /Set.cmd?CMD=SetPower+P60=1+P62=0 HTTP/1.0\" 401 P60=0,P61=0,P62=0,P63=0\n"
                        "2026-12-15T22:59:00.105Z 127.0.0.1:40001 \"GET /Set.cmd?CMD=SetPower+P60=1+P62=0 HTTP/1.0\" 200 P60=1,P61=0,P62=0,P63=0\n"
                        "2026-12-15T22:59:00.300Z 127.0.0.1:40002 \"GET /Set.cmd?CMD=GetPower HTTP/1.0\" 200 P60=1,P61=0,P62=0,P63=0\n"
                        "2026-12-15T22:59:00.605Z 127.0.0.1:40003 \"GET /Set.cmd?CMD=SetPower+P60=0 HTTP/1.0\" 200 P60=0,P61=0,P62=0,P63=0\n";
    const qint64 start = QDateTime::fromString("2026-12-15T22:59:00.000Z", Qt::ISODateWithMs).toMSecsSinceEpoch();
    const TChangeTimes times = ReadChangeTimes(log);
    EXPECT_EQ(times[0], (std::vector<qint64>{start + 105, start + 605}));
    EXPECT_TRUE(times[1].empty());
    EXPECT_EQ(times[2], (std::vector<qint64>{start + 105}));
    EXPECT_TRUE(times[3].empty());
}

TEST(BenchFigures, LineShowsTheGoalAndWhetherItWasMet)
{
    const struct
    {
        QString name;
        double value;
        int decimals;
        TGoal goal;
        const char *expected;
    } cases[] = {
        {"request_ms_ours", 0.4741, 3, {}, "request_ms_ours: 0.474"},
        {"request_ms_curl", NAN, 3, {}, "request_ms_curl: -"},
        {"step_lateness_p50_ms", 0, 1, StepLatenessGoal,
         "step_lateness_p50_ms: 0.0 (goal lies in 0 to 50 ms plus the request time)"},
        {"step_lateness_p99_over_tick", 1.0, 3, StepLatenessInTicksGoal,
         "step_lateness_p99_over_tick: 1.000 (goal at most 1.05, met)"},
        {"ui_stall_max_ms", 30, 1, UiStallGoal, "ui_stall_max_ms: 30.0 (goal at most 30, met)"},
        {"request_ratio", 1.56, 2, RequestRatioGoal, "request_ratio: 1.56 (goal at most 1.0, missed)"},
        {"startup_ratio", NAN, 2, StartupRatioGoal, "startup_ratio: - (goal at most 1.3, missed)"},
        {"cycle_drift_ms_per_min", 454, 0, CycleDriftGoal(5955.4),
         "cycle_drift_ms_per_min: 454 (goal at most 5955, one tick per step, met)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FigureLine(c.name, c.value, c.decimals, c.goal).toStdString(), c.expected);
}

} // namespace
