// Loading and saving sequence texts, setting the step count, and the widths
// drawn for durations that a drag could never give.
#include "TrackRows.h"

#include "common/Errors.h"
#include "sequencer/StepMath.h"

#include <cmath>
#include <limits>

namespace {

using TrackEditingTest = TTrackRows;

QStringList Repeated(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

TEST_F(TrackEditingTest, LoadAndSave)
{
    const struct
    {
        QString text;
        std::vector<double> durations;
        QStringList cells;
        QString saved;
    } cases[] = {
        {"", std::vector<double>(8, 1.0), Repeated("1.0", 8), Repeated("1.0", 8).join(',')},
        {"2,0.5", {2.0, 0.5}, {"2.0", "0.5"}, "2.0,0.5"},
        {"x,3", {1.0, 3.0}, {"1.0", "3.0"}, "1.0,3.0"},
        {"0.1", {0.1}, {"0.1"}, "0.1"},
        {"0.25", {0.25}, {"0.3"}, "0.3"},
        {" 1E2 , ,3.", {100.0, 1.0, 3.0}, {"100.0", "1.0", "3.0"}, "100.0,1.0,3.0"},
        {Repeated("2", 130).join(','), std::vector<double>(130, 2.0), Repeated("2.0", 130),
         Repeated("2.0", 130).join(',')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Load(0, "1,1,1,1,1,1,1,1");
        Load(0, c.text);
        EXPECT_EQ(Tracks[0].Grid->ColCount(), int(c.durations.size()));
        EXPECT_EQ(Tracks[0].Durations, c.durations);
        EXPECT_EQ(Row(*Tracks[0].Grid, 1), c.cells);
        EXPECT_EQ(SequenceToText(Tracks[0]), c.saved);
    }
    // More than 128 steps load; the editor shows its maximum.
    EXPECT_EQ(Tracks[0].StepsEdit->Value(), 128);
}

TEST_F(TrackEditingTest, CommaAsDecimalSeparator)
{
    SetDecimalSeparator(',');
    Load(0, "2.5,2");
    EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{1.0, 2.0}));
    Load(0, R"("2,5","0,5")");
    EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{2.5, 0.5}));
    EXPECT_EQ(Row(*Tracks[0].Grid, 1), (QStringList{"2,5", "0,5"}));
    EXPECT_EQ(SequenceToText(Tracks[0]), R"("2,5","0,5")");
}

TEST_F(TrackEditingTest, StepCount)
{
    const QString loaded = "0.5,1.5,2,2.5,3,3.5,4,4.5";
    const struct
    {
        const char *name;
        std::vector<int> counts;
        std::vector<double> durations;
    } cases[] = {
        {"8 to 10", {10}, {0.5, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 1, 1}},
        {"8 to 3 to 8", {3, 8}, {0.5, 1.5, 2, 1, 1, 1, 1, 1}},
        {"0 keeps the first step", {0}, {0.5}},
        {"0 then 2", {0, 2}, {0.5, 1}},
        {"typed over: 1 then 12", {1, 12}, {0.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"200 while typing", {200}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Load(0, loaded);
        TPowerTrack &track = Tracks[0];
        for (int n : c.counts)
            ApplyStepCount(track, n);
        const int n = track.Grid->ColCount();
        ASSERT_EQ(track.Durations.size(), std::size_t(n));
        if (!c.durations.empty())
            EXPECT_EQ(track.Durations, c.durations);
        else
            EXPECT_EQ(n, 200);
        for (int col = 0; col < n; ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(track.Grid->Cell(col, 1), DurationText(track.Durations[col]));
            EXPECT_EQ(track.Grid->ColWidth(col), DurationToWidth(track.Durations[col], 40));
            EXPECT_EQ(track.Grid->Cell(col, 0), col % 2 == 0 ? "1" : "0");
        }
    }
}

TEST_F(TrackEditingTest, RefusedStepCountChangesNothing)
{
    Load(0, "0.5,1.5,2");
    EXPECT_THROW(ApplyStepCount(Tracks[0], -1), ERangeError);
    EXPECT_THROW(ApplyStepCount(Tracks[0], MaxTypedStepCount + 1), ERangeError);
    EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{0.5, 1.5, 2}));
    EXPECT_EQ(Widths(*Tracks[0].Grid), (std::vector<int>{20, 60, 80}));
}

TEST_F(TrackEditingTest, LoadedDurationsOffTheScaleAreDrawnWithinBounds)
{
    // Drawn widths stay within 2 pixels and the longest step; the durations stay
    // as loaded until the next width read snaps them.
    Load(0, "0.01,5000,100000000,-3,1E300");
    EXPECT_EQ(Widths(*Tracks[0].Grid), (std::vector<int>{2, 144000, 144000, 2, 144000}));
    EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{0.01, 5000, 100000000, -3, 1E300}));
    EXPECT_EQ(SequenceToText(Tracks[0]).section(',', 0, 3), "0.0,5000.0,100000000.0,-3.0");

    ReadColumnWidths(Tracks[0], 0.5);
    EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{0.5, 3600, 3600, 0.5, 3600}));
    EXPECT_EQ(Widths(*Tracks[0].Grid), (std::vector<int>{20, 144000, 144000, 20, 144000}));
}

TEST_F(TrackEditingTest, WidthReadWithoutAUsableQuantumChangesNothing)
{
    Load(0, "0.1,3");
    Tracks[0].Grid->SetColWidth(1, 55); // as dragged
    for (double unit : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(unit);
        EXPECT_THROW(ReadColumnWidths(Tracks[0], unit), ERangeError);
        EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{0.1, 3}));
        EXPECT_EQ(Widths(*Tracks[0].Grid), (std::vector<int>{4, 55}));
        EXPECT_EQ(Row(*Tracks[0].Grid, 1), (QStringList{"0.1", "3.0"}));
    }
}

TEST_F(TrackEditingTest, QuantumAboveTheLongestStep)
{
    Load(0, "1");
    ReadColumnWidths(Tracks[0], 1e9);
    EXPECT_EQ(Tracks[0].Durations, (std::vector<double>{1e9}));
    EXPECT_EQ(Tracks[0].Grid->ColWidth(0), 144000);
}

} // namespace
