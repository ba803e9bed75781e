// The program's start-up before the main window.
#include "window/Startup.h"

#include "common/NumberRule.h"
#include "window/WindowFont.h"

#include <QApplication>
#include <QLocale>

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Lumistep"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumistep"));
    SetDecimalSeparatorFromLocale(QLocale::system());
    InstallWindowFont();
}
