// The engine's start and tick on four real track rows, driven with explicit
// clock readings: when tracks move, which outlets are marked and with what state.
#include "TrackRows.h"

#include "common/Errors.h"
#include "sequencer/SequencerEngine.h"

namespace {

// A start time as the UTC clock gives it (whole milliseconds), and times after it.
const TDateTime T0 = 45292.0 + 37230123.0 / MSecsPerDay;
TDateTime At(double seconds)
{
    return T0 + seconds * 1000.0 / MSecsPerDay;
}

class SequencerEngineTest : public TTrackRows
{
protected:
    void SetUp() override
    {
        TTrackRows::SetUp();
        for (int i = 0; i < 4; ++i)
            Load(i, "100"); // tracks that do not move unless a test loads them
    }

    void Start(double seconds = 0)
    {
        StartTracks(Tracks, At(seconds), Changed, States);
    }

    // One tick; returns the outlets it marks, "-" for unmarked, "1"/"0" the state.
    std::string Tick(double seconds)
    {
        Changed.fill(true);
        States.fill(false);
        AdvanceTracks(Tracks, At(seconds), Changed, States);
        return Marks();
    }

    std::string Marks() const
    {
        std::string marks;
        for (int i = 0; i < 4; ++i)
            marks += Changed[i] ? (States[i] ? '1' : '0') : '-';
        return marks;
    }

    TOutletFlags Changed{};
    TOutletFlags States{};
};

TEST_F(SequencerEngineTest, StartMarksAllFourWithTheirFirstStep)
{
    Tracks[1].EnableBox->setChecked(false);
    Tracks[1].InvertBox->setChecked(true);
    for (TPowerTrack &track : Tracks) {
        track.StepIndex = 0;
        track.Grid->SetCurrentCell(0, 1);
    }
    Load(2, "1,1,1");
    Tracks[2].StepIndex = 2;
    Tracks[2].Grid->SetCurrentCell(2, 1);

    Start(5);
    EXPECT_EQ(Marks(), "1011");
    for (const TPowerTrack &track : Tracks) {
        EXPECT_EQ(track.StepIndex, 0);
        EXPECT_EQ(track.StepStart, At(5));
        EXPECT_EQ(track.Grid->CurrentCol(), 0);
    }
    EXPECT_FALSE(Tracks[1].Output);
}

TEST_F(SequencerEngineTest, StepsEndWhenTheirDurationIsReached)
{
    Load(0, "1,1");
    Start();
    const struct
    {
        double at;
        const char *marks;
        int step;
    } ticks[] = {
        {0.95, "----", 0}, {1.0, "0---", 1}, // equal counts as reached
        {1.95, "----", 1}, {2.0, "1---", 0}, // timed from the tick that moved it
        {2.05, "----", 0}, {5.0, "0---", 1}, // 3 s without a tick: one step only
        {5.95, "----", 1}, {6.0, "1---", 0},
    };
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.at);
        EXPECT_EQ(Tick(t.at), t.marks);
        EXPECT_EQ(Tracks[0].StepIndex, t.step);
        EXPECT_EQ(Tracks[0].Grid->CurrentCol(), t.step);
    }
}

TEST_F(SequencerEngineTest, TracksEndingTogetherAreMarkedTogether)
{
    Load(0, "1,1");
    Load(2, "0.5,0.5");
    Load(3, "1,1");
    Tracks[3].EnableBox->setChecked(false);
    Start();
    EXPECT_EQ(Tick(0.5), "--0-");
    EXPECT_EQ(Tick(1.0), "0-1-"); // track 4 moved too, but is not sent
    EXPECT_EQ(Tracks[3].StepIndex, 1);
    EXPECT_EQ(Tracks[3].Grid->CurrentCol(), 1);
}

TEST_F(SequencerEngineTest, OddStepCountWrapsToOnAgain)
{
    Load(0, "1,1,1");
    Start();
    EXPECT_EQ(Tick(1), "0---");
    EXPECT_EQ(Tick(2), "1---");
    EXPECT_EQ(Tick(3), "1---"); // step 0 again: on, and sent again
    EXPECT_EQ(Tracks[0].StepIndex, 0);
}

TEST_F(SequencerEngineTest, BoxesActAtTheNextStepChange)
{
    Load(0, "1,1,1,1");
    Start();
    Tracks[0].InvertBox->setChecked(true);
    Tracks[0].EnableBox->setChecked(false);
    EXPECT_EQ(Tick(0.5), "----");
    EXPECT_TRUE(Tracks[0].Output);
    EXPECT_EQ(Tick(1), "----");
    EXPECT_TRUE(Tracks[0].Output); // step 1 inverted
    Tracks[0].EnableBox->setChecked(true);
    EXPECT_EQ(Tick(2), "0---");
}

TEST_F(SequencerEngineTest, ShrunkStepCountSendsTheTrackToTheFirstStep)
{
    Load(0, "1,1,1,1,1,1,1,1");
    Start();
    for (int s = 1; s <= 5; ++s)
        Tick(s);
    ASSERT_EQ(Tracks[0].StepIndex, 5);
    ApplyStepCount(Tracks[0], 3);
    EXPECT_EQ(Tick(5.05), "1---");
    EXPECT_EQ(Tracks[0].StepIndex, 0);
    EXPECT_EQ(Tracks[0].Grid->CurrentCol(), 0);
}

TEST_F(SequencerEngineTest, BrokenTrackIsAnErrorNotARead)
{
    Load(0, "1,1");
    Start();
    Tracks[0].Durations.clear();
    EXPECT_THROW(Tick(0.5), ERangeError);
}

} // namespace
