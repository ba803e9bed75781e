// Loading, saving and editing a track through its grid and step count editor.
#pragma once

#include "sequencer/PowerTrack.h"

#include <QString>

// Sets step count, durations and duration cells from a sequence text. An empty
// text keeps the column count and gives every step 1.0 s; an item that is not a
// number gives 1.0 s. Durations are taken as read (not quantized or bounded).
void LoadSequence(TPowerTrack &track, const QString &text);

// The track's durations as a sequence text: one duration text per column, joined
// as a comma list.
QString SequenceToText(const TPowerTrack &track);

// Takes every step's duration from its column width, quantized to unitTime
// (seconds); rewrites the duration cells and snaps the widths. Throws ERangeError,
// before changing anything, for a unitTime that is not a positive finite number.
void ReadColumnWidths(TPowerTrack &track, double unitTime);

// Sets every column width from its step's duration, drawn 2 pixels wide at the
// least and as wide as the longest step (3600 s) at the most; durations outside
// that (loaded from the settings file) keep their value until the next width read.
void ApplyColumnWidths(TPowerTrack &track);

// Rewrites the header row with "1"/"0" by the step rule and the invert box.
void UpdateStepLabels(TPowerTrack &track);

// The most steps a typed count may ask for.
inline constexpr int MaxTypedStepCount = 10000;

// Makes count the track's step count: keeps the first durations, adds 1.0 s
// steps, then applies widths and labels. Throws ERangeError for a negative count
// or one above MaxTypedStepCount before anything changes; a count of 0 leaves one
// step.
void ApplyStepCount(TPowerTrack &track, int count);
