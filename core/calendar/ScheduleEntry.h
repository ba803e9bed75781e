// One entry of a show's schedule, as written on the command line (--schedule) or
// on a line of the schedule file: [DAYS] [DATES] START-END.
//
//   DAYS   Mon ... Sun, lists and ranges: Mon-Fri, Sat,Sun, Fri-Mon (wraps)
//   DATES  a range of month and day, Dec01-Jan06 (may cross the new year), or Dec24
//   START, END  HH:MM, or dusk / dawn (sunset / sunrise) with an offset in
//          minutes: dusk+15, dawn-30
#pragma once

#include "calendar/SunTimes.h"

#include <QString>
#include <array>
#include <optional>
#include <variant>
#include <vector>

// A start or an end: a time of day, or sunset/sunrise moved by some minutes.
struct TScheduleTime
{
    enum TKind { Clock, Dusk, Dawn } Kind = Clock;
    int Minute = 0;        // Clock: minutes after local midnight, 0 to 1439
    int OffsetMinutes = 0; // Dusk, Dawn: minutes after (positive) or before the sun

    bool Sun() const { return Kind != Clock; }
    // The minute of day it stands for when the window's days are compared: the
    // time itself, or dusk as 18:00 and dawn as 06:00 with the offset.
    int NominalMinute() const;

    bool operator==(const TScheduleTime &) const = default;
};

// A month and day; Feb 29 is a date too (it comes in leap years only).
struct TMonthDay
{
    int Month = 1;
    int Day = 1;

    auto operator<=>(const TMonthDay &) const = default;
};

struct TScheduleEntry
{
    QString Text;                    // as written, blanks between its parts made single
    std::array<bool, 7> Days{};      // Monday first
    TMonthDay FirstDate{1, 1};       // the season, both ends included; crosses the
    TMonthDay LastDate{12, 31};      // new year when the last date is before the first
    TScheduleTime Start;
    TScheduleTime End;
    int Line = 0; // its line in the schedule file; 0: from the command line

    // Whether the window starts on the day before the one it ends on: read from
    // the entry as written (an END before its START), dusk counting as 18:00 and
    // dawn as 06:00, so that dusk-23:30 ends the same evening and dusk-02:00 or
    // dusk-dawn the next morning.
    bool CrossesMidnight() const { return End.NominalMinute() < Start.NominalMinute(); }
    bool UsesSun() const { return Start.Sun() || End.Sun(); }
    // Whether a window may start on the date (its weekday and the season).
    bool OpensOn(const QDate &date) const;
};

// The entry, or what is wrong with it (a sentence that quotes the entry).
std::variant<TScheduleEntry, QString> ParseScheduleEntry(const QString &text);

// "LAT,LON" in degrees (north and east positive), or nothing when the text is not
// such a place.
std::optional<TGeoLocation> ParseGeoLocation(const QString &text);

// The entries in force: those of the command line and of the file, and the place
// whose sunset and sunrise dusk and dawn mean.
struct TSchedule
{
    std::vector<TScheduleEntry> Entries;
    std::optional<TGeoLocation> Location;
};

// A schedule file's text: one entry a line, # starts a comment, blank lines are
// skipped. The entries (with their line numbers), or what is wrong as
// "PATH:LINE: ...".
std::variant<std::vector<TScheduleEntry>, QString> ParseScheduleFile(const QString &text, const QString &path);

// Why the schedule cannot be played (dusk or dawn without a place), or nothing.
std::optional<QString> ScheduleProblem(const TSchedule &schedule);
