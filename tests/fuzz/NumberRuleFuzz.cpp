// The number rule on any text and either separator: no crash, a number read is
// finite, and blanks, the sign and the choice of separator do what the rule says.
#include "common/NumberRule.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

namespace {

bool SameNumber(const std::optional<double> &a, const std::optional<double> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return std::memcmp(&*a, &*b, sizeof(double)) == 0; // the sign of a zero counts too
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the separator: a comma or a full stop.
    const QChar separator = data[0] & 1 ? u',' : u'.';
    const QChar other = separator == u',' ? u'.' : u',';
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const std::optional<double> value = ReadNumber(text, separator);
    if (value)
        FUZZ_CHECK(std::isfinite(*value));
    FUZZ_CHECK(ReadNumberOr(text, separator, 7.0) == value.value_or(7.0));

    // Spaces around a number change nothing.
    FUZZ_CHECK(SameNumber(ReadNumber(QLatin1StringView("  ") + text + QLatin1StringView(" "), separator), value));

    // A minus in front of a number that starts with a digit negates it.
    if (!text.isEmpty() && text[0].isDigit() && text[0].unicode() < 128) {
        const std::optional<double> negative = ReadNumber(u'-' + text, separator);
        FUZZ_CHECK(value.has_value() == negative.has_value());
        if (value)
            FUZZ_CHECK(SameNumber(negative, -*value));
    }

    // The same text written with the other separator reads the same with it.
    if (!text.contains(other)) {
        QString swapped = text;
        swapped.replace(separator, other);
        FUZZ_CHECK(SameNumber(ReadNumber(swapped, other), value));
    }

    // Any finite double written in full reads back exactly.
    if (size >= 1 + sizeof(double)) {
        double number;
        std::memcpy(&number, data + 1, sizeof number);
        if (std::isfinite(number)) {
            QString written = QString::number(number, 'g', 17);
            written.replace(u'.', separator);
            FUZZ_CHECK(ReadNumber(written, separator) == number);
        }
    }
    return 0;
}
