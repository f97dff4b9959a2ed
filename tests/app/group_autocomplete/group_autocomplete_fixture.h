#pragma once
// The signed-in peer panel of the address-book screens, with what the group pane and the ID suggestions add:
// the accessible devices, users of their own, and time moved on in small steps.
#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ab_ui_fixture.h"
#include "models/group_model.h"

namespace group_autocomplete_test {

using ab_ui_test::run;
using ab_ui_test::waitFor;
using nlohmann::ordered_json;

// A device as the account server lists it.
ordered_json device(const std::string& id, const std::string& owner, const std::string& group,
                    const std::string& hostname = "");

class SignedInTest : public ab_ui_test::AbUiTest {
 protected:
  models::GroupModel& group() { return *ffi().groupModel; }
  // Adds a user of the account server (its display name may be blank).
  void addUser(const std::string& name, const std::string& displayName);
  void pullGroup();
  // Runs start and waits until the lists it asked the core for came.
  void loadingCoreLists(const std::function<void()>& start);
  // Moves the manual clock on 10 ms at a time, letting the loop run the work each step starts.
  void advance(std::chrono::milliseconds by);
};

}  // namespace group_autocomplete_test
