// Reading and answering the window's command line.
#include "window/CommandLine.h"

#include "common/BuildConfig.h"

#include <QCommandLineParser>

#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// On Windows the window is a GUI program, which gets no console: its answer
// goes to the console of the prompt that started it, unless its output is
// redirected (a pipe, a file), which then keeps it.
void UseStartingConsole()
{
#ifdef _WIN32
    if (::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

} // namespace

TWindowCommandLine ReadWindowCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{"help", "h"});
    const QCommandLineOption version(QStringList{"version", "v"});
    parser.addOptions({help, version});

    TWindowCommandLine result;
    if (!parser.parse(arguments)) {
        result.Outcome = TWindowCommandLine::Error;
        result.Message = parser.errorText();
    } else if (parser.isSet(help)) {
        result.Outcome = TWindowCommandLine::Help;
    } else if (parser.isSet(version)) {
        result.Outcome = TWindowCommandLine::Version;
    } else if (!parser.positionalArguments().isEmpty()) {
        result.Outcome = TWindowCommandLine::Error;
        result.Message = "unexpected argument: " + parser.positionalArguments().first();
    }
    return result;
}

QString WindowUsage()
{
    return QStringLiteral(
        "Usage: lumistep [options]\n"
        "Illumination sequencer for a four-outlet network power switch (model 9258).\n"
        "\n"
        "Lumistep switches the lamps on the switch's outlets on and off in four cyclic\n"
        "tracks of timed steps, shaped with the mouse, and sends the changes to the\n"
        "switch over HTTP. It reads its settings from Lumistep.ini in the current\n"
        "directory and writes them back when the window closes.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this text\n"
        "  -v, --version  show the version\n");
}

QString WindowVersion()
{
    return QStringLiteral("lumistep " LUMISTEP_VERSION "\n");
}

int AnswerWindowCommandLine(const TWindowCommandLine &commandLine)
{
    if (commandLine.Outcome == TWindowCommandLine::Run)
        return -1;
    UseStartingConsole();
    switch (commandLine.Outcome) {
    case TWindowCommandLine::Run:
        return -1;
    case TWindowCommandLine::Help:
        std::fputs(WindowUsage().toLocal8Bit().constData(), stdout);
        return 0;
    case TWindowCommandLine::Version:
        std::fputs(WindowVersion().toLocal8Bit().constData(), stdout);
        return 0;
    case TWindowCommandLine::Error:
        break;
    }
    std::fprintf(stderr, "lumistep: %s\nTry 'lumistep --help'.\n", commandLine.Message.toLocal8Bit().constData());
    return 2;
}
