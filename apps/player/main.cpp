// lumistep-player: plays a Lumistep.ini's tracks on its switch without a window.
// Exit status: 0 when the show ended (signal, --duration), 2 when the command line
// or the settings file cannot be played, 1 on any other error.
#include "common/BuildConfig.h"
#include "common/Errors.h"
#include "player/options/Credentials.h"
#include "player/options/PlayerOptions.h"
#include "player/options/PlayerSchedule.h"
#include "player/options/ShowCheck.h"
#include "player/options/ShowSettings.h"
#include "player/service/LineOutput.h"
#include "player/service/SignalPipe.h"
#include "player/show/ShowPlayer.h"
#include "player/remote/mqtt/ShowMqtt.h"
#include "player/remote/page/PageServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr int ExitUnplayable = 2;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumistep-player"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMISTEP_VERSION));
    // Output that nobody reads any more is no reason to stop the show.
    std::signal(SIGPIPE, SIG_IGN);
    // Under systemd, with priority prefixes the journal reads.
    const TLineOutput out(stdout);
    const TLineOutput err(stderr);
    const auto WriteError = [&err](const QString &message) {
        err.Write(TLogPriority::Error, QStringLiteral("lumistep-player: ") + message);
    };
    try {
        TSignalPipe signalPipe({SIGINT, SIGTERM, SIGHUP});

        const TParsedPlayerOptions parsed = ParsePlayerOptions(QCoreApplication::arguments());
        switch (parsed.Outcome) {
        case TParsedPlayerOptions::Help:
        case TParsedPlayerOptions::Version:
            out.Write(TLogPriority::Info, parsed.Text.trimmed());
            return 0;
        case TParsedPlayerOptions::Error:
            WriteError(parsed.Text);
            err.Write(TLogPriority::Error, QStringLiteral("Try 'lumistep-player --help'."));
            return ExitUnplayable;
        case TParsedPlayerOptions::Run:
            break;
        }

        TPlayerOptions options = parsed.Options;
        std::variant<TSchedule, QString> schedule = LoadSchedule(options);
        if (const QString *error = std::get_if<QString>(&schedule)) {
            WriteError(*error);
            return ExitUnplayable;
        }
        options.Schedule = std::get<TSchedule>(std::move(schedule));
        if (options.NextWindowsDays) {
            // For the operator's look ahead: by the clock as it is, without waiting.
            if (options.Schedule.Entries.empty()) {
                out.Write(TLogPriority::Info, QStringLiteral("no schedule: the show plays at all times"));
                return 0;
            }
            const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
            out.Write(TLogPriority::Info,
                      NextWindowsLines(options.Schedule, QTimeZone::systemTimeZone(), now, *options.NextWindowsDays).join(u'\n'));
            return 0;
        }

        // The check sees the secrets the show it checks for a reload sees.
        if (options.Check)
            ReadCredentialsAsTheMainProcess();
        TShowSettings show;
        std::optional<QByteArray> mqttPassword;
        std::optional<TPageOptions> pageOptions;
        try {
            show = ReadShowSettings(options.Folder);
            if (options.Mqtt)
                mqttPassword = ReadMqttPassword(*options.Mqtt);
            if (options.HttpAddress)
                pageOptions = PageOptionsOf(options);
        } catch (const ELumistepError &e) {
            WriteError(e.Message());
            return ExitUnplayable;
        }

        const TLogSink log = [&out](TLogPriority priority, const QString &line) { out.Write(priority, line); };
        TShowPlayer player(options, show, QTimeZone::systemTimeZone(), log);
        std::unique_ptr<TShowMqtt> mqtt;
        if (options.Mqtt) {
            try {
                mqtt = std::make_unique<TShowMqtt>(player, *options.Mqtt, mqttPassword, QTimeZone::systemTimeZone(),
                                                   QCoreApplication::applicationVersion(), log);
            } catch (const ELumistepError &e) {
                WriteError(e.Message());
                return ExitUnplayable;
            }
        }

        // Everything a start reads and sets up is done, and nothing has been sent:
        // --check stops here, before the page takes its port (which the show it
        // checks for a reload holds).
        if (options.Check) {
            out.Write(TLogPriority::Info, ShowCheckText(options, show, QTimeZone::systemTimeZone(),
                                                        QDateTime::currentMSecsSinceEpoch() * 1000));
            return 0;
        }
        std::unique_ptr<TPageServer> page;
        if (pageOptions) {
            page = std::make_unique<TPageServer>(player, *pageOptions, QTimeZone::systemTimeZone(), log);
            if (!page->Listen()) {
                WriteError(QStringLiteral("cannot serve the page on %1: %2").arg(pageOptions->Address.toString(), page->ListenError()));
                return 1;
            }
            log(TLogPriority::Info, QStringLiteral("the show's page is at %1").arg(page->Url()));
        }
        QObject::connect(&signalPipe, &TSignalPipe::SignalReceived, &player, [&player](int signalNumber) {
            if (signalNumber == SIGHUP)
                player.RequestReload();
            else
                player.Stop(signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
        });
        QObject::connect(&player, &TShowPlayer::Finished, &app, [](int exitCode) { QCoreApplication::exit(exitCode); },
                         Qt::QueuedConnection);
        player.Start();
        if (mqtt)
            mqtt->Start();
        const int status = QCoreApplication::exec();
        if (mqtt)
            mqtt->Close();
        return status;
    } catch (...) {
        WriteError(CurrentErrorMessage());
        return 1;
    }
}
