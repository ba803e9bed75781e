// Step arithmetic.
#include "sequencer/StepMath.h"

#include "common/NumberRule.h"
#include "common/Rounding.h"

#include <algorithm>

bool StepIsOn(int stepIndex, bool inverted)
{
    const bool even = stepIndex % 2 == 0;
    return even != inverted;
}

double QuantizeDuration(double x, double unitTime)
{
    const double q = x / unitTime;
    const double n = RoundHalfEven(q);
    double d = n * unitTime;
    d = std::min(d, MaxStepDuration);
    return std::max(unitTime, d);
}

QString DurationText(double seconds)
{
    return FormatFixed1(seconds, DecimalSeparator());
}

double WidthToDuration(int widthPx, int scalePx, double unitTime)
{
    return QuantizeDuration(double(widthPx) / double(scalePx), unitTime);
}

int32_t DurationToWidth(double seconds, int scalePx)
{
    return RoundHalfEvenToInt32(seconds * scalePx);
}
