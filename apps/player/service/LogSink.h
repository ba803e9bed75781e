// How a part of the player says a line: its priority and the sink it goes to. The
// program hands every part one sink (main writes it to stdout, TLineOutput).
#pragma once

#include <QString>
#include <functional>

// How much a line matters: what goes on (Info), trouble the show rides out
// (Warning), and what ends it or was refused (Error).
enum class TLogPriority { Info, Warning, Error };

// Where a part of the player says a line (without a line end), and how much it
// matters.
using TLogSink = std::function<void(TLogPriority priority, const QString &line)>;
