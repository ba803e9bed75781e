// The comma list on any text: no crash, a NUL ends the text, and a joined list
// splits back into its items.
#include "common/CommaList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Utf16Of(data, size);
    const QStringList split = SplitCommaList(text);

    // Whatever follows a NUL is not part of the list.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        FUZZ_CHECK(split == SplitCommaList(text.left(nul)));

    // The input read as items separated by NULs (an item cannot hold one: it
    // would end the text): joined and split again, they come back as they were.
    const QStringList items = text.split(QChar(u'\0'));
    FUZZ_CHECK(SplitCommaList(JoinCommaList(items)) == items);
    FUZZ_CHECK(SplitCommaList(JoinCommaList(split)) == split);
    return 0;
}
