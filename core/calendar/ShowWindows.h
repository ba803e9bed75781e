// The show's windows: the schedule's entries turned into instants for each local
// day, with daylight saving, sunset and sunrise; the window in force at an
// instant, the next one, and the list an operator reads.
#pragma once

#include "calendar/ScheduleEntry.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtGlobal>
#include <optional>
#include <vector>

// One window of the show, from its start (the show's anchor) to its end, in
// microseconds since 1970 UTC; Start is before End. The windows of entries that
// start on the same day and overlap or touch are one window.
struct TShowWindow
{
    qint64 StartUs = 0;
    qint64 EndUs = 0;
    std::vector<int> Entries; // the schedule's entries it comes from, earliest start first

    bool operator==(const TShowWindow &) const = default;
};

// An entry that would start on the day but does not open: its dusk or dawn does
// not happen, or its end would not come after its start.
struct TMissedWindow
{
    int Entry = 0;
    QString Reason; // "no sunset that day"
};

struct TDayWindows
{
    std::vector<TShowWindow> Windows; // by start
    std::vector<TMissedWindow> Missed;
};

// The windows that start on a local date.
TDayWindows WindowsOfDay(const TSchedule &schedule, const QTimeZone &zone, const QDate &date);

// The window that holds the instant, if any. When windows of two days overlap,
// the earlier one plays to its end and the later one follows from there; no
// window is ever entered twice.
std::optional<TShowWindow> ShowWindowAt(const TSchedule &schedule, const QTimeZone &zone, qint64 utcUs);

// The first window that starts after the instant, looking up to four years ahead
// (a leap day's entry); nothing when no entry opens in that time.
std::optional<TShowWindow> NextShowWindow(const TSchedule &schedule, const QTimeZone &zone, qint64 utcUs);

// The entries a window comes from, as written: "Mon-Sat dusk-23:30 + Sat 22:00-01:00".
QString WindowEntriesText(const TSchedule &schedule, const TShowWindow &window);

// The windows in force at the instant or starting in the coming days (today
// counted as the first), a line each, with the entries that do not open on one
// of those days and why, after a heading line.
QStringList NextWindowsLines(const TSchedule &schedule, const QTimeZone &zone, qint64 utcUs, int days);
