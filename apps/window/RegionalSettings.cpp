// Regional settings: on Linux Qt's locale, read at start and on its LocaleChange;
// on Windows the system's own, read each time and watched for WM_SETTINGCHANGE.
#include "window/RegionalSettings.h"

#include <QLocale>

#ifdef _WIN32
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWidget>
#include <cwchar>
#include <iterator>
#include <windows.h>
#endif

#ifdef _WIN32

namespace {

// Windows tells every top-level window "intl" when the user changes the regional
// settings; the window hears it as Qt's own LocaleChange.
class TRegionalSettingsFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_SETTINGCHANGE || msg->lParam == 0
            || std::wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"intl") != 0)
            return false;
        // Each window once more for each of them that Windows tells: the
        // handling takes the separator again, which costs nothing twice.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            QEvent change(QEvent::LocaleChange);
            QCoreApplication::sendEvent(window, &change);
        }
        return false;
    }
};

} // namespace

QString SystemDecimalPoint()
{
    // Qt 6.4 keeps the separator it read at start; the system's answer is fresh.
    wchar_t text[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, int(std::size(text)));
    if (length <= 1)
        return QLocale::system().decimalPoint();
    return QString::fromWCharArray(text, length - 1);
}

void WatchRegionalSettings()
{
    static TRegionalSettingsFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

#else

QString SystemDecimalPoint()
{
    return QLocale::system().decimalPoint();
}

void WatchRegionalSettings() {}

#endif
