#pragma once

#include <chrono>
#include <functional>

namespace norvane_test {

// Checks done() every few milliseconds until it holds or the bound has passed; answers done(). The bound is
// spent only when the wait fails, so it leaves room for a loaded machine.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace norvane_test
