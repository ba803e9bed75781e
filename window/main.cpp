// Lumistep: an illumination sequencer for a four-outlet network power switch.
#include "common/NumberRule.h"
#include "window/Form1.h"
#include "window/WindowFont.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumistep"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumistep"));
    SetDecimalSeparatorFromLocale(QLocale::system());
    InstallWindowFont();

    TForm1 form;
    form.show();
    return app.exec();
}
