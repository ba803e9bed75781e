// Reading a show from its settings file, refusing what it cannot play.
#include "player/options/ShowSettings.h"

#include "common/CommaList.h"
#include "common/Errors.h"
#include "common/NumberRule.h"
#include "device/HttpRequest.h"
#include "player/options/SwitchCredential.h"
#include "sequencer/SequenceText.h"
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/Settings.h"

#include <QDir>
#include <cmath>

namespace {

// The steps of a track with no stored sequence: the window's grid starts with eight.
constexpr int DefaultStepCount = 8;
// Also printed by UnnamedTracksText, so the warning's numbers stay those that are played.
constexpr double DefaultStepSeconds = 1.0;

// Turns a stored sequence into durations, all or nothing: the first step that cannot be played
// throws, and no shorter list is returned. trackIndex counts from 0, the message from 1.
std::vector<double> PlayableDurations(const QString &iniPath, const QString &sequence, int trackIndex)
{
    const std::vector<std::optional<double>> items = ReadSequenceItems(sequence, EitherDecimalSeparator);
    if (items.empty())
        return std::vector<double>(DefaultStepCount, DefaultStepSeconds);
    std::vector<double> durations;
    durations.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<double> &seconds = items[i];
        // An item that could not be read has no value, so that is tested before the number is
        // looked at. The rest refuses infinities, NaN, zero and negative durations.
        if (!seconds || !std::isfinite(*seconds) || !(*seconds > 0)) {
            // The sequence is split again only to quote the user's own text. The index is checked
            // against this second list, which need not be as long as the first.
            const QStringList texts = SplitCommaList(sequence);
            const QString text = qsizetype(i) < texts.size() ? texts[qsizetype(i)] : QString();
            throw ELumistepError(QStringLiteral("%1: track %2, step %3: the duration \"%4\" is not a positive number of seconds")
                                     .arg(iniPath, QString::number(trackIndex + 1), QString::number(i + 1), text));
        }
        durations.push_back(*seconds);
    }
    return durations;
}

// A warning when the stored sequence is longer than a value the settings file
// gives (the window cuts it alike): the show plays what was read.
std::optional<QString> CutSequenceWarning(const QString &iniPath, const QByteArray &text, int trackIndex)
{
    // The value is looked up in the file's raw text, where it still has its full length to compare
    // with the limit.
    const std::optional<QString> stored = FindIniValue(text, TrackSection(trackIndex), QStringLiteral("Sequence"));
    if (!stored || stored->size() <= MaxIniValueLength)
        return std::nullopt;
    const QStringList read = SplitCommaList(CutIniValue(*stored));
    const QStringList whole = SplitCommaList(*stored);
    // Tells a cut inside a step from one between steps. If "1.5,2.25,3" were cut to "1.5,2.2", two
    // of three steps would be read, and 2.2 differs from 2.25, so the last was cut short. The size
    // test keeps the index inside the whole list.
    const bool lastCut = !read.isEmpty() && read.size() <= whole.size() && read.last() != whole[read.size() - 1];
    return QStringLiteral("%1: track %2: the sequence is longer than %3 characters and was cut: %4 of its %5 steps read%6")
        .arg(iniPath, QString::number(trackIndex + 1), QString::number(MaxIniValueLength), QString::number(read.size()),
             QString::number(whole.size()), lastCut ? QStringLiteral(", the last of them cut short") : QString());
}

} // namespace

// Takes the device settings, the tracks and the uncut sequences from one reading of the file, so
// they cannot come from two states of it. The show is built in a local value: an exception on the
// way leaves the caller with no half-filled show.
TShowSettings ReadShowSettings(const QString &folder)
{
    TShowSettings show;
    show.IniPath = SettingsPath(QDir(folder).absolutePath());
    const TIniFileText file = ReadIniFileText(show.IniPath);
    if (file.Outcome == TIniFileText::Missing)
        throw ELumistepError(QStringLiteral("%1: no such file").arg(show.IniPath));
    if (file.Outcome == TIniFileText::Unreadable)
        throw ELumistepError(QStringLiteral("%1: %2").arg(show.IniPath, file.Reason));
    const TIniFile ini(show.IniPath, file.Text);
    const TDeviceSettings device = ReadDeviceSettings(ini, EitherDecimalSeparator);
    show.Address = device.Address;
    show.UserID = device.UserID;
    show.Password = device.Password;
    // Must come after the device settings are copied: UseCredentialPassword replaces Password and
    // may rewrite Address, and copying later would bring the file's password back.
    if (const std::optional<QString> password = ReadCredentialPassword())
        UseCredentialPassword(show, *password);
    for (int i = 0; i < int(show.Tracks.size()); ++i) {
        // A missing section is only noted. The track is still read and planned like the others,
        // which is how it gets its defaults.
        if (!ini.HasSection(TrackSection(i)))
            show.UnnamedTracks.push_back(i);
        const TTrackSettings track = ReadTrackSettings(ini, i, EitherDecimalSeparator);
        if (const std::optional<QString> warning = CutSequenceWarning(show.IniPath, file.Text, i))
            show.Warnings.append(*warning);
        try {
            // An ERangeError raised while the plan is made is passed on as an ELumistepError, so
            // that it too names the file and the track.
            show.Tracks[std::size_t(i)]
                = MakeTrackPlan(track.Enable, track.Invert, PlayableDurations(show.IniPath, track.Sequence, i));
        } catch (const ERangeError &) {
            throw ELumistepError(QStringLiteral("%1: track %2: its steps are too long to play").arg(show.IniPath, QString::number(i + 1)));
        }
    }
    // A hand-written show that names fewer tracks still switches all four outlets.
    if (!show.UnnamedTracks.empty())
        show.Warnings.prepend(UnnamedTracksText(show));
    return show;
}

// Needs IniPath and UnnamedTracks filled in. Indexes 2 and 3 give "tracks 3, 4 play the defaults",
// index 3 alone "track 4 plays the defaults".
QString UnnamedTracksText(const TShowSettings &show)
{
    if (show.UnnamedTracks.empty())
        return {};
    QStringList sections;
    QStringList numbers;
    for (const int i : show.UnnamedTracks) {
        sections.append(QLatin1Char('[') + TrackSection(i) + QLatin1Char(']'));
        numbers.append(QString::number(i + 1));
    }
    // A default-constructed value supplies the two flags, so the text follows the defaults of
    // TTrackSettings instead of repeating them.
    const TTrackSettings defaults;
    return QStringLiteral("%1: no %2; %3 %4 the defaults: %5, %6, %7 steps of %8 s")
        .arg(show.IniPath, sections.join(QStringLiteral(", ")),
             (numbers.size() == 1 ? QStringLiteral("track ") : QStringLiteral("tracks ")) + numbers.join(QStringLiteral(", ")),
             numbers.size() == 1 ? QStringLiteral("plays") : QStringLiteral("play"),
             defaults.Enable ? QStringLiteral("enabled") : QStringLiteral("not enabled"),
             defaults.Invert ? QStringLiteral("inverted") : QStringLiteral("not inverted"),
             QString::number(DefaultStepCount), QString::number(DefaultStepSeconds, 'g', 15));
}

QString AddressWithoutLogin(const QString &address)
{
    const THttpTarget target = SplitHttpUrl(address);
    return target.Port.isEmpty() ? target.Host : target.Host + QLatin1Char(':') + target.Port;
}

void UseCredentialPassword(TShowSettings &show, const QString &password)
{
    show.Password = password;
    show.PasswordFromCredential = true;
    const THttpTarget target = SplitHttpUrl(show.Address);
    // Without a password in the address there is nothing to take out, and the address stays
    // exactly as the file wrote it.
    if (target.Password.isEmpty())
        return;
    // A password in the address would win over the configured one.
    const QString rest = show.Address.sliced(show.Address.indexOf(target.Address) + target.Address.size());
    // The address is put together again around its middle part: what stood before it, the user
    // name, host and port, then what followed. So "user:password@host:81" becomes "user@host:81".
    const QString scheme = show.Address.first(show.Address.indexOf(target.Address));
    // Without a user name the "@" goes as well, or the host would follow an empty login.
    const QString user = target.UserName.isEmpty() ? QString() : target.UserName + QLatin1Char('@');
    show.Address = scheme + user + AddressWithoutLogin(show.Address) + rest;
}
