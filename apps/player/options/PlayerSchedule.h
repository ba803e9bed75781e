// The schedule the player plays: the command line's entries and those of the
// schedule file beside the show, at the start and again on SIGHUP, and how far
// ahead the player lists its windows.
#pragma once

#include "player/options/PlayerOptions.h"

#include <QString>
#include <variant>

// How many days of windows the player lists at its start, after a reload and in
// --check: a week.
inline constexpr int NextWindowsSaidDays = 7;

// The file the options name: --schedule-file, or "schedule" in the show's folder
// when it is there; empty when there is none.
QString ScheduleFilePath(const TPlayerOptions &options);

// The schedule in force: the command line's entries of options.Schedule (those
// with no line), then the file's; or what is wrong, naming the file and line.
// A schedule file excludes --align: a window's start is the show's anchor.
std::variant<TSchedule, QString> LoadSchedule(const TPlayerOptions &options);

// The schedule read again for a show that has one (SIGHUP, a reload command): as
// LoadSchedule, and what is wrong also when no entry is left (no schedule file any
// more, or one that holds none), so that the show keeps the schedule it has.
std::variant<TSchedule, QString> ReloadSchedule(const TPlayerOptions &options);
