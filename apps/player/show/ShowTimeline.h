// Where the show stands in time: its anchor, or the schedule's window being played
// and the next one's start; the anchor while the mode is On; when to look again.
// The one place that knows whether the show has a schedule. No clock, no I/O.
#pragma once

#include "player/remote/ShowControl.h"
#include "calendar/ShowWindows.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtGlobal>
#include <optional>

// What became of the show's time since the timeline last stood.
struct TTimelineChange
{
    bool SendingStarts = false;         // without a schedule: the anchor's first sending time came
    std::optional<QString> WindowEnded; // the entries of the window that ended
    std::optional<QString> WindowBegan; // the entries of the window that began, from BeganUs
    qint64 BeganUs = 0;
};

class TShowTimeline
{
public:
    // An empty schedule: the show plays from its start, or with alignSeconds from
    // 1970 (see PlanShowStart). zone: the schedule's local time.
    TShowTimeline(const TSchedule &schedule, std::optional<int> alignSeconds, const QTimeZone &zone);

    const QTimeZone &Zone() const { return FZone; }
    bool HasSchedule() const { return !FSchedule.Entries.empty(); }
    // Whether positions count from a fixed instant (--align, a window's start), so
    // that a clock not yet set would put the show in the wrong place.
    bool CountsFromFixedInstant() const { return FAlignSeconds || HasSchedule(); }

    // The show starts at nowUs (UTC microseconds, as every instant here).
    void Start(qint64 nowUs);
    // The start line's words for the anchor: "anchor 2026-12-16T17:00:00.000 (start)".
    QString AnchorText() const;
    // The clock can be trusted from nowUs on, after the show waited for it: the
    // start is planned again; returns when sending begins, without a schedule.
    std::optional<qint64> ClockTrusted(qint64 nowUs);
    // The clock was set: the show stands at nowUs and looks at the schedule again.
    void ClockStepped(qint64 nowUs);
    // A schedule read again, in force from nowUs.
    void TakeSchedule(TSchedule schedule, qint64 nowUs);

    // The show's time moves on to nowUs: the windows that end and begin.
    TTimelineChange Advance(qint64 nowUs);

    // Whether the schedule says the show plays where it stands (in a window, or
    // past the anchor's first sending time); the steering has the last word.
    bool OnSchedule() const;
    // Outside the schedule's windows (never without a schedule).
    bool Outside() const { return HasSchedule() && !FWindow; }
    // Where the tracks' positions count from in this mode, while the show plays.
    qint64 AnchorUs(TShowMode mode) const;
    // The mode On was given: it plays from the anchor the show has, or from where
    // it stands outside the windows.
    void TakeOnAnchor();
    std::optional<qint64> WindowEndUs() const;
    // The next window's start, or the anchor's first sending time still ahead.
    std::optional<qint64> NextStartUs() const;

    // The next step change of a played track, from the wanted states.
    void NoteNextStepChange(qint64 us) { FNextStepChangeUs = us; }
    // When the show should look again after nowUs: a tick ahead at most, or the
    // next step change while playing, the first sending time, the schedule's next
    // change.
    qint64 NextLookUs(qint64 nowUs, bool playing) const;

    // The windows of the coming days, as --next-windows lists them; none without
    // a schedule.
    QStringList ComingWindowsLines(qint64 nowUs, int days) const;

private:
    TSchedule FSchedule;
    QTimeZone FZone;
    std::optional<int> FAlignSeconds;
    qint64 FAtUs = 0; // where the show stands
    // Without a schedule: where the positions count from, when sending begins,
    // and whether it has begun.
    qint64 FAnchorUs = 0;
    qint64 FSendFromUs = 0;
    bool FStarted = false;
    // With a schedule: the window being played, the entries it comes from, the
    // next window's start, and when to look at the schedule again.
    std::optional<TShowWindow> FWindow;
    QString FWindowText;
    std::optional<qint64> FNextStartUs;
    qint64 FCheckUs = 0;
    qint64 FOnAnchorUs = 0; // the anchor while the mode is On
    qint64 FNextStepChangeUs = 0;
};
