// The soak's plan and arithmetic. What the show wants when comes from the player's own
// track plan, so the soak holds the switch to the same rule the player follows.
#include "bench/SoakFigures.h"

#include "sequencer/TrackPlan.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

TTrackPlans PlansOf(const TBenchTracks &tracks)
{
    TTrackPlans plans;
    for (int i = 0; i < OutletCount; ++i)
        plans[i] = MakeTrackPlan(true, false, tracks[i]);
    return plans;
}

// A change reaches the switch up to a tick and a request after its time (ms).
constexpr qint64 LagMs = static_cast<qint64>(TickMs) + 40;

} // namespace

TSwitchTimeline::TSwitchTimeline(const std::vector<TSwitchLogEntry> &requests, const std::vector<qint64> &startsMs)
{
    for (const TSwitchLogEntry &request : requests)
        FPoints.emplace_back(request.AtMs, request.After);
    for (const qint64 start : startsMs)
        FPoints.emplace_back(start, TOutletFlags{});
    std::stable_sort(FPoints.begin(), FPoints.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
}

bool TSwitchTimeline::State(int outlet, qint64 atMs) const
{
    const auto after = std::upper_bound(FPoints.begin(), FPoints.end(), atMs, [](qint64 t, const auto &p) { return t < p.first; });
    return after == FPoints.begin() ? false : std::prev(after)->second[outlet];
}

qint64 TSwitchTimeline::FirstAt(int outlet, bool state, qint64 fromMs, qint64 toMs) const
{
    if (State(outlet, fromMs) == state)
        return fromMs;
    auto it = std::upper_bound(FPoints.begin(), FPoints.end(), fromMs, [](qint64 t, const auto &p) { return t < p.first; });
    for (; it != FPoints.end() && it->first < toMs; ++it)
        if (it->second[outlet] == state)
            return it->first;
    return -1;
}

TPhaseKind PhaseAt(const std::vector<TPhase> &phases, qint64 atMs)
{
    const auto after = std::upper_bound(phases.begin(), phases.end(), atMs, [](qint64 t, const TPhase &p) { return t < p.StartMs; });
    if (after == phases.begin() || atMs >= std::prev(after)->EndMs)
        return TPhaseKind::Normal;
    return std::prev(after)->Kind;
}

bool NormalThroughout(const std::vector<TPhase> &phases, qint64 fromMs, qint64 toMs)
{
    return std::none_of(phases.begin(), phases.end(), [&](const TPhase &p) {
        return p.Kind != TPhaseKind::Normal && p.StartMs <= toMs && p.EndMs >= fromMs;
    });
}

std::vector<TStepChange> StepChanges(const TBenchTracks &tracks, qint64 anchorMs, qint64 fromMs, qint64 toMs,
    const TSwitchTimeline &timeline)
{
    std::vector<TStepChange> changes;
    const TTrackPlans plans = PlansOf(tracks);
    for (int outlet = 0; outlet < OutletCount; ++outlet) {
        // Every step boundary from the anchor on where the wanted state turns.
        std::vector<std::pair<qint64, bool>> turns;
        for (qint64 at = anchorMs; at < toMs;) {
            const TTrackState step = TrackStateAt(plans[outlet], (at - anchorMs) * 1000);
            at = anchorMs + step.StepEndUs / 1000;
            if (TrackStateAt(plans[outlet], (at - anchorMs) * 1000).Output != step.Output)
                turns.emplace_back(at, !step.Output);
        }
        for (size_t k = 0; k < turns.size(); ++k) {
            const auto [planned, wanted] = turns[k];
            if (planned < fromMs || planned >= toMs)
                continue;
            const qint64 until = k + 1 < turns.size() ? turns[k + 1].first : toMs;
            const qint64 reached = timeline.FirstAt(outlet, wanted, planned, until);
            changes.push_back({outlet, planned, (reached < 0 ? until : reached) - planned, reached < 0});
        }
    }
    return changes;
}

qint64 RecoveredAt(const TBenchTracks &tracks, qint64 anchorMs, const TSwitchTimeline &timeline, qint64 endMs, qint64 untilMs)
{
    const TTrackPlans plans = PlansOf(tracks);
    const auto inLine = [&](qint64 atMs) {
        for (int outlet = 0; outlet < OutletCount; ++outlet) {
            const bool held = timeline.State(outlet, atMs);
            if (held != TrackStateAt(plans[outlet], (atMs - anchorMs) * 1000).Output
                && held != TrackStateAt(plans[outlet], (atMs - LagMs - anchorMs) * 1000).Output)
                return false;
        }
        return true;
    };
    constexpr qint64 StepMs = 5;
    qint64 lastOut = -1;
    for (qint64 t = endMs; t < untilMs; t += StepMs)
        if (!inLine(t))
            lastOut = t;
    if (lastOut < 0)
        return endMs;
    return lastOut + StepMs >= untilMs ? -1 : lastOut + StepMs;
}

TRecoveries Recoveries(const TBenchTracks &tracks, qint64 anchorMs, const TSwitchTimeline &timeline,
    const std::vector<TPhase> &ran)
{
    TRecoveries recoveries;
    for (size_t i = 0; i + 1 < ran.size(); ++i) {
        if (ran[i].Kind == TPhaseKind::Normal || ran[i + 1].Kind != TPhaseKind::Normal)
            continue;
        const qint64 faultEnd = ran[i].EndMs, normalEnd = ran[i + 1].EndMs;
        const qint64 back = RecoveredAt(tracks, anchorMs, timeline, faultEnd, normalEnd);
        if (back < 0 && normalEnd - faultEnd <= RecoveryBoundMs) {
            ++recoveries.Cut;
            continue;
        }
        const double ticks = back < 0 ? std::floor(static_cast<double>(normalEnd - faultEnd) / TickMs)
                                      : std::ceil(static_cast<double>(back - faultEnd) / TickMs);
        recoveries.Counted.push_back({ran[i].Kind, faultEnd, ticks, back < 0 || back - faultEnd > RecoveryBoundMs});
    }
    return recoveries;
}

TPlayerLog ReadPlayerLog(const QString &text)
{
    // "playing <file> on <address>; <tracks>; anchor <ISO time> (...)" and
    // "<ISO time> <command or query>: <result>[ in N ms][, N ms late][; ...]": a result
    // but done, dropped or abandoned (the last two never went to the switch) is a failure.
    static const QRegularExpression anchorLine(QStringLiteral("^playing .*?; anchor (\\S+)"));
    static const QRegularExpression failedLine(QStringLiteral("^(\\S+) .*?: (?!done|dropped|abandoned)"));
    TPlayerLog log;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch anchor = anchorLine.match(line), failed = failedLine.match(line);
        const QDateTime at = QDateTime::fromString((anchor.hasMatch() ? anchor : failed).captured(1), Qt::ISODateWithMs);
        if (!at.isValid())
            continue;
        if (anchor.hasMatch() && log.AnchorMs < 0)
            log.AnchorMs = at.toMSecsSinceEpoch();
        else if (!anchor.hasMatch())
            log.FailedMs.push_back(at.toMSecsSinceEpoch());
    }
    return log;
}

TSoakPlan MakeSoakPlan(quint32 seed, qint64 runMs)
{
    std::mt19937_64 engine(seed);
    // From low to high, both included.
    const auto between = [&](qint64 low, qint64 high) {
        return low + static_cast<qint64>(engine() % static_cast<quint64>(high - low + 1));
    };
    TSoakPlan plan;
    for (auto &track : plan.Tracks)
        for (qint64 steps = between(2, 10); steps > 0; --steps)
            track.push_back(static_cast<double>(between(1, 5)) / 10);
    plan.EndMs = runMs;
    plan.BaselineMs = std::min<qint64>(60000, runMs / 4);
    plan.HalfMs = runMs / 2;

    // Short runs get shorter phases, so that every fault comes at least once.
    const double scale = std::clamp(static_cast<double>(runMs) / 120000.0, 0.4, 1.0);
    const auto length = [&](qint64 low, qint64 high) { return static_cast<qint64>(scale * static_cast<double>(between(low, high))); };
    std::vector<TPhaseKind> bag; // every fault once before any comes again
    const auto nextFault = [&] {
        if (bag.empty()) {
            for (int k = 1; k < PhaseKindCount; ++k) // every kind but normal
                bag.push_back(static_cast<TPhaseKind>(k));
            std::shuffle(bag.begin(), bag.end(), engine);
        }
        const TPhaseKind kind = bag.back();
        bag.pop_back();
        return kind;
    };
    std::vector<TPhase> &phases = plan.Phases;
    const auto append = [&](TPhaseKind kind, qint64 endMs) {
        if (!phases.empty() && phases.back().Kind == kind)
            phases.back().EndMs = endMs;
        else
            phases.push_back({kind, phases.empty() ? 0 : phases.back().EndMs, endMs});
    };

    append(TPhaseKind::Normal, std::min<qint64>(5000, plan.BaselineMs - SettleMs)); // normal at first, while the programs start
    for (const qint64 moment : {plan.BaselineMs, plan.HalfMs, plan.EndMs}) {
        const qint64 faultsEnd = moment - SettleMs;
        bool afterFault = false;
        while (phases.back().EndMs < faultsEnd - 1000) {
            const bool fault = !afterFault || between(1, 100) <= 35;
            const TPhaseKind kind = fault ? nextFault() : TPhaseKind::Normal;
            const qint64 ms = fault ? length(1500, 8000) : length(3000, 12000);
            append(kind, std::min(faultsEnd, phases.back().EndMs + ms));
            afterFault = fault;
        }
        append(TPhaseKind::Normal, moment);
    }
    plan.ExitKind = static_cast<TPhaseKind>(between(1, PhaseKindCount - 1));
    return plan;
}
