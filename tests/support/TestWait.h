// Waiting in tests and the soak: run the event loop until a condition holds, with a bound.
#pragma once

#include <functional>

// Processes events until condition() is true or timeoutMs has passed, looking
// every pollMs; returns the last value of condition(). A long wait beside
// processes being measured looks less often, so as not to take CPU from them.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000, int pollMs = 1);
