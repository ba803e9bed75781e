// Step arithmetic of a track: the on/off rule, quantizing, duration texts and the
// scale between column widths (pixels) and durations (seconds).
#pragma once

#include <QString>
#include <cstdint>

// Seconds per default column width: one second is drawn 40 pixels wide.
inline constexpr int DefaultColWidth = 40;
// The longest step, in seconds.
inline constexpr double MaxStepDuration = 3600.0;

// Step rule: even steps ask for on, odd steps for off; inverted swaps this.
bool StepIsOn(int stepIndex, bool inverted);

// x (seconds) snapped to a multiple of unitTime (ties to even), then at most
// 3600 s, then at least unitTime.
double QuantizeDuration(double x, double unitTime);

// A duration with one decimal in the current decimal separator ("0.5", "12.5").
QString DurationText(double seconds);

// Width to duration: QuantizeDuration(width / scale).
double WidthToDuration(int widthPx, int scalePx, double unitTime);

// Duration to width: seconds * scale rounded half to even. Throws ERangeError when
// the width does not fit a signed 32-bit integer.
int32_t DurationToWidth(double seconds, int scalePx);
