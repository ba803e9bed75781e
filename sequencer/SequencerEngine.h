// The timed stepping of the four tracks: what a start and a tick do to the
// tracks, and which outlets they switch. Sending is the caller's.
#pragma once

#include "sequencer/PowerTrack.h"

// Start: every track to step 0 at now, its current cell to column 0, row 1; all
// four outlets marked with their first step's state, enabled or not.
void StartTracks(TTracks &tracks, TDateTime now, TOutletFlags &changed, TOutletFlags &states);

// One tick: every track whose step has run out at now (equal counts) moves one
// step (wrapping, also when the step count shrank below the index); its current
// cell follows. Enabled tracks that moved are marked. Elapsed time is counted in
// whole milliseconds, the clock's resolution. Returns whether any track moved,
// enabled or not. Throws ERangeError for a track that has fewer durations than
// grid columns.
bool AdvanceTracks(TTracks &tracks, TDateTime now, TOutletFlags &changed, TOutletFlags &states);
