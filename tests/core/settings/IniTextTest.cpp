// Reading and editing INI text: names in any case, blanks, line ends, comments,
// and lines that must come through an edit untouched.
#include "settings/IniText.h"
#include "tests/settings/NewFileText.h"

#include <gtest/gtest.h>

namespace {

TEST(IniText, FindsValues)
{
    const struct
    {
        const char *name;
        QByteArray text;
        QString section;
        QString key;
        std::optional<QString> value;
    } cases[] = {
        {"plain", "[9258]\nAddress=1.2.3.4\n", "9258", "Address", "1.2.3.4"},
        {"names in capitals", "[TRACK1]\nENABLE=0\n", "Track1", "Enable", "0"},
        {"names in small letters", "[track1]\nenable=0\n", "Track1", "Enable", "0"},
        {"blanks around everything", "  [ Track1 ] \t\n \tSequence  =  1, 2 \t\r\n", "Track1", "Sequence", "1, 2"},
        {"CR LF", "[a]\r\nk=v\r\n", "a", "k", "v"},
        {"no final line end", "[a]\nk=v", "a", "k", "v"},
        {"empty value", "[a]\nk=\n", "a", "k", ""},
        {"equals sign in value", "[a]\nk=x=y\n", "a", "k", "x=y"},
        {"quotes stay", "[a]\nk=\"1,0\",\"2,5\"\n", "a", "k", "\"1,0\",\"2,5\""},
        {"UTF-8 value", "[a]\nk=\xE6\x97\xA5\xE6\x9C\xAC\n", "a", "k", QString::fromUtf8("日本")},
        {"first of two keys", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        {"section given twice", "[a]\nx=1\n[b]\nk=1\n[A]\nk=2\n", "a", "k", "2"},
        {"byte order mark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
        {"bad UTF-8 elsewhere", "[a]\nn=\xFF\xFE\nk=v\n", "a", "k", "v"},
        {"no file text", "", "a", "k", std::nullopt},
        {"missing section", "[b]\nk=v\n", "a", "k", std::nullopt},
        {"missing key", "[a]\nx=v\n", "a", "k", std::nullopt},
        {"key of another section", "[a]\n[b]\nk=v\n", "a", "k", std::nullopt},
        {"key before any section", "k=v\n[a]\n", "a", "k", std::nullopt},
        {"commented out", "[a]\n;k=v\n", "a", "k", std::nullopt},
        {"line without equals sign", "[a]\nk\n", "a", "k", std::nullopt},
        // U+FEFF starting a name or value is a character like any other there.
        {"value starting with U+FEFF", "[a]\nk=\xEF\xBB\xBFv\n", "a", "k", QChar(0xFEFF) + QString("v")},
        {"section starting with U+FEFF", "[\xEF\xBB\xBF\xEF\xBB\xBF]\nk=v\n", QString(2, QChar(0xFEFF)), "k", "v"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindIniValue(c.text, c.section, c.key), c.value) << c.name;
    }
}

TEST(IniText, FindsSections)
{
    const struct
    {
        const char *name;
        QByteArray text;
        bool found;
    } cases[] = {
        {"with keys", "[Track2]\nEnable=0\n", true},
        {"without keys", "[Track1]\nSequence=1\n[Track2]\n", true},
        {"in other letters and blanks", "  [ tRACK2 ] \r\n", true},
        {"after a byte order mark", "\xEF\xBB\xBF[Track2]\n", true},
        {"no file text", "", false},
        {"another section", "[Track1]\nTrack2=1\n[Track21]\n", false},
        {"commented out", ";[Track2]\n", false},
        {"as a value", "[a]\nk=[Track2]\n", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HasIniSection(c.text, QStringLiteral("Track2")), c.found) << c.name;
    }
}

TEST(IniText, SetsValuesLeavingOtherLinesAlone)
{
    const struct
    {
        const char *name;
        QByteArray before;
        QString section;
        QString key;
        QString value;
        QByteArray after;
    } cases[] = {
        {"new text", "", "a", "k", "v", NewFileText("[a]\nk=v\n")},
        {"replaced where it stands", "; note\n[a]\nk = old  \nz=1\n", "a", "k", "new", "; note\n[a]\nk = new\nz=1\n"},
        {"replaced, CR LF kept", "[a]\r\nk=old\r\nz=1\r\n", "a", "k", "new", "[a]\r\nk=new\r\nz=1\r\n"},
        {"replaced, user's spelling kept", "[TRACK1]\nENABLE=1\n", "Track1", "Enable", "0", "[TRACK1]\nENABLE=0\n"},
        {"replaced with empty", "[a]\nk=v\n", "a", "k", "", "[a]\nk=\n"},
        {"replaced on last line without line end", "[a]\nk=v", "a", "k", "w", "[a]\nk=w"},
        {"key added after the section's last key", "[a]\nx=1\n; about b\n\n[b]\ny=2\n", "a", "k", "v",
         "[a]\nx=1\nk=v\n; about b\n\n[b]\ny=2\n"},
        {"key added to an empty section", "[a]\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n\n[b]\n"},
        {"key added after last line without line end", "[a]\nx=1", "a", "k", "v", "[a]\nx=1\nk=v\n"},
        {"section added after a blank line", "[a]\nx=1\n", "b", "k", "v", "[a]\nx=1\n\n[b]\nk=v\n"},
        {"section added, CR LF", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        {"section added, no line end before", "[a]\nx=1", "b", "k", "v", "[a]\nx=1\n\n[b]\nk=v\n"},
        {"section added, blank line there", "[a]\nx=1\n\n", "b", "k", "v", "[a]\nx=1\n\n[b]\nk=v\n"},
        {"commented key not touched", "[a]\n;k=1\n", "a", "k", "v", "[a]\nk=v\n;k=1\n"},
        {"bad UTF-8 line kept", "[a]\nn=\xFF\xFE\r\nk=1\r\n", "a", "k", "2", "[a]\nn=\xFF\xFE\r\nk=2\r\n"},
        {"quotes written as given", "[a]\n", "a", "k", "\"1,0\",\"2,5\"", "[a]\nk=\"1,0\",\"2,5\"\n"},
        {"UTF-8 value", "", "a", "k", QString::fromUtf8("日本"), NewFileText("[a]\nk=\xE6\x97\xA5\xE6\x9C\xAC\n")},
    };
    for (const auto &c : cases) {
        const QByteArray after = SetIniValue(c.before, c.section, c.key, c.value);
        EXPECT_EQ(after.toStdString(), c.after.toStdString()) << c.name;
        EXPECT_EQ(FindIniValue(after, c.section, c.key), c.value) << c.name;
    }
}

TEST(IniText, ValueWithLineBreaksStaysOnItsLine)
{
    const QByteArray after = SetIniValue("[a]\nk=1\n[b]\n", "a", "k", "10.0.0.1\r\n[INIfile]\nReadOnly=1\n");
    EXPECT_EQ(after.toStdString(), "[a]\nk=10.0.0.1  [INIfile] ReadOnly=1 \n[b]\n");
    EXPECT_EQ(FindIniValue(after, "INIfile", "ReadOnly"), std::nullopt);
}

TEST(IniText, CutsLongValues)
{
    EXPECT_EQ(CutIniValue(QString(2048, u'a')), QString(2047, u'a'));
    EXPECT_EQ(CutIniValue(QString(2047, u'a')), QString(2047, u'a'));
    // A character outside the basic plane that straddles the cut goes as a whole.
    const QString wide = QString(2046, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(CutIniValue(wide), QString(2046, u'a'));
}

} // namespace
