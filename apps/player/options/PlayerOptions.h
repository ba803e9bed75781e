// The player's command line.
#pragma once

#include "common/CommandLineOutcome.h"
#include "player/remote/mqtt/MqttOptions.h"
#include "calendar/ScheduleEntry.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TPlayerOptions
{
    QString Folder = QStringLiteral(".");        // holds Lumistep.ini
    std::optional<int> AlignSeconds;              // --align N
    TSchedule Schedule;                           // --schedule (in the order given), --location
    QString ScheduleFile;                         // --schedule-file; empty: "schedule" in the folder, if there
    std::optional<int> NextWindowsDays;           // --next-windows DAYS: list them and exit
    int WaitClockSeconds = 0;                     // --wait-clock: at most this long for a synchronised clock
    std::optional<qint64> ClockSetAfterUs;        // an earlier clock is not set (UTC, microseconds since 1970)
    bool OffOutside = true;                       // --outside off (default) / keep
    bool OffAtStop = false;                       // --on-stop off / keep (default)
    std::optional<qint64> DurationUs;             // --duration SECONDS
    bool Verbose = false;
    bool Check = false;                           // --check: say what would be played, play nothing
    // --http ADDR:PORT: the show's page (off without it).
    std::optional<QHostAddress> HttpAddress;
    quint16 HttpPort = 0;
    QString HttpPasswordFile; // --http-password-file
    QString Id; // the show's name on remote interfaces (--mqtt-id, or the folder's)
    std::optional<TMqttOptions> Mqtt; // --mqtt: the show on a broker
};

struct TParsedPlayerOptions : TCommandLineOutcome
{
    TPlayerOptions Options;
    QString Text; // the help text, the version line, or what was wrong
};

// Reads the arguments (the first is the program's name). Never throws, never
// exits.
TParsedPlayerOptions ParsePlayerOptions(const QStringList &arguments);
