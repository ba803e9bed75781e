// Waiting in tests: run the event loop until a condition holds, with a bound.
#pragma once

#include <functional>

// Processes events until condition() is true or timeoutMs has passed; returns
// the last value of condition().
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
