// Loading, saving and editing a track: its durations and its grid change
// together, so a track always has as many durations as its grid has columns.
#include "sequencer/TrackEditing.h"

#include "common/Errors.h"
#include "common/NumberRule.h"
#include "common/Rounding.h"
#include "sequencer/SequenceText.h"
#include "sequencer/StepGrid.h"
#include "sequencer/StepMath.h"

#include <QCheckBox>

#include <algorithm>
#include <cmath>

namespace {

// Throws ERangeError unless the track has one duration per grid column.
void CheckDurations(const TPowerTrack &track)
{
    if (track.Durations.size() != std::size_t(track.Grid->ColCount()))
        throw ERangeError();
}

// The width a duration is drawn with: to scale, but never narrower than a drag
// can make a column nor wider than the longest step. A duration loaded from the
// settings file may lie outside that (or not fit a pixel count at all); it keeps
// its value until the next width read snaps it.
int DrawnWidth(double seconds, int scalePx)
{
    const double minWidth = 2;
    const double maxWidth = MaxStepDuration * scalePx;
    const double width = RoundHalfEven(seconds * scalePx);
    if (std::isnan(width))
        return int(minWidth);
    return int(std::clamp(width, minWidth, maxWidth));
}

} // namespace

void LoadSequence(TPowerTrack &track, const QString &text)
{
    track.Durations = SequenceDurations(text, track.Grid->ColCount(), DecimalSeparator());
    const int n = int(track.Durations.size());
    track.Grid->SetColCount(n);
    for (int i = 0; i < n; ++i)
        track.Grid->SetCell(i, 1, DurationText(track.Durations[i]));
}

QString SequenceToText(const TPowerTrack &track)
{
    CheckDurations(track);
    return SequenceText(track.Durations, DecimalSeparator());
}

void ReadColumnWidths(TPowerTrack &track, double unitTime)
{
    if (!(unitTime > 0) || !std::isfinite(unitTime))
        throw ERangeError();
    CheckDurations(track);
    TStepGrid &grid = *track.Grid;
    const int scale = grid.DefaultColWidth();
    for (int c = 0; c < grid.ColCount(); ++c) {
        const double d = WidthToDuration(grid.ColWidth(c), scale, unitTime);
        track.Durations[c] = d;
        grid.SetCell(c, 1, DurationText(d));
        grid.SetColWidth(c, DrawnWidth(d, scale));
    }
}

void ApplyColumnWidths(TPowerTrack &track)
{
    CheckDurations(track);
    TStepGrid &grid = *track.Grid;
    const int scale = grid.DefaultColWidth();
    for (int c = 0; c < grid.ColCount(); ++c)
        grid.SetColWidth(c, DrawnWidth(track.Durations[c], scale));
}

void UpdateStepLabels(TPowerTrack &track)
{
    const bool inverted = track.InvertBox->isChecked();
    TStepGrid &grid = *track.Grid;
    for (int c = 0; c < grid.ColCount(); ++c)
        grid.SetCell(c, 0, StepIsOn(c, inverted) ? QStringLiteral("1") : QStringLiteral("0"));
}

void ApplyStepCount(TPowerTrack &track, int count)
{
    // A typed count is not clamped while the user types, but one far beyond any
    // sequence would freeze the window building its columns.
    if (count < 0 || count > MaxTypedStepCount)
        throw ERangeError();
    // A track keeps at least one step; a count of 0 leaves it with its first.
    const int n = std::max(count, 1);
    const int old = track.Grid->ColCount();
    track.Durations.resize(std::size_t(n), 1.0);
    track.Grid->SetColCount(n);
    for (int c = old; c < n; ++c) {
        track.Durations[c] = 1.0;
        track.Grid->SetCell(c, 1, DurationText(1.0));
    }
    ApplyColumnWidths(track);
    UpdateStepLabels(track);
}
