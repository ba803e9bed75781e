// Step rule, quantizing, duration texts and the width scale.
#include "common/Errors.h"
#include "common/NumberRule.h"
#include "sequencer/StepMath.h"

#include <gtest/gtest.h>

namespace {

TEST(StepMath, StepRuleAlternatesAndInverts)
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(StepIsOn(i, false), i % 2 == 0) << i;
        EXPECT_EQ(StepIsOn(i, true), i % 2 == 1) << i;
    }
}

TEST(StepMath, QuantizeSnapsThenBoundsAboveThenBelow)
{
    const struct
    {
        double x, unit, d;
    } cases[] = {
        {0.2, 0.5, 0.5}, {0.75, 0.5, 1.0}, {1.25, 0.5, 1.0}, {1.3, 0.5, 1.5}, {1.75, 0.5, 2.0},
        {5000, 0.5, 3600}, {0.0, 0.5, 0.5}, {-3, 0.5, 0.5}, {0.3, 0.25, 0.25}, {0.4, 0.25, 0.5},
        {10, 5000, 5000}, // a quantum above 3600 s gives the quantum itself
        {1.0, 1e-300, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(QuantizeDuration(c.x, c.unit), c.d) << c.x << " / " << c.unit;
}

TEST(StepMath, DurationTextFollowsTheSeparator)
{
    SetDecimalSeparator('.');
    EXPECT_EQ(DurationText(0.25), "0.3");
    EXPECT_EQ(DurationText(3600), "3600.0");
    SetDecimalSeparator(',');
    EXPECT_EQ(DurationText(1.0), "1,0");
    SetDecimalSeparator('.');
}

TEST(StepMath, WidthsAndDurations)
{
    // A dragged width, the duration it gives and the width it is snapped to.
    const struct
    {
        int dragged;
        double d;
        int snapped;
    } cases[] = {{2, 0.5, 20}, {29, 0.5, 20}, {30, 1.0, 40}, {50, 1.0, 40}, {51, 1.5, 60},
                 {55, 1.5, 60}, {69, 1.5, 60}, {70, 2.0, 80}, {90, 2.0, 80}, {200000, 3600, 144000}};
    for (const auto &c : cases) {
        const double d = WidthToDuration(c.dragged, DefaultColWidth, 0.5);
        EXPECT_DOUBLE_EQ(d, c.d) << c.dragged;
        EXPECT_EQ(DurationToWidth(d, DefaultColWidth), c.snapped) << c.dragged;
    }
    EXPECT_EQ(DurationToWidth(0.1, 40), 4);
    EXPECT_EQ(DurationToWidth(53687091.0, 40), 2147483640);
    EXPECT_THROW(DurationToWidth(53687092.0, 40), ERangeError);
}

} // namespace
