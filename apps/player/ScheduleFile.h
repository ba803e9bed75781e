// The schedule file beside the show: found, read and joined to the entries of
// the command line, at the start and again on SIGHUP.
#pragma once

#include "player/options/PlayerOptions.h"

#include <QString>
#include <variant>

// The file the options name: --schedule-file, or "schedule" in the show's folder
// when it is there; empty when there is none.
QString ScheduleFilePath(const TPlayerOptions &options);

// The schedule in force: the command line's entries of options.Schedule (those
// with no line), then the file's; or what is wrong, naming the file and line.
std::variant<TSchedule, QString> LoadSchedule(const TPlayerOptions &options);
