// The track record: one outlet's cyclic row of steps, bound to the five controls
// of its row in the window.
#pragma once

#include "common/TimeBase.h"

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class TSpinEdit;
class TStepGrid;

struct TPowerTrack
{
    // The row's controls. The window owns them; the track only refers to them.
    QCheckBox *PowerBox = nullptr;  // outlet indicator and manual switch
    QCheckBox *EnableBox = nullptr; // ticked: step changes are sent to the switch
    QCheckBox *InvertBox = nullptr; // ticked: every step's on/off is swapped
    TSpinEdit *StepsEdit = nullptr; // step count, 1 to 128
    TStepGrid *Grid = nullptr;      // one column per step; its column count is the step count

    int32_t StepIndex = 0;     // current step, 0-based
    bool Output = false;       // the state the current step asks for
    TDateTime StepStart = 0;   // when the current step began (UTC)
    std::vector<double> Durations; // seconds per step; always as many as grid columns
};

using TTracks = std::array<TPowerTrack, 4>;

// Per outlet 0 to 3: whether to switch it, and its new state (true = on).
using TOutletFlags = std::array<bool, 4>;
