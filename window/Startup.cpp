// The program's start-up before the main window.
#include "window/Startup.h"

#include "window/WindowFont.h"

#include <QApplication>

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Lumistep"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumistep"));
    InstallWindowFont();
}
