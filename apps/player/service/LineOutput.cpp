// Whole lines on the process's outputs, with the journal's priority prefixes when
// systemd's JOURNAL_STREAM says the output is the journal.
#include "player/service/LineOutput.h"

#include <QStringList>
#include <charconv>
#include <optional>
#include <sys/stat.h>

namespace {

// The whole text must be one decimal number that fits 64 bits: a sign, a space, a trailing
// character as in "12x", an overflow or an empty text gives nothing.
std::optional<quint64> DecimalNumber(QByteArrayView text)
{
    quint64 value = 0;
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.isEmpty() || error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

// The prefixes of <syslog.h>'s LOG_WARNING and LOG_ERR, as sd-daemon.h names them.
const char *PriorityPrefix(TLogPriority priority)
{
    switch (priority) {
    case TLogPriority::Warning:
        return "<4>";
    case TLogPriority::Error:
        return "<3>";
    case TLogPriority::Info:
        break;
    }
    return "";
}

} // namespace

bool JournalStreamNames(const QByteArray &journalStream, quint64 device, quint64 inode)
{
    const qsizetype colon = journalStream.indexOf(':');
    if (colon < 0)
        return false;
    // The split is at the first colon, so a second one falls into the inode's part and spoils it.
    // A part that is no number stays empty, and an empty optional equals no number, so the result
    // is false.
    const std::optional<quint64> streamDevice = DecimalNumber(QByteArrayView(journalStream).first(colon));
    const std::optional<quint64> streamInode = DecimalNumber(QByteArrayView(journalStream).sliced(colon + 1));
    return streamDevice == device && streamInode == inode;
}

QByteArray OutputLines(TLogPriority priority, const QString &text, bool journal)
{
    // The prefix goes on each line, not once per text: a warning "a\nb" becomes "<4>a\n<4>b\n". An
    // empty text still gives one empty line.
    const QByteArray prefix = journal ? QByteArray(PriorityPrefix(priority)) : QByteArray();
    QByteArray bytes;
    for (const QString &line : text.split(QLatin1Char('\n')))
        bytes += prefix + line.toUtf8() + '\n';
    return bytes;
}

TLineOutput::TLineOutput(std::FILE *stream) : FStream(stream)
{
    const QByteArray journalStream = qgetenv("JOURNAL_STREAM");
    struct stat status {};
    // The variable alone proves nothing, as it is inherited even when the output is redirected;
    // the open file's device and inode decide. If fstat fails, the output counts as not the
    // journal.
    if (!journalStream.isEmpty() && ::fstat(fileno(stream), &status) == 0)
        FJournal = JournalStreamNames(journalStream, quint64(status.st_dev), quint64(status.st_ino));
}

void TLineOutput::Write(TLogPriority priority, const QString &text) const
{
    const QByteArray bytes = OutputLines(priority, text, FJournal);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), FStream);
    // Without the flush, lines to a pipe or file would wait in stdio's buffer.
    std::fflush(FStream);
}
