// The status reply parser on any text: no crash, a state only for an outlet the
// reply mentions, and the <HTML> wrapping the switch puts around it changes nothing.
#include "device/PowerStatus.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool SameStatus(const TPowerStatus &a, const TPowerStatus &b)
{
    return a.Seen == b.Seen && a.States == b.States;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TPowerStatus status = ParsePowerStatus(text);
    for (int i = 0; i < 4; ++i)
        FUZZ_CHECK(status.Seen[i] || !status.States[i]);

    FUZZ_CHECK(SameStatus(ParsePowerStatus(QLatin1StringView("<HTML>") + text + QLatin1StringView("</html>")), status));
    ParsePowerStatus(Utf16Of(data, size));
    return 0;
}
