#pragma once
// Calls one window from another as the sub-windows do, by window id, and waits for the answer.
#include <chrono>
#include <memory>

#include "utils/inter_window.h"
#include "windows_fixture.h"

namespace windows_test {

class AskingTest : public MainWindowTest {
 protected:
  // The answer as JSON (null for none or a failed call). A window without a handler answers only once the
  // engine's retries for a starting window run out, 200 timer turns: 2 s at rest and several times that on a
  // loaded machine, so the wait allows more than the default one.
  nlohmann::ordered_json ask(engine::Engine& from, int64_t target, const std::string& method,
                             const nlohmann::ordered_json& argument) {
    // Shared with the call, which may end after the wait gave up.
    auto answer = std::make_shared<nlohmann::ordered_json>("unanswered");
    auto call = [](engine::Engine* w, int64_t t, std::string m, engine::EncodableValue a,
                   std::shared_ptr<nlohmann::ordered_json> out) -> QCoro::Task<> {
      engine::EncodableValue value = co_await utils::invokeWindow(*w, t, m, a);
      *out = utils::fromArgument(value);
    };
    EXPECT_TRUE(test_support::runTask(call(&from, target, method, utils::toArgument(argument), answer),
                                      std::chrono::seconds(60)));
    return *answer;
  }
};

}  // namespace windows_test
