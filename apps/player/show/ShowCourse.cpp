// The show's turns: windows that begin and end, modes, holds.
#include "player/show/ShowCourse.h"

#include "player/remote/ShowWords.h"

namespace {

// A switch that got no command for this long is asked for its state.
constexpr qint64 QueryIdleUs = 10000000;
// Outside the windows with --outside off, the switch is asked this often.
constexpr qint64 OutsideQueryIdleUs = 60000000;

} // namespace

TShowCourse::TShowCourse(const TShowTimeline &timeline, bool offOutside, TLogSink log, std::function<QString(qint64)> timeText)
    : FTimeline(timeline), FOffOutside(offOutside), FLog(std::move(log)), FTimeText(std::move(timeText))
{
}

bool TShowCourse::Playing() const
{
    return FSteering.Plays(FTimeline.OnSchedule());
}

bool TShowCourse::OffOutside() const
{
    return FOffOutside && FSteering.Mode() == TShowMode::Auto && FTimeline.Outside();
}

TShowMoment TShowCourse::Moment(qint64 nowUs) const
{
    TShowMoment moment;
    if (Playing())
        moment.AnchorUs = FTimeline.AnchorUs(FSteering.Mode());
    else if (FOffSinceUs || OffOutside())
        moment.OffSinceUs = FOffSinceUs.value_or(nowUs);
    return moment;
}

qint64 TShowCourse::QueryIdleUs() const
{
    if (FOffSinceUs)
        return 0;
    return Playing() ? ::QueryIdleUs : OffOutside() ? OutsideQueryIdleUs : 0;
}

bool TShowCourse::FollowTimeline(const TTimelineChange &change, qint64 nowUs)
{
    bool setAll = false;
    if (change.SendingStarts)
        FSteering.ReleaseHolds(); // the show's start is its only window's
    if (change.WindowEnded) {
        const QString &text = *change.WindowEnded;
        if (FSteering.Mode() != TShowMode::Auto) {
            Log(QStringLiteral("window %1 ends; mode %2 stays").arg(text, ShowModeWord(FSteering.Mode())));
        } else if (FOffOutside) {
            Log(QStringLiteral("window %1 ends; the played outlets go off").arg(text));
            FOffSinceUs = nowUs;
            setAll = true; // every played outlet is switched off, whatever it showed
        } else {
            Log(QStringLiteral("window %1 ends; the outlets stay as they are").arg(text));
        }
    }
    if (change.WindowBegan) {
        if (FSteering.Mode() != TShowMode::Off) {
            FOffSinceUs.reset();
            setAll = true; // the window starts as the window's sequence start does: every outlet is set
        }
        Log(QStringLiteral("window %1 begins; anchor %2%3")
                .arg(*change.WindowBegan, FTimeText(change.BeganUs),
                     FSteering.ReleaseHolds() ? QStringLiteral("; the held outlets follow their tracks again") : QString()));
    }
    return setAll;
}

bool TShowCourse::TakeMode(TShowMode mode, qint64 nowUs)
{
    const bool before = Playing();
    const bool released = FSteering.SetMode(mode);
    const bool after = Playing();
    Log(QStringLiteral("mode %1%2").arg(ShowModeWord(mode), released ? QStringLiteral("; the held outlets follow their tracks again") : QString()));
    if (!before && after) {
        FOffSinceUs.reset();
        return true; // the show starts: every outlet is set
    }
    if (!after && FOffOutside && (before || released)) {
        FOffSinceUs = nowUs;
        return true; // every played outlet is switched off, whatever it showed
    }
    return false;
}

bool TShowCourse::HoldOutlet(int index, std::optional<bool> state, bool played, qint64 nowUs)
{
    const QString outlet = QString::number(index + 1);
    const bool wasHeld = FSteering.Hold(index, state);
    if (state) {
        Log(QStringLiteral("outlet %1 held %2").arg(outlet, *state ? QStringLiteral("on") : QStringLiteral("off")));
        return false;
    }
    if (!wasHeld)
        return false;
    Log(QStringLiteral("outlet %1 follows its track again").arg(outlet));
    // Outside the show a released outlet goes off as the others did.
    if (Playing() || !FOffOutside || !played)
        return false;
    FOffSinceUs = nowUs;
    return true;
}

void TShowCourse::Log(const QString &line) const
{
    if (FLog)
        FLog(TLogPriority::Info, line);
}
