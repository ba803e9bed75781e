// The soak's model: its plan, drawn from a seed (the tracks both programs play, the
// switch's phases), and its arithmetic: the switch over time, phases, lateness,
// recovery, the player's log.
#pragma once

#include "bench/BenchFigures.h"
#include "emulator/SwitchLog.h"

#include <QString>
#include <vector>

enum class TPhaseKind { Normal, Slow, Hang, Refused, AuthStorm, Garbage, CloseEarly, DropIdle };
inline constexpr int PhaseKindCount = 8;
// The faults' names are the emulator's too ("fault hang" on its control port).
inline constexpr const char *PhaseNames[PhaseKindCount]
    = {"normal", "slow", "hang", "refused", "auth-storm", "garbage", "close-early", "drop-idle"};
inline const char *PhaseName(TPhaseKind kind) { return PhaseNames[static_cast<int>(kind)]; }

// A phase of the switch, ms: in the plan from the start of the run; as it ran, UTC.
struct TPhase
{
    TPhaseKind Kind = TPhaseKind::Normal;
    qint64 StartMs = 0;
    qint64 EndMs = 0;
};

struct TSoakPlan
{
    TBenchTracks Tracks; // seconds per step, whole tenths
    std::vector<TPhase> Phases; // back to back from 0 to EndMs
    // Growth is measured at these moments, each after SettleMs of normal switch.
    qint64 BaselineMs = 0;
    qint64 HalfMs = 0;
    qint64 EndMs = 0;
    // The fault the programs are asked to end in, ExitDelayMs after the end.
    TPhaseKind ExitKind = TPhaseKind::Hang;
};

inline constexpr qint64 ExitDelayMs = 1500;
// The switch is normal this long before each measuring moment (milliseconds).
inline constexpr qint64 SettleMs = 4000;

// The same seed and length give the same plan.
TSoakPlan MakeSoakPlan(quint32 seed, qint64 runMs);

// Every enabled outlet is back within this long after a fault (the player's longest rest, 2 ticks).
inline constexpr qint64 RecoveryBoundMs = 10000 + 2 * static_cast<qint64>(TickMs);

// The switch's outlets over time, from its log; a switch started afresh has all off.
class TSwitchTimeline
{
public:
    TSwitchTimeline(const std::vector<TSwitchLogEntry> &requests, const std::vector<qint64> &startsMs);
    bool State(int outlet, qint64 atMs) const;
    // The first moment in [fromMs, toMs) at which the outlet is in that state; -1 when none.
    qint64 FirstAt(int outlet, bool state, qint64 fromMs, qint64 toMs) const;

private:
    std::vector<std::pair<qint64, TOutletFlags>> FPoints; // by time
};

// The kind of phase running at atMs (Normal outside them all).
TPhaseKind PhaseAt(const std::vector<TPhase> &phases, qint64 atMs);
// Whether no fault ran at any time in [fromMs, toMs].
bool NormalThroughout(const std::vector<TPhase> &phases, qint64 fromMs, qint64 toMs);

// A planned change and when the switch followed it (Missed: not before the next one).
struct TStepChange
{
    int Outlet = 0;
    qint64 PlannedMs = 0;
    qint64 LateMs = 0;
    bool Missed = false;
};
// The changes of the tracks played from anchorMs (UTC) planned in [fromMs, toMs).
std::vector<TStepChange> StepChanges(const TBenchTracks &tracks, qint64 anchorMs, qint64 fromMs, qint64 toMs,
    const TSwitchTimeline &timeline);

// From when on after endMs every outlet holds the state wanted then, or a tick
// and a request earlier, up to untilMs; -1 when never.
qint64 RecoveredAt(const TBenchTracks &tracks, qint64 anchorMs, const TSwitchTimeline &timeline, qint64 endMs, qint64 untilMs);

// After each fault a normal stretch follows: ticks until the switch stays in line. A
// fault cut short by the next before the switch was back and the bound passed: Cut.
struct TRecovery
{
    TPhaseKind Fault = TPhaseKind::Normal;
    qint64 EndMs = 0;
    double Ticks = 0;
    bool OverBound = false;
};
struct TRecoveries
{
    std::vector<TRecovery> Counted;
    int Cut = 0;
};
TRecoveries Recoveries(const TBenchTracks &tracks, qint64 anchorMs, const TSwitchTimeline &timeline,
    const std::vector<TPhase> &ran);

// What the player said with --verbose: its anchor (-1: not said) and when the
// requests that failed went out (UTC ms).
struct TPlayerLog
{
    qint64 AnchorMs = -1;
    std::vector<qint64> FailedMs;
};
TPlayerLog ReadPlayerLog(const QString &text);
