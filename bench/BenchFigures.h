// The arithmetic of the benchmarks: percentiles, the step changes read from the
// switch emulator's request log, their lateness and the drift of whole cycles;
// and the line each figure is printed as, with its goal.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

// The sequencer's tick in milliseconds: one step change may come this much late.
inline constexpr double TickMs = 50;

// Nearest-rank percentile of sorted values (p from 0 to 100); NaN when empty.
double Percentile(const std::vector<double> &sorted, double p);
// The middle value; with an even count, the mean of the two middle ones.
double Median(std::vector<double> values);

// What a figure should come to: the text printed after "goal", and the bound
// the figure is checked against (none: the goal is only there to be read).
struct TGoal
{
    QString Text;
    std::optional<double> AtMost;
};

// "name: value" with the given decimals ("-" for NaN), then, when there is a
// goal, " (goal TEXT)" or " (goal TEXT, met)" / ", missed)" when it is checked.
// A figure that could not be taken (NaN) misses its goal.
QString FigureLine(const QString &name, double value, int decimals, const TGoal &goal = {});
// Prints the figure's line on standard output and flushes.
void Figure(const QString &name, double value, int decimals, const TGoal &goal = {});

// Step durations of the four tracks, seconds.
using TBenchTracks = std::array<std::vector<double>, 4>;

// Reads "0.5,0.5;1.5,0.5;3.0;0.5,3.0" (a track per ";"); false when malformed.
bool ReadBenchTracks(const QString &text, TBenchTracks &tracks);

// When the switch took each command that named an outlet, per outlet, in
// milliseconds since 1970 on the emulator's clock. Only answered (200) SetPower
// lines of the log count; a login challenge switches nothing.
using TChangeTimes = std::array<std::vector<qint64>, 4>;
TChangeTimes ReadChangeTimes(const QString &logText);

struct TStepFigures
{
    std::vector<double> LatenessMs; // every track's changes but the first, sorted
    // The share of those changes that came half a tick late or more, percent
    // (NaN without changes).
    double LateByATickPercent = 0;
    // The track whose whole cycles drifted most: its drift and what one tick per
    // step allows, both per minute of running.
    double DriftMsPerMin = 0;
    double AllowedDriftMsPerMin = 0;
    size_t Changes = 0;
};

// Change k of a track ends the step change k-1 started (step (k-1) mod n); its
// lateness is the time since that change minus the step's duration.
TStepFigures ComputeStepFigures(const TChangeTimes &times, const TBenchTracks &tracks);
