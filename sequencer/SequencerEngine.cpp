// The timed stepping of the tracks. Each track carries the start of its current
// step; a tick moves every track whose step has run out by one step.
#include "sequencer/SequencerEngine.h"

#include "common/Errors.h"
#include "common/Rounding.h"
#include "sequencer/StepGrid.h"
#include "sequencer/StepMath.h"

#include <QCheckBox>

namespace {

// Seconds from start to now, to the millisecond of the clock. Taking the
// difference of two day counts leaves a rounding error that would make a step
// of exactly 1.0 s look a hair short at the tick that ends it.
double ElapsedSeconds(TDateTime start, TDateTime now)
{
    return RoundHalfEven((now - start) * MSecsPerDay) / 1000.0;
}

} // namespace

void StartTracks(TTracks &tracks, TDateTime now, TOutletFlags &changed, TOutletFlags &states)
{
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        TPowerTrack &track = tracks[i];
        track.StepIndex = 0;
        track.Output = StepIsOn(0, track.InvertBox->isChecked());
        changed[i] = true;
        states[i] = track.Output;
        track.StepStart = now;
        track.Grid->SetCurrentCell(0, 1);
    }
}

bool AdvanceTracks(TTracks &tracks, TDateTime now, TOutletFlags &changed, TOutletFlags &states)
{
    bool moved = false;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        TPowerTrack &track = tracks[i];
        changed[i] = false;
        const int steps = track.Grid->ColCount();
        if (track.StepIndex >= 0 && track.StepIndex < steps) {
            if (std::size_t(track.StepIndex) >= track.Durations.size())
                throw ERangeError();
            if (ElapsedSeconds(track.StepStart, now) < track.Durations[track.StepIndex])
                continue;
        }
        moved = true;
        track.StepStart = now;
        track.StepIndex = track.StepIndex + 1 < steps && track.StepIndex >= 0 ? track.StepIndex + 1 : 0;
        track.Grid->SetCurrentCell(track.StepIndex, track.Grid->CurrentRow());
        track.Output = StepIsOn(track.StepIndex, track.InvertBox->isChecked());
        changed[i] = track.EnableBox->isChecked();
        if (changed[i])
            states[i] = track.Output;
    }
    return moved;
}
