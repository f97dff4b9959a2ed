#pragma once
// A main window on the stand-in core under a manual clock, signed in as ada at a local account server that
// serves the address books and the accessible device groups, users and devices, with the requests on the UI
// client.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account_fixture.h"
#include "address_book_server.h"
#include "engine/manual_clock.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/user_model.h"
#include "peers_fixture.h"

namespace group_autocomplete_test {

using account_fixture::run;
using account_fixture::waitFor;
using nlohmann::ordered_json;

// A device as the account server lists it.
ordered_json device(const std::string& id, const std::string& owner, const std::string& group,
                    const std::string& hostname = "");

class SignedInTest : public peers_test::PeersTest {
 protected:
  void scriptBeforeStart() override;
  void SetUp() override;
  void TearDown() override;
  models::GroupModel& group() { return *ffi().groupModel; }
  models::AbModel& ab() { return *ffi().abModel; }
  models::UserModel& user() { return *ffi().userModel; }
  // Adds a user of the account server (its display name may be blank).
  void addUser(const std::string& name, const std::string& displayName);
  void pullGroup();
  // Runs start and waits until the lists it asked the core for came.
  void loadingCoreLists(const std::function<void()>& start);
  // Moves the manual clock on, letting the loop run the work each step starts.
  void advance(std::chrono::milliseconds by);
  std::string tr(const std::string& key);

  std::unique_ptr<engine::ManualClock> clock_;
  std::unique_ptr<account_test::AccountServer> server_;
  std::unique_ptr<account_test::AddressBookServer> books_;
};

}  // namespace group_autocomplete_test
