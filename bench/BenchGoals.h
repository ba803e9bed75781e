// What each benchmark figure should come to, all in one place. The bench
// programs print a figure's goal beside it and whether it was met;
// bench/README.md says how each figure is taken.
#pragma once

#include "bench/BenchFigures.h"

// A step ends at the first tick at which its duration has run out, so its change
// comes on time or up to a tick late, plus the time the request takes.
inline const TGoal StepLatenessGoal{"lies in 0 to " + QString::number(TickMs) + " ms plus the request time", {}};
// The p99 lateness in ticks.
inline const TGoal StepLatenessInTicksGoal{"at most 1.05", 1.05};
// Whole cycles may take one tick per step longer than the sum of their steps;
// allowedMsPerMin is that, per minute of running.
inline TGoal CycleDriftGoal(double allowedMsPerMin)
{
    return {"at most " + QString::number(allowedMsPerMin, 'f', 0) + ", one tick per step", allowedMsPerMin};
}
// How late (ms) a 10 ms timer on the window's thread may fire while every
// request waits for its timeout: the window stays responsive.
inline const TGoal UiStallGoal{"at most 30", 30};
// A status query through the program's client beside curl's.
inline const TGoal RequestRatioGoal{"at most 1.0", 1.0};
// CPU time per wall time, percent of one core: shown and idle, and running four
// tracks of 0.5 s steps.
inline const TGoal CpuIdleGoal{"at most 0.5", 0.5};
inline const TGoal CpuRunningGoal{"at most 2", 2};
// Peak memory and time to the first show beside a minimal Qt Widgets window.
inline const TGoal RssRatioGoal{"at most 1.3", 1.3};
inline const TGoal StartupRatioGoal{"at most 1.3", 1.3};
