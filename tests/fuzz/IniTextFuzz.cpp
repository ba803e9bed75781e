// The settings file's reader and writer on any text: no crash; a value written
// reads back exactly; every other line stays byte for byte and every other key
// reads as before; the settings object writes the same bytes to the file.
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool HasBlankEnds(const QString &text)
{
    return !text.isEmpty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

// Names the program could write and find again: one line, no blanks around
// them, a section without "]", a key without "=" that starts no section or comment.
bool IsPlainSection(const QString &name)
{
    return !HasBlankEnds(name) && !name.contains(u']') && !name.contains(u'\n') && !name.contains(u'\r');
}

bool IsPlainKey(const QString &name)
{
    return !HasBlankEnds(name) && !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r')
        && !name.startsWith(u'[') && !name.startsWith(u';');
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether after is before with the bytes of one line replaced (inserted false)
// or with whole lines inserted (inserted true); the last line may have gained
// its line end.
bool OnlyOneLineChanged(const QByteArray &before, const QByteArray &after, bool inserted)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    if (inserted) {
        // The inserted bytes can stand anywhere from the start of the common
        // suffix to the end of the common prefix; one of those places must be
        // a line start, or the end of the text.
        for (qsizetype at = std::max<qsizetype>(0, before.size() - suffix); at <= prefix; ++at) {
            if (at == 0 || after[at - 1] == '\n' || at == before.size())
                return true;
        }
        return false;
    }
    suffix = std::min(suffix, shorter - prefix);
    const QByteArrayView oldPart = QByteArrayView(before).sliced(prefix, before.size() - prefix - suffix);
    const QByteArrayView newPart = QByteArrayView(after).sliced(prefix, after.size() - prefix - suffix);
    return !oldPart.contains('\n') && !newPart.contains('\n');
}

QString TakeText(FuzzedDataProvider &input, size_t maxLength)
{
    const std::string bytes = input.ConsumeRandomLengthString(maxLength);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

void CheckSettingsObject(const QByteArray &text, const QString &section, const QString &key, const QString &value,
                         const QByteArray &expected)
{
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Lumistep.ini"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    file.close();

    TIniFile ini(path);
    ini.WriteString(section, key, value);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    FUZZ_CHECK(file.readAll() == expected);
    file.close();
    const std::optional<QString> read = FindIniValue(expected, section, key);
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("-")) == CutIniValue(read.value_or(QStringLiteral("-"))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool throughFile = input.ConsumeIntegral<uint8_t>() % 64 == 0;
    const QString section = TakeText(input, 24);
    const QString key = TakeText(input, 24);
    const QString value = TakeText(input, 3000);
    const QString otherSection = TakeText(input, 24);
    const QString otherKey = TakeText(input, 24);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray text(rest.data(), qsizetype(rest.size()));

    const std::optional<QString> before = FindIniValue(text, section, key);
    const QByteArray after = SetIniValue(text, section, key, value);
    if (throughFile)
        CheckSettingsObject(text, section, key, value, after);
    if (!IsPlainSection(section) || !IsPlainKey(key))
        return 0;

    QString written = value;
    written.replace(u'\r', u' ').replace(u'\n', u' ');
    const std::optional<QString> readBack = FindIniValue(after, section, key);
    FUZZ_CHECK(readBack.has_value());
    if (!HasBlankEnds(written))
        FUZZ_CHECK(*readBack == written);
    FUZZ_CHECK(OnlyOneLineChanged(text, after, !before.has_value()));
    if (!SameName(section, otherSection) || !SameName(key, otherKey))
        FUZZ_CHECK(FindIniValue(after, otherSection, otherKey) == FindIniValue(text, otherSection, otherKey));
    return 0;
}
