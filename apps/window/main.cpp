// Lumistep: an illumination sequencer for a four-outlet network power switch.
#include "common/ProgramArguments.h"
#include "window/CommandLine.h"
#include "window/Form1.h"
#include "window/Startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // --help and --version are answered before the application object exists, so
    // they work on a machine without a display (the manual pages are made that way).
    const TWindowCommandLine early = ReadWindowCommandLine(ProgramArguments(argc, argv));
    if (early.Outcome == TWindowCommandLine::Help || early.Outcome == TWindowCommandLine::Version)
        return AnswerWindowCommandLine(early);

    QApplication app(argc, argv);
    // Qt's own options (-platform, -style, ...) are gone from the arguments now;
    // what is left unknown is a mistake.
    if (early.Outcome == TWindowCommandLine::Error) {
        const int status = AnswerWindowCommandLine(ReadWindowCommandLine(QApplication::arguments()));
        if (status >= 0)
            return status;
    }
    SetUpApplication();

    TForm1 form;
    form.show();
    return app.exec();
}
