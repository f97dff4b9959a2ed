#pragma once
// The main dispatch queue.
#include <functional>

namespace appkit {
// Runs work on the main thread after the given number of seconds.
void dispatchAfterOnMain(double seconds, std::function<void()> work);
}
