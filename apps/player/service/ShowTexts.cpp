// The player's words for lengths, instants and tracks.
#include "player/service/ShowTexts.h"

#include <QDateTime>
#include <QStringList>

// Turns microseconds and track plans into the short texts used in the player's lines. Each
// function builds its text from its arguments alone; StepText picks between two of the others by
// size, and TracksText joins what TrackText gives for each track.
QString MsText(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 1) + QStringLiteral(" ms");
}

QString SecondsText(qint64 us)
{
    // Up to 15 significant digits without trailing zeros: 7200000000 gives "7200 s" and 250000
    // gives "0.25 s".
    return QString::number(double(us) / 1e6, 'g', 15) + QStringLiteral(" s");
}

QString MeasuredSecondsText(qint64 us)
{
    return QString::number(double(us) / 1e6, 'f', 1) + QStringLiteral(" s");
}

QString StepText(qint64 us)
{
    // Both limits are exclusive, so exactly -1000000 reads "-1.0 s", while 999999 is rounded to
    // "1000.0 ms".
    return us > -1000000 && us < 1000000 ? MsText(us) : MeasuredSecondsText(us);
}

QString LocalTimeText(qint64 utcUs, const QTimeZone &zone)
{
    // The division drops the microseconds below a whole millisecond; it does not round.
    return QDateTime::fromMSecsSinceEpoch(utcUs / 1000, zone).toString(Qt::ISODateWithMs);
}

QString TrackText(int index, const TTrackPlan &plan)
{
    const QString track = QStringLiteral("track %1 ").arg(index + 1);
    if (!plan.Enable)
        return track + QStringLiteral("not played");
    return track
        + QStringLiteral("%1 %2 in %3%4")
              .arg(QString::number(plan.StepCount()), plan.StepCount() == 1 ? QStringLiteral("step") : QStringLiteral("steps"),
                   SecondsText(plan.CycleUs()), plan.Invert ? QStringLiteral(" inverted") : QString());
}

QString TracksText(const TTrackPlans &tracks)
{
    QStringList texts;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        texts.append(TrackText(int(i), tracks[i]));
    return texts.join(QStringLiteral(", "));
}
