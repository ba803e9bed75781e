// The user's regional settings as the window reads them, and the watch that tells
// the window when they change while it is open.
#pragma once

#include <QString>

// The decimal separator of the user's regional settings as they are now.
QString SystemDecimalPoint();

// Has a change of the user's regional settings reach every window as a
// QEvent::LocaleChange, the event Qt itself sends for it on Linux. On Windows,
// where Qt 6.4 sends none, it watches for WM_SETTINGCHANGE "intl". Call once,
// after the application object exists.
void WatchRegionalSettings();
