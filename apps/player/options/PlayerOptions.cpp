// Parsing the player's options with QCommandLineParser, every value checked.
#include "player/options/PlayerOptions.h"

#include "common/BuildConfig.h"
#include "common/UnsignedNumber.h"
#include "device/ListenAddress.h"
#include "player/remote/ShowId.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>
#include <cmath>

namespace {

constexpr int MaxAlignSeconds = 86400;
constexpr int MaxNextWindowsDays = 3660;
constexpr int MaxWaitClockSeconds = 86400;
// Longer shows than this (about 31 years) are not told apart from endless ones.
constexpr double MaxDurationSeconds = 1e9;

// A whole number from min to max, or nothing.
std::optional<int> WholeNumberIn(const QString &value, int min, int max)
{
    qint64 number = 0;
    if (!ReadUnsignedNumber(value.toLatin1(), 10, max, number) || number < min)
        return std::nullopt;
    return int(number);
}

std::optional<bool> OffOrKeep(const QString &value)
{
    if (value == u"off")
        return true;
    if (value == u"keep")
        return false;
    return std::nullopt;
}

} // namespace

TParsedPlayerOptions ParsePlayerOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the four tracks of a Lumistep.ini on its power switch, without a window, until stopped.\n"
        "SIGINT or SIGTERM end the show; SIGHUP reads the settings file again and plays on in step."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("The folder that holds Lumistep.ini (default: the current folder)."),
                                 QStringLiteral("folder"));
    const QCommandLineOption align(QStringLiteral("align"),
                                   QStringLiteral("Count the steps from 1970-01-01 00:00 UTC, so that players on several "
                                                  "machines play in step however they were (re)started, and begin sending at "
                                                  "the next instant of UTC that is a whole multiple of N seconds (1 to 86400)."),
                                   QStringLiteral("N"));
    const QCommandLineOption schedule(
        QStringLiteral("schedule"),
        QStringLiteral("Play only inside the windows of this entry, each time from the window's start; may be given "
                       "several times. An entry is [DAYS] [DATES] START-END: DAYS are weekdays Mon ... Sun, lists and "
                       "ranges (Mon-Fri, Sat,Sun, Fri-Mon), default every day; DATES a season Dec01-Jan06 (may cross the "
                       "new year) or a day Dec24, default all year; START and END are HH:MM, or dusk or dawn (sunset, "
                       "sunrise) with an offset in minutes (dusk+15, dawn-30). An END before its START (dusk as 18:00, "
                       "dawn as 06:00) ends the next day; a window belongs to the day it starts on. Overlapping or touching "
                       "windows of a day play as one, from the earliest start."),
        QStringLiteral("entry"));
    const QCommandLineOption scheduleFile(
        QStringLiteral("schedule-file"),
        QStringLiteral("Read schedule entries from this file, one a line (# comments, blank lines skipped), and again "
                       "on SIGHUP; default: the file \"schedule\" in the show's folder, if it is there."),
        QStringLiteral("file"));
    const QCommandLineOption location(QStringLiteral("location"),
                                      QStringLiteral("Where the show is, for dusk and dawn: latitude and longitude in "
                                                     "degrees, north and east positive (52.52,13.40)."),
                                      QStringLiteral("LAT,LON"));
    const QCommandLineOption nextWindows(QStringLiteral("next-windows"),
                                         QStringLiteral("Print the schedule's windows of the coming DAYS days, and the "
                                                        "entries that do not open on one of them, then exit."),
                                         QStringLiteral("DAYS"));
    const QCommandLineOption waitClock(
        QStringLiteral("wait-clock"),
        QStringLiteral("While the system reports its clock unsynchronised, wait at most this long from the start "
                       "before playing by the clock it has (default 0: do not wait). With --align or a schedule, a "
                       "clock before this release's date is waited for in any case."),
        QStringLiteral("seconds"));
    const QCommandLineOption outside(QStringLiteral("outside"),
                                     QStringLiteral("Outside the windows: keep every played outlet off (off, the "
                                                    "default; the switch is asked every 60 s) or send nothing (keep)."),
                                     QStringLiteral("off|keep"));
    const QCommandLineOption onStop(QStringLiteral("on-stop"),
                                    QStringLiteral("When the show ends: leave the outlets as they are (keep, the "
                                                   "default) or switch every played outlet off (off)."),
                                    QStringLiteral("keep|off"));
    const QCommandLineOption duration(QStringLiteral("duration"),
                                      QStringLiteral("End the show after this many seconds."), QStringLiteral("seconds"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Write one line per request."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Read the settings file, the options and the schedule as a start would, "
                                                  "say what would be played, and exit: 0 when it can be played, 2 and the "
                                                  "reason when not. Nothing is sent."));
    const QCommandLineOption http(QStringLiteral("http"),
                                  QStringLiteral("Serve the show's page for a phone or a browser, and its API, on this "
                                                 "address (an IP address, [IPv6] or localhost; a port alone is on "
                                                 "127.0.0.1; port 0: any free one). Any address but loopback needs a "
                                                 "password."),
                                  QStringLiteral("ADDR:PORT"));
    const QCommandLineOption httpPassword(QStringLiteral("http-password-file"),
                                          QStringLiteral("The page's password, from this file (default: "
                                                         "$CREDENTIALS_DIRECTORY/http-password)."),
                                          QStringLiteral("file"));
    const QCommandLineOption mqtt(QStringLiteral("mqtt"),
                                  QStringLiteral("Publish the show's state on this MQTT broker and take commands from it "
                                                 "(mqtts:// for TLS). The password comes from --mqtt-password-file or "
                                                 "the credential mqtt-password, never from the command line."),
                                  QStringLiteral("mqtt[s]://[user@]host[:port]"));
    const QCommandLineOption mqttCa(QStringLiteral("mqtt-ca"),
                                    QStringLiteral("With mqtts://: trust the broker's certificate only from this CA "
                                                   "file (default: the system's CAs)."),
                                    QStringLiteral("file"));
    const QCommandLineOption mqttPassword(QStringLiteral("mqtt-password-file"),
                                          QStringLiteral("The broker's password, read from this file (a line end at "
                                                         "its end is not part of it)."),
                                          QStringLiteral("file"));
    const QCommandLineOption mqttId(QStringLiteral("mqtt-id"),
                                    QStringLiteral("The show's id in topics and in Home Assistant, unique on the broker "
                                                   "(default: the host name and the folder's name, \"shop-12_window\", "
                                                   "reduced to [a-z0-9_-])."),
                                    QStringLiteral("id"));
    const QCommandLineOption haPrefix(QStringLiteral("ha-prefix"),
                                      QStringLiteral("Home Assistant's discovery prefix (default: homeassistant)."),
                                      QStringLiteral("prefix"));
    const QCommandLineOption noHa(QStringLiteral("no-ha-discovery"),
                                  QStringLiteral("Do not announce the show to Home Assistant."));
    parser.addOptions({dir, align, schedule, scheduleFile, location, nextWindows, waitClock, outside, onStop, duration,
                       verbose, check, mqtt, mqttCa, mqttPassword, mqttId, haPrefix, noHa, http, httpPassword});

    TParsedPlayerOptions parsed;
    const auto fail = [&parsed](const QString &message) {
        parsed.Outcome = TParsedPlayerOptions::Error;
        parsed.Text = message;
        return parsed;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        parsed.Outcome = TParsedPlayerOptions::Help;
        parsed.Text = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.Outcome = TParsedPlayerOptions::Version;
        parsed.Text = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first());

    TPlayerOptions &options = parsed.Options;
    if (parser.isSet(dir)) {
        options.Folder = parser.value(dir);
        if (options.Folder.isEmpty())
            return fail(QStringLiteral("--dir needs a folder"));
    }
    if (parser.isSet(align)) {
        options.AlignSeconds = WholeNumberIn(parser.value(align), 1, MaxAlignSeconds);
        if (!options.AlignSeconds)
            return fail(QStringLiteral("--align takes whole seconds from 1 to 86400, not \"%1\"").arg(parser.value(align)));
    }
    for (const QString &text : parser.values(schedule)) {
        std::variant<TScheduleEntry, QString> entry = ParseScheduleEntry(text);
        if (const QString *error = std::get_if<QString>(&entry))
            return fail(QStringLiteral("--schedule: ") + *error);
        options.Schedule.Entries.push_back(std::get<TScheduleEntry>(std::move(entry)));
    }
    if (parser.isSet(location)) {
        options.Schedule.Location = ParseGeoLocation(parser.value(location));
        if (!options.Schedule.Location)
            return fail(QStringLiteral("--location takes LAT,LON in degrees (latitude -90 to 90, longitude -180 to 180), "
                                       "not \"%1\"").arg(parser.value(location)));
    }
    if (const std::optional<QString> problem = ScheduleProblem(options.Schedule))
        return fail(QStringLiteral("--schedule: ") + *problem);
    options.ScheduleFile = parser.value(scheduleFile);
    if (parser.isSet(scheduleFile) && options.ScheduleFile.isEmpty())
        return fail(QStringLiteral("--schedule-file needs a file"));
    if (parser.isSet(nextWindows)) {
        options.NextWindowsDays = WholeNumberIn(parser.value(nextWindows), 1, MaxNextWindowsDays);
        if (!options.NextWindowsDays)
            return fail(QStringLiteral("--next-windows takes a number of days from 1 to %1, not \"%2\"")
                            .arg(MaxNextWindowsDays).arg(parser.value(nextWindows)));
    }
    if (parser.isSet(waitClock)) {
        const std::optional<int> seconds = WholeNumberIn(parser.value(waitClock), 0, MaxWaitClockSeconds);
        if (!seconds)
            return fail(QStringLiteral("--wait-clock takes whole seconds from 0 to %1, not \"%2\"")
                            .arg(MaxWaitClockSeconds).arg(parser.value(waitClock)));
        options.WaitClockSeconds = *seconds;
    }
    options.ClockSetAfterUs = QDate::fromString(QStringLiteral(LUMISTEP_RELEASE_DATE), Qt::ISODate)
                                  .startOfDay(QTimeZone::utc())
                                  .toMSecsSinceEpoch() * 1000;
    if (options.AlignSeconds && !options.Schedule.Entries.empty())
        return fail(QStringLiteral("--align and --schedule cannot be used together: a window's start is its anchor"));
    if (parser.isSet(outside)) {
        const std::optional<bool> off = OffOrKeep(parser.value(outside));
        if (!off)
            return fail(QStringLiteral("--outside takes off or keep, not \"%1\"").arg(parser.value(outside)));
        options.OffOutside = *off;
    }
    if (parser.isSet(onStop)) {
        const std::optional<bool> off = OffOrKeep(parser.value(onStop));
        if (!off)
            return fail(QStringLiteral("--on-stop takes keep or off, not \"%1\"").arg(parser.value(onStop)));
        options.OffAtStop = *off;
    }
    if (parser.isSet(duration)) {
        bool ok = false;
        const double seconds = QLocale::c().toDouble(parser.value(duration), &ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > MaxDurationSeconds)
            return fail(QStringLiteral("--duration takes a positive number of seconds, not \"%1\"").arg(parser.value(duration)));
        options.DurationUs = qint64(std::llround(seconds * 1e6));
    }
    options.Verbose = parser.isSet(verbose);
    options.Check = parser.isSet(check);

    options.Id = parser.isSet(mqttId) ? parser.value(mqttId) : DefaultShowId(QSysInfo::machineHostName(), options.Folder);
    if (!IsValidShowId(options.Id))
        return fail(QStringLiteral("--mqtt-id takes 1 to 64 letters, digits, \"_\" or \"-\", not \"%1\"").arg(options.Id));
    if (parser.isSet(mqtt)) {
        std::variant<TMqttOptions, QString> url = ParseMqttUrl(parser.value(mqtt));
        if (const QString *error = std::get_if<QString>(&url))
            return fail(*error);
        TMqttOptions broker = std::get<TMqttOptions>(std::move(url));
        broker.CaFile = parser.value(mqttCa);
        if (parser.isSet(mqttCa) && !broker.Tls)
            return fail(QStringLiteral("--mqtt-ca needs an mqtts:// broker"));
        broker.PasswordFile = parser.value(mqttPassword);
        if (parser.isSet(mqttPassword) && broker.User.isEmpty())
            return fail(QStringLiteral("--mqtt-password-file needs a user in the URL: mqtt://USER@HOST"));
        if (parser.isSet(haPrefix)) {
            broker.HaPrefix = parser.value(haPrefix);
            if (broker.HaPrefix.isEmpty() || broker.HaPrefix.contains(QRegularExpression(QStringLiteral("[+#\\s]"))))
                return fail(QStringLiteral("--ha-prefix takes a topic without blanks, + or #, not \"%1\"").arg(broker.HaPrefix));
        }
        broker.HaDiscovery = !parser.isSet(noHa);
        options.Mqtt = broker;
    } else {
        for (const QCommandLineOption *option : {&mqttCa, &mqttPassword, &haPrefix, &noHa}) {
            if (parser.isSet(*option))
                return fail(QStringLiteral("--%1 needs --mqtt").arg(option->names().first()));
        }
    }
    if (parser.isSet(http)) {
        QHostAddress address;
        // A port alone is on loopback.
        const QString value = parser.value(http).contains(QLatin1Char(':')) ? parser.value(http)
                                                                             : QStringLiteral("127.0.0.1:") + parser.value(http);
        if (!ReadListen(value, address, options.HttpPort))
            return fail(QStringLiteral("--http takes ADDR:PORT with an IP address (or localhost) and a port 0 to 65535, "
                                       "not \"%1\"").arg(parser.value(http)));
        options.HttpAddress = address;
    }
    options.HttpPasswordFile = parser.value(httpPassword);
    if (parser.isSet(httpPassword) && options.HttpPasswordFile.isEmpty())
        return fail(QStringLiteral("--http-password-file needs a file"));
    return parsed;
}
