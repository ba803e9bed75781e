// lumistep-sim: the power switch emulator's entry point. Reads the command line,
// listens, says where, logs each request and shows the lamps unless headless.
#include "common/Errors.h"
#include "common/ProgramArguments.h"
#include "emulator/SimControl.h"
#include "emulator/SimOptions.h"
#include "emulator/SimWindow.h"
#include "emulator/SwitchServer.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

void Complain(const QString &message)
{
    std::fprintf(stderr, "lumistep-sim: %s\n", message.toLocal8Bit().constData());
}

// Whether a window can be shown: on Linux an X or Wayland display (or a platform
// named for Qt); Windows always has its desktop.
bool HasDisplay()
{
#ifdef _WIN32
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#endif
}

} // namespace

int main(int argc, char **argv)
{
    const TParsedOptions parsed = ParseSimOptions(ProgramArguments(argc, argv));
    if (parsed.Outcome == TParsedOptions::Help) {
        std::fputs(SimUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parsed.Outcome == TParsedOptions::Version) {
        std::fputs(SimVersion().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parsed.Outcome == TParsedOptions::Error) {
        Complain(parsed.Message);
        std::fputs("Try 'lumistep-sim --help'.\n", stderr);
        return 2;
    }
    TSimOptions options = parsed.Options;
    if (!options.IniPath.isEmpty()) {
        QString message;
        if (!TakeLoginFromIni(options, message)) {
            Complain(message);
            return 1;
        }
    }
    if (!options.Headless && !HasDisplay()) {
        Complain("no display for the window; set DISPLAY or run with --headless");
        return 1;
    }

    std::unique_ptr<QCoreApplication> app;
    if (options.Headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName("lumistep-sim");

    QFile logFile;
    if (!options.LogPath.isEmpty()) {
        logFile.setFileName(options.LogPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            Complain("cannot open the log file " + options.LogPath + ": " + logFile.errorString());
            return 1;
        }
    }

    TSwitchServer server(options);
    const auto writeLog = [&logFile](const QString &line) {
        const QByteArray bytes = (line + '\n').toUtf8();
        if (logFile.isOpen()) {
            logFile.write(bytes);
            logFile.flush();
        } else {
            std::fputs(bytes.constData(), stderr);
            std::fflush(stderr);
        }
    };
    QObject::connect(&server, &TSwitchServer::RequestLogged, &server, writeLog);
    if (!server.Listen()) {
        Complain("cannot listen on " + AddressText(options.Address, options.Port) + ": " + server.ListenError());
        return 1;
    }
    const QString address = AddressText(server.Address(), server.Port());
    if (!options.IniPath.isEmpty()) {
        // With the program's writer, so every other line of the file stays as it was.
        try {
            TIniFile(options.IniPath).WriteString(QStringLiteral("9258"), QStringLiteral("Address"), address);
        } catch (const ELumistepError &) {
            Complain("cannot write the address " + address + " into " + options.IniPath);
            return 1;
        }
    }
    std::printf("listening on %s\n", address.toLatin1().constData());
    std::fflush(stdout);

    TSimControl control(&server);
    if (options.Control) {
        QObject::connect(&control, &TSimControl::CommandLogged, &server, writeLog);
        QObject::connect(&control, &TSimControl::QuitRequested, app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
        if (!control.Listen(options.ControlAddress, options.ControlPort)) {
            Complain("cannot listen for control on " + AddressText(options.ControlAddress, options.ControlPort) + ": "
                + control.ListenError());
            return 1;
        }
        std::printf("control on %s\n", AddressText(control.Address(), control.Port()).toLatin1().constData());
        std::fflush(stdout);
    }

    std::unique_ptr<TSimWindow> window;
    if (!options.Headless) {
        window = std::make_unique<TSimWindow>(&server);
        window->show();
    }
    return app->exec();
}
