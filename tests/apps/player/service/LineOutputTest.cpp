// The journal's priority prefixes: only where JOURNAL_STREAM names the output.
#include "player/service/LineOutput.h"

#include <gtest/gtest.h>

namespace {

// Runs one table through each of two functions: one decides whether a text names a given device
// and inode, the other turns a message into output lines.
TEST(JournalLine, JournalStreamNamesOneFileExactly)
{
    // Most rows are near misses: a number parser that skips blanks or stops at the first wrong
    // character would accept " 8:1234" or "8:1234:5".
    const struct
    {
        const char *journalStream;
        bool names;
    } cases[] = {
        {"8:1234", true},   {"8:1235", false}, {"9:1234", false}, {"", false},       {"8", false},
        {"8:1234:5", false}, {"8:12x", false},  {" 8:1234", false}, {":1234", false}, {"8:", false},
        {"-8:1234", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JournalStreamNames(QByteArray(c.journalStream), 8, 1234), c.names) << c.journalStream;
}

TEST(JournalLine, WarningsAndErrorsArePrefixedForTheJournalOnly)
{
    // The journal takes each line as an entry of its own, so "two\nlines" needs <3> twice. Info
    // goes without a prefix.
    const struct
    {
        TLogPriority priority;
        bool journal;
        const char *text;
        const char *out;
    } cases[] = {
        {TLogPriority::Info, true, "playing", "playing\n"},
        {TLogPriority::Warning, true, "switch not answering", "<4>switch not answering\n"},
        {TLogPriority::Error, true, "two\nlines", "<3>two\n<3>lines\n"},
        {TLogPriority::Warning, false, "switch not answering", "switch not answering\n"},
        {TLogPriority::Error, false, "two\nlines", "two\nlines\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OutputLines(c.priority, QString::fromUtf8(c.text), c.journal), QByteArray(c.out)) << c.text;
}

} // namespace
