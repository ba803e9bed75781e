// Reading a schedule file from its path: one entry a line, as ParseScheduleFile
// reads them.
#pragma once

#include "calendar/ScheduleEntry.h"

#include <QString>
#include <variant>
#include <vector>

// The entries of the file at the path (with their line numbers), or what is
// wrong: "PATH: the system's reason" when it cannot be read, "PATH:LINE: ..."
// for an entry that cannot be.
std::variant<std::vector<TScheduleEntry>, QString> ReadScheduleFile(const QString &path);
