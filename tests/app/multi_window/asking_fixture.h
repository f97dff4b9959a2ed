#pragma once
// Calls one window from another as the sub-windows do, by window id, and waits for the answer.
#include <memory>

#include "utils/inter_window.h"
#include "windows_fixture.h"

namespace windows_test {

class AskingTest : public MainWindowTest {
 protected:
  // The answer as JSON (null for none or a failed call).
  nlohmann::ordered_json ask(engine::Engine& from, int64_t target, const std::string& method,
                             const nlohmann::ordered_json& argument) {
    // Shared with the call, which may end after the wait gave up.
    auto answer = std::make_shared<nlohmann::ordered_json>("unanswered");
    auto call = [](engine::Engine* w, int64_t t, std::string m, engine::EncodableValue a,
                   std::shared_ptr<nlohmann::ordered_json> out) -> QCoro::Task<> {
      engine::EncodableValue value = co_await utils::invokeWindow(*w, t, m, a);
      *out = utils::fromArgument(value);
    };
    EXPECT_TRUE(finish(call(&from, target, method, utils::toArgument(argument), answer)));
    return *answer;
  }
};

}  // namespace windows_test
