// The counts of the player's requests, one owner fed each request's report once:
// the totals that the summary at the end and systemd's status line read, and each
// hour's figures for the hourly line (requests, failed, the longest trouble, the
// largest lateness). A request counts as failed alike in all three.
#pragma once

#include "player/switch/SwitchReport.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// An hour in microseconds: how often the summary line comes.
inline constexpr qint64 SummaryPeriodUs = qint64(3600) * 1000000;

class TShowCounts
{
public:
    // One request, as the switch keeper reported it.
    void Add(const TSwitchReport &report);

    // Since the start.
    qint64 Requests() const { return FTotal.Requests; }
    qint64 Failed() const { return FTotal.Failed; }
    // "summary: requests 120, done 118, failed 2, dropped 0, abandoned 0, largest lateness 12.3 ms"
    QString SummaryText() const;

    // The summary of the hour that ended, once an hour, counted on a monotonic
    // clock (monoUs) from the first call; nothing at other calls. nowUs: the
    // show's time, for a trouble that still lasts. "past hour: requests 72000,
    // failed 3, longest trouble 7.2 s, largest lateness 12.3 ms"
    std::optional<QString> HourlySummary(qint64 monoUs, qint64 nowUs);

private:
    struct TFigures
    {
        qint64 Requests = 0;
        qint64 Done = 0;
        qint64 Failed = 0;
        qint64 Dropped = 0;
        qint64 Abandoned = 0;
        qint64 MaxLatenessUs = 0;
        qint64 LongestTroubleUs = 0; // of a trouble that ended
    };

    TFigures FTotal;
    TFigures FHour;
    std::optional<qint64> FHourStartMonoUs;
    std::optional<qint64> FTroubleSinceUs; // the switch has been in trouble since (show's time)
};
