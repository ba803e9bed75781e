// The show's place in time, by its anchor or by its schedule's windows.
#include "player/show/ShowTimeline.h"

#include "player/service/ShowClock.h"
#include "player/service/ShowTexts.h"

#include <algorithm>

namespace {

// A schedule with no window in the four years ahead (a season of polar day at
// dusk) is looked at again after an hour; a reload or a clock step look at once.
constexpr qint64 NoWindowRecheckUs = 3600LL * 1000000;

} // namespace

TShowTimeline::TShowTimeline(const TSchedule &schedule, std::optional<int> alignSeconds, const QTimeZone &zone)
    : FSchedule(schedule), FZone(zone), FAlignSeconds(alignSeconds)
{
}

void TShowTimeline::Start(qint64 nowUs)
{
    FAtUs = nowUs;
    if (HasSchedule()) {
        FCheckUs = nowUs; // the first look finds where the show stands
        return;
    }
    const TShowStart start = PlanShowStart(nowUs, FAlignSeconds);
    FAnchorUs = start.AnchorUs;
    FSendFromUs = start.SendFromUs;
}

QString TShowTimeline::AnchorText() const
{
    if (HasSchedule())
        return QStringLiteral("anchor the start of each window (local time %1)").arg(QString::fromUtf8(FZone.id()));
    if (FAlignSeconds) {
        return QStringLiteral("anchor 1970-01-01T00:00:00Z (the same for every player with --align), sending from %1 "
                              "(next multiple of %2 s)")
            .arg(LocalTimeText(FSendFromUs, FZone), QString::number(*FAlignSeconds));
    }
    return QStringLiteral("anchor %1 (start)").arg(LocalTimeText(FAnchorUs, FZone));
}

std::optional<qint64> TShowTimeline::ClockTrusted(qint64 nowUs)
{
    FCheckUs = nowUs;
    if (HasSchedule())
        return std::nullopt;
    // What the start planned came from a clock that was not to be trusted.
    const TShowStart start = PlanShowStart(nowUs, FAlignSeconds);
    FAnchorUs = start.AnchorUs;
    FSendFromUs = start.SendFromUs;
    FStarted = false;
    return FSendFromUs;
}

void TShowTimeline::ClockStepped(qint64 nowUs)
{
    FAtUs = nowUs;
    FCheckUs = nowUs;
}

void TShowTimeline::TakeSchedule(TSchedule schedule, qint64 nowUs)
{
    FSchedule = std::move(schedule);
    FCheckUs = nowUs;
}

TTimelineChange TShowTimeline::Advance(qint64 nowUs)
{
    FAtUs = nowUs;
    TTimelineChange change;
    if (!HasSchedule()) {
        if (!FStarted && nowUs >= FSendFromUs) {
            FStarted = true;
            change.SendingStarts = true;
        }
        return change;
    }
    if (nowUs < FCheckUs)
        return change;
    const std::optional<TShowWindow> window = ShowWindowAt(FSchedule, FZone, nowUs);
    // A window read again with the same start is the same window (its end may have moved).
    const bool sameWindow = FWindow && window && window->StartUs == FWindow->StartUs;
    if (FWindow && !sameWindow) {
        change.WindowEnded = FWindowText;
        FWindow.reset();
    }
    if (window) {
        FWindow = window;
        FWindowText = WindowEntriesText(FSchedule, *window); // a schedule read again may add to it
        if (!sameWindow) {
            change.WindowBegan = FWindowText;
            change.BeganUs = window->StartUs;
        }
    }
    FNextStartUs.reset();
    if (const std::optional<TShowWindow> next = NextShowWindow(FSchedule, FZone, nowUs))
        FNextStartUs = next->StartUs;
    FCheckUs = FWindow ? FWindow->EndUs : FNextStartUs.value_or(nowUs + NoWindowRecheckUs);
    return change;
}

bool TShowTimeline::OnSchedule() const
{
    if (HasSchedule())
        return FWindow.has_value();
    return FStarted || FAtUs >= FSendFromUs;
}

qint64 TShowTimeline::AnchorUs(TShowMode mode) const
{
    if (mode == TShowMode::On)
        return FOnAnchorUs;
    if (HasSchedule())
        return FWindow ? FWindow->StartUs : FAtUs;
    return FAnchorUs;
}

void TShowTimeline::TakeOnAnchor()
{
    FOnAnchorUs = !HasSchedule() ? FAnchorUs : FWindow ? FWindow->StartUs : FAtUs;
}

std::optional<qint64> TShowTimeline::WindowEndUs() const
{
    return FWindow ? std::optional<qint64>(FWindow->EndUs) : std::nullopt;
}

std::optional<qint64> TShowTimeline::NextStartUs() const
{
    if (HasSchedule())
        return FNextStartUs;
    return FStarted ? std::nullopt : std::optional<qint64>(FSendFromUs);
}

qint64 TShowTimeline::NextLookUs(qint64 nowUs, bool playing) const
{
    qint64 target = nowUs + TickUs;
    if (playing)
        target = std::min(target, FNextStepChangeUs);
    else if (!HasSchedule())
        target = std::min(target, FSendFromUs);
    if (HasSchedule())
        target = std::min(target, FCheckUs);
    return target;
}

QStringList TShowTimeline::ComingWindowsLines(qint64 nowUs, int days) const
{
    if (!HasSchedule())
        return {};
    return NextWindowsLines(FSchedule, FZone, nowUs, days);
}
