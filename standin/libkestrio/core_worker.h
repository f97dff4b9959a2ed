#pragma once
// The core's own thread: replies of async calls are posted from here, in call order.
#include <functional>

namespace kestrio::standin {

void runOnCoreThread(std::function<void()> job);

}  // namespace kestrio::standin
