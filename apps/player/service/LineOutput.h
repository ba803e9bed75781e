// The player's lines as they go out: whole lines on stdout or stderr, and, when
// systemd connected that output to the journal, with the priority prefix the
// journal reads ("<4>" a warning, "<3>" an error).
#pragma once

#include "player/service/LogSink.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

// Whether journalStream (JOURNAL_STREAM's "DEVICE:INODE", both decimal) names the
// file with this device and inode number. Anything else in it names nothing.
bool JournalStreamNames(const QByteArray &journalStream, quint64 device, quint64 inode);

// The text as it goes out, each of its lines ended by a line feed. For the
// journal a warning's and an error's lines each start with their priority; an
// info line, and every line elsewhere, is left as it is.
QByteArray OutputLines(TLogPriority priority, const QString &text, bool journal);

// One of the process's outputs. Whether it is the journal is decided once, at
// construction: JOURNAL_STREAM names the file the stream is open on.
class TLineOutput
{
public:
    explicit TLineOutput(std::FILE *stream);

    bool Journal() const { return FJournal; }
    // Writes and flushes the text's lines; a failed write is ignored (output
    // that nobody reads any more is no reason to stop the show).
    void Write(TLogPriority priority, const QString &text) const;

private:
    std::FILE *FStream;
    bool FJournal = false;
};
