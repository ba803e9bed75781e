// The settings object over a file path: every read and write is one whole
// operation on the file, and a write replaces the file in one step.
#include "settings/IniFile.h"

#include "common/Errors.h"
#include "settings/IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

namespace {

// The file at path opened for reading: its descriptor, or -1 with errno set.
int OpenForReading(const QString &path)
{
#ifdef _WIN32
    // By its UTF-16 name, so that a folder named in any script opens, and in
    // binary mode: in text mode the C library folds CR LF and stops at Ctrl-Z.
    const QString name = QDir::toNativeSeparators(path);
    const int fd = ::_wopen(reinterpret_cast<const wchar_t *>(name.utf16()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // Windows refuses to open a folder as a file with "Permission denied".
    if (fd < 0 && errno == EACCES && QFileInfo(path).isDir())
        errno = EISDIR;
    return fd;
#else
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#endif
}

} // namespace

TIniFileText ReadIniFileText(const QString &path)
{
    // The system's own calls, for its reason: Qt's file classes tell neither a
    // missing file from one in a folder that cannot be entered, nor why an open
    // failed.
    TIniFileText result;
    const auto fail = [&result](int error) {
        result.Outcome = error == ENOENT ? TIniFileText::Missing : TIniFileText::Unreadable;
        result.Reason = QString::fromLocal8Bit(std::strerror(error));
        result.Text.clear();
        return result;
    };
    const int fd = OpenForReading(path);
    if (fd < 0)
        return fail(errno);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    char buffer[65536];
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            result.Text.append(buffer, qsizetype(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    return error ? fail(error) : result;
}

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName) {}

TIniFile::TIniFile(const QString &fileName, QByteArray text) : FFileName(fileName), FText(std::move(text)) {}

std::optional<QByteArray> TIniFile::ReadText() const
{
    if (FText)
        return FText;
    TIniFileText file = ReadIniFileText(FFileName);
    if (file.Outcome != TIniFileText::Read)
        return std::nullopt;
    return std::move(file.Text);
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<QByteArray> text = ReadText();
    const std::optional<QString> value = text ? FindIniValue(*text, section, key) : std::nullopt;
    return CutIniValue(value.value_or(defaultValue));
}

bool TIniFile::HasSection(const QString &section) const
{
    const std::optional<QByteArray> text = ReadText();
    return text && HasIniSection(*text, section);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const auto writeError = [this] { return ELumistepError(FFileName + QString::fromUtf8(" に書き込めません")); };

    // The other lines must survive the write, so a file that is there but cannot
    // be read is not written either.
    const QFileInfo info(FFileName);
    QByteArray text;
    if (info.exists() || info.isSymLink()) {
        QFile file(FFileName);
        if (info.isDir() || !file.open(QIODevice::ReadOnly))
            throw writeError();
        text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw writeError();
    }

    const QByteArray newText = SetIniValue(text, section, key, value);
    if (info.exists() && newText == text)
        return;

    // A temporary file beside the settings file, synced and renamed over it: a
    // crash or a full disk leaves the old file or the new one, never a part.
    // The existing file's permissions carry over. In a folder where this user may
    // not add files, the file itself is written in place.
    // Unbuffered, so that a full disk fails the write itself: the bytes a
    // buffered save file still holds at commit are written without their error
    // being looked at, and a short file would replace the whole one.
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw writeError();
    if (file.write(newText) != newText.size()) {
        file.cancelWriting();
        throw writeError();
    }
    if (!file.commit())
        throw writeError();
    if (FText)
        FText = newText;
}

void TIniFile::UpdateFile() {}
