// The keys of the settings file: reading the device keys and the tracks, the
// save at close with its read-only gates, and the path tests behind them.
#include "settings/Settings.h"

#include "common/BuildConfig.h"
#include "common/NumberRule.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

constexpr char DeviceSection[] = "9258";

QString FlagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString SettingsPath(const QString &currentDir)
{
    // Appended without looking: a root directory gives two separators in a row,
    // which the file functions accept.
    return QDir::toNativeSeparators(currentDir) + QDir::separator() + QLatin1String(SettingsFileName);
}

TDeviceSettings ReadDeviceSettings(const TIniFile &ini, QChar decimalSeparator)
{
    TDeviceSettings settings;
    settings.Address = ini.ReadString(DeviceSection, "Address", "192.168.1.10");
    settings.UserID = ini.ReadString(DeviceSection, "ID", "admin");
    settings.Password = ini.ReadString(DeviceSection, "Password", LUMISTEP_DEFAULT_PASSWORD);
    // Step durations are multiples of the quantum and a column width is divided
    // by it, so only a positive quantum is taken.
    const double unitTime = ReadNumberOr(ini.ReadString(DeviceSection, "UnitTime", ""), decimalSeparator,
                                         DefaultUnitTime);
    settings.UnitTime = std::isfinite(unitTime) && unitTime > 0 ? unitTime : DefaultUnitTime;
    return settings;
}

bool ReadFlag(const TIniFile &ini, const QString &section, const QString &key, bool defaultValue,
              QChar decimalSeparator)
{
    const QString text = ini.ReadString(section, key, FlagText(defaultValue));
    if (const std::optional<double> number = ReadNumber(text, decimalSeparator))
        return *number != 0;
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

QString TrackSection(int index)
{
    return QStringLiteral("Track") + QString::number(index + 1);
}

TTrackSettings ReadTrackSettings(const TIniFile &ini, int index, QChar decimalSeparator)
{
    const QString section = TrackSection(index);
    TTrackSettings track;
    track.Enable = ReadFlag(ini, section, "Enable", true, decimalSeparator);
    track.Invert = ReadFlag(ini, section, "Invert", false, decimalSeparator);
    track.Sequence = ini.ReadString(section, "Sequence", "");
    return track;
}

bool SaveSettings(TIniFile &ini, const QString &currentDir, const TSaveState &state)
{
    if (IsReadOnlyPath(currentDir))
        return false;
    if (IsExistingFile(ini.FileName()) && IsReadOnlyPath(ini.FileName()))
        return false;
    // The user's switch to keep the file as it is: anything but "0" keeps it.
    if (ini.ReadString("INIfile", "ReadOnly", "0") != u"0")
        return false;

    if (!state.AddressText.isEmpty())
        ini.WriteString(DeviceSection, "Address", state.AddressText);
    for (int i = 0; i < int(state.Tracks.size()); ++i) {
        const QString section = TrackSection(i);
        const TTrackSettings &track = state.Tracks[i];
        ini.WriteString(section, "Enable", FlagText(track.Enable));
        ini.WriteString(section, "Invert", FlagText(track.Invert));
        ini.WriteString(section, "Sequence", track.Sequence);
    }
    ini.UpdateFile();
    return true;
}

bool IsReadOnlyPath(const QString &path)
{
    // The write bits of the mode, not the caller's access: a file the user marked
    // read-only stays so for every account, the administrator's included. On
    // Windows Qt derives these bits from the read-only attribute.
    const QFileInfo info(path);
    if (!info.exists())
        return true;
#ifdef _WIN32
    // Windows keeps no one from adding files to a folder with the read-only
    // attribute; Explorer sets it on folders it shows with an icon of their own,
    // Documents among them.
    if (info.isDir())
        return false;
#endif
    return !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

bool IsExistingFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
