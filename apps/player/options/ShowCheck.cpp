// The text of --check.
#include "player/options/ShowCheck.h"

#include "calendar/ShowWindows.h"
#include "player/options/PlayerSchedule.h"
#include "player/service/ShowTexts.h"

#include <QStringList>

// Builds the text from options and settings that were already read, one list entry per line, and
// joins them with no line end after the last. The closing line is unconditional, because
// ReadShowSettings throws for a show that cannot be played and so leaves nothing to pass in here.
QString ShowCheckText(const TPlayerOptions &options, const TShowSettings &show, const QTimeZone &zone, qint64 nowUs)
{
    QStringList lines;
    lines.append(QStringLiteral("settings: ") + show.IniPath);
    // The address may carry a login, so it is stripped before it is shown; of the password only
    // the source is named.
    lines.append(QStringLiteral("switch: %1, password from %2")
                     .arg(AddressWithoutLogin(show.Address),
                          show.PasswordFromCredential ? QStringLiteral("the credential") : QStringLiteral("the settings file")));
    for (std::size_t i = 0; i < show.Tracks.size(); ++i)
        lines.append(TrackText(int(i), show.Tracks[i]));
    // Exactly one kind of anchor is told. Schedule entries go before AlignSeconds, since each
    // window brings its own start.
    if (!options.Schedule.Entries.empty()) {
        lines.append(QStringLiteral("anchor: the start of each window"));
        lines += NextWindowsLines(options.Schedule, zone, nowUs, NextWindowsSaidDays);
    } else if (options.AlignSeconds) {
        lines.append(QStringLiteral("anchor: 1970-01-01T00:00:00Z (the same for every player with --align), sending from the "
                                    "next multiple of %1 s")
                         .arg(*options.AlignSeconds));
    } else {
        lines.append(QStringLiteral("anchor: the start"));
    }
    if (options.Mqtt)
        lines.append(QStringLiteral("MQTT: the show is lumistep/%1 on %2").arg(options.Id, options.Mqtt->Url()));
    if (options.HttpAddress)
        lines.append(QStringLiteral("page: on %1 port %2").arg(options.HttpAddress->toString(), QString::number(options.HttpPort)));
    for (const QString &warning : show.Warnings)
        lines.append(QStringLiteral("warning: ") + warning);
    lines.append(QStringLiteral("the show can be played"));
    return lines.join(QLatin1Char('\n'));
}
