// Counting the player's requests, and summing up each hour of them.
#include "player/show/ShowCounts.h"

#include "player/service/ShowTexts.h"

#include <algorithm>

// Adds each request's report to two sets of figures, one for the whole run and one for the current
// hour. SummaryText reads the first; HourlySummary reads the second and clears it when an hour is
// over. The start of a trouble is kept apart from both, so that it outlasts the change of hour.
void TShowCounts::Add(const TSwitchReport &report)
{
    for (TFigures *figures : {&FTotal, &FHour}) {
        ++figures->Requests;
        switch (report.Outcome) {
        case TRequestOutcome::Done: ++figures->Done; break;
        case TRequestOutcome::Failed: ++figures->Failed; break;
        case TRequestOutcome::Dropped: ++figures->Dropped; break;
        case TRequestOutcome::Abandoned: ++figures->Abandoned; break;
        }
        // A report without a lateness leaves the maximum alone, and so does a negative one, as the
        // maximum starts at 0.
        if (report.LatenessUs)
            figures->MaxLatenessUs = std::max(figures->MaxLatenessUs, *report.LatenessUs);
    }
    if (report.TroubleBegan)
        FTroubleSinceUs = report.StartUs;
    // An end without a noted beginning is ignored. A trouble counts whole in the hour in which it
    // ends: begun at 10 s and ended by a request started at 17.2 s, it lasted 7.2 s.
    if (report.TroubleEnded && FTroubleSinceUs) {
        // A trouble lasts until the first request that the switch answers soundly.
        FHour.LongestTroubleUs = std::max(FHour.LongestTroubleUs, report.StartUs - *FTroubleSinceUs);
        FTroubleSinceUs.reset();
    }
}

QString TShowCounts::SummaryText() const
{
    return QStringLiteral("summary: requests %1, done %2, failed %3, dropped %4, abandoned %5, largest lateness %6")
        .arg(QString::number(FTotal.Requests), QString::number(FTotal.Done), QString::number(FTotal.Failed),
             QString::number(FTotal.Dropped), QString::number(FTotal.Abandoned), MsText(FTotal.MaxLatenessUs));
}

std::optional<QString> TShowCounts::HourlySummary(qint64 monoUs, qint64 nowUs)
{
    if (!FHourStartMonoUs)
        FHourStartMonoUs = monoUs;
    // The start then moves on by whole hours, so a late call does not shift later lines. A call
    // after 2.5 hours gives one line for all that time and moves the start by 2 hours; the next is
    // due half an hour later.
    if (monoUs - *FHourStartMonoUs < SummaryPeriodUs)
        return std::nullopt;
    // A trouble still going on counts as long as it has lasted so far.
    const qint64 longestTroubleUs = std::max(FHour.LongestTroubleUs, FTroubleSinceUs ? nowUs - *FTroubleSinceUs : qint64(0));
    const QString line = QStringLiteral("past hour: requests %1, failed %2, longest trouble %3, largest lateness %4")
                             .arg(QString::number(FHour.Requests), QString::number(FHour.Failed),
                                  MeasuredSecondsText(longestTroubleUs), MsText(FHour.MaxLatenessUs));
    *FHourStartMonoUs += SummaryPeriodUs * ((monoUs - *FHourStartMonoUs) / SummaryPeriodUs);
    // FTroubleSinceUs stays set: a trouble begun 10 minutes before this line gives 600.0 s here
    // and, if it still lasts, 4200.0 s an hour later.
    FHour = {};
    return line;
}
