// The program's start-up before the main window.
#include "window/Startup.h"

#include "common/BuildConfig.h"
#include "window/RegionalSettings.h"
#include "window/WindowFont.h"

#include <QApplication>

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Lumistep"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumistep"));
    // Lets the desktop find the menu entry, and with it the icon, for the window.
    QApplication::setDesktopFileName(QStringLiteral(LUMISTEP_APP_ID));
    InstallWindowFont();
    WatchRegionalSettings();
}
