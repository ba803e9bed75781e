// The course of the show: where the timeline's windows and the operator's steering
// (the mode, the holds) take it, and the switch-off of the played outlets that a
// window's end or a mode calls for. Says the line of each turn.
#pragma once

#include "player/service/LogSink.h"
#include "player/show/ShowSteering.h"
#include "player/show/ShowTimeline.h"
#include "player/show/WantedStates.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class TShowCourse
{
public:
    // timeline: the show's, which outlives the course; offOutside: --outside off;
    // timeText writes an instant for the lines.
    TShowCourse(const TShowTimeline &timeline, bool offOutside, TLogSink log, std::function<QString(qint64)> timeText);

    const TShowSteering &Steering() const { return FSteering; }
    TShowMode Mode() const { return FSteering.Mode(); }
    // Whether the show plays where the timeline stands.
    bool Playing() const;
    // Where the show stands for its outlets at nowUs (UTC microseconds).
    TShowMoment Moment(qint64 nowUs) const;
    // How long the switch may go without a request before it is asked for its
    // state: 10 s while playing, 60 s while the played outlets are kept off
    // outside the windows, never otherwise or while a switch-off is pending.
    qint64 QueryIdleUs() const;
    // The switch shows every wanted state: a pending switch-off is done.
    void SwitchedOff() { FOffSinceUs.reset(); }

    // The turns of the show. Each returns whether every outlet's state is to be
    // set again (the switch keeper forgets what it knows).
    // The timeline moved on to nowUs, with this change.
    bool FollowTimeline(const TTimelineChange &change, qint64 nowUs);
    // A mode command taken at nowUs.
    bool TakeMode(TShowMode mode, qint64 nowUs);
    // Outlet index (0 to 3) held in a state, or released (nothing) at nowUs;
    // played: whether a track plays it. Returns whether that outlet's state is to
    // be set again.
    bool HoldOutlet(int index, std::optional<bool> state, bool played, qint64 nowUs);

private:
    // Outside the schedule's windows with --outside off: every played outlet is
    // wanted off, and the switch is asked now and then.
    bool OffOutside() const;
    void Log(const QString &line) const;

    const TShowTimeline &FTimeline;
    bool FOffOutside = true;
    TLogSink FLog;
    std::function<QString(qint64)> FTimeText;
    TShowSteering FSteering;
    std::optional<qint64> FOffSinceUs; // the played outlets go off once, due since then
};
