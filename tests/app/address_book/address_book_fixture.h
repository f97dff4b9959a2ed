#pragma once
// A window signed in as ada at a local account server that also serves the address books and the accessible
// devices, with the requests on the UI client unless a case picks the core route.
#include <string>
#include <vector>

#include "models/global_ffi.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/user_model.h"
#include "account_fixture.h"
#include "address_book_server.h"

namespace address_book_test {

using namespace account_fixture;
using account_test::HttpReply;
using account_test::HttpRequest;
using kestrio::standin::Answer;

class AddressBookTest : public AccountTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  models::AbModel& ab() { return *models::globalFFI(window()).abModel; }
  models::GroupModel& group() { return *models::globalFFI(window()).groupModel; }
  models::UserModel& user() { return *models::globalFFI(window()).userModel; }
  std::string tr(const std::string& key);
  // The logged requests whose path begins with prefix.
  std::vector<HttpRequest> requestsTo(const std::string& prefix);
  // A book of ada's: personal, or shared with her under the rule.
  account_test::SeedBook book(const std::string& guid, const std::string& name, bool personal, int rule = 3);
  nlohmann::ordered_json peer(const std::string& id, const std::string& hostname = "");
  void pullBooks();

  std::unique_ptr<account_test::AddressBookServer> books_;
  std::string token_;
};

}  // namespace address_book_test
