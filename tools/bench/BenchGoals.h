// What each figure should come to, all in one place (README.md: how each is taken).
#pragma once

#include "bench/BenchFigures.h"
#include "bench/SoakFigures.h"
#include "device/SwitchLink.h"

// A step's change comes on time or up to a tick late, plus the request.
inline const TGoal StepLatenessGoal{"lies in 0 to " + QString::number(TickMs) + " ms plus the request time", {}};
inline const TGoal StepLatenessInTicksGoal{"at most 1.05", 1.05};
// Whole cycles may take one tick per step longer than their steps.
inline TGoal CycleDriftGoal(double allowedMsPerMin)
{
    return {"at most " + QString::number(allowedMsPerMin, 'f', 0) + ", one tick per step", allowedMsPerMin};
}
// How late a 10 ms timer on the window's thread may fire while requests time out.
inline const TGoal UiStallGoal{"at most 30", 30};
inline const TGoal RequestRatioGoal{"at most 1.0", 1.0};
inline const TGoal RequestRatioToRawSocketGoal{"at most 1.5", 1.5};
// CPU time per wall time, percent of one core; the player is held to the window's.
inline const TGoal CpuIdleGoal{"at most 0.5", 0.5};
inline const TGoal CpuRunningGoal{"at most 2", 2};
inline const TGoal RssRatioGoal{"at most 1.3", 1.3};
inline const TGoal StartupRatioGoal{"at most 1.3", 1.3};

inline const TGoal PlayerStepLatenessGoal{"less than " + QString::number(TickMs) + " ms plus the request time", {}};
inline const TGoal PlayerDriftGoal{"at most 1", 1};
inline TGoal PlayerRssGoal(double windowKb)
{
    return {"at most " + QString::number(windowKb / 2, 'f', 0) + ", half the window's", windowKb / 2};
}
// A switch with a login: once it has asked, each command is one request with the
// login; a step then reaches a switch that takes delayMs to answer at most one
// answer's time after the plan, not two.
inline const TGoal PlayerRequestsPerCommandGoal{"at most 1.00", 1.0};
inline TGoal PlayerLatenessOverAnswerGoal(int delayMs)
{
    return {"at most " + QString::number(delayMs) + ", one answer's time", delayMs};
}
inline const TGoal PageStateGoal{"at most 1200", 1200};
inline const TGoal PageCpuGoal{"at most 0.3", 0.3};
inline const TGoal MqttCommandGoal{"at most 100", 100};
inline const TGoal MqttCpuGoal{"at most 0.2", 0.2};
inline const TGoal SyncSkewGoal{"at most 10", 10};

// The soak: growth over the run; what may not happen or grow at all.
inline const TGoal SoakRssGrowthGoal{"at most 512", 512};
inline const TGoal SoakNoneGoal{"0", 0};
inline const TGoal SoakStepLatenessGoal{"at most " + QString::number(TickMs + RequestTimeoutMs) + ", a tick and a request's time limit",
                                        TickMs + RequestTimeoutMs};
inline const TGoal RecoveryGoal{"at most " + QString::number(RecoveryBoundMs / TickMs) + ", 10 s plus 2 ticks after each fault's end",
                                RecoveryBoundMs / TickMs};
inline const TGoal PlayerExitGoal{"at most 1000", 1000};
