/*
 * Builds a window that is already signed in as ada without going through a login: the user is
 * seeded on the server, her token is stored as the local option and her name is set on the user
 * model. The book server is built on the account server, so it can only be made after the base
 * set-up. The remaining helpers make seed data, pull the books and read the server's request log.
 */
#include "address_book_fixture.h"

#include "common/common.h"
#include "models/ab_profile.h"

namespace address_book_test {

void AddressBookTest::SetUp() {
  AccountTest::SetUp();
  books_ = std::make_unique<account_test::AddressBookServer>(*server_);
  server_->addUser(seededUser("ada"));
  token_ = server_->issueToken("ada");
  setLocalOption("access_token", token_);
  useRoute(Route::uiClient);
  user().userName.set("ada");
}

void AddressBookTest::TearDown() {
  // The routes call into the book server: no request may be served once it is gone.
  server_->http().stop();
  AccountTest::TearDown();
  books_.reset();
}

std::string AddressBookTest::tr(const std::string& key) { return common::translate(window(), key); }

std::vector<HttpRequest> AddressBookTest::requestsTo(const std::string& prefix) {
  std::vector<HttpRequest> found;
  for (const HttpRequest& request : server_->http().log()) {
    // The match must start at position 0, so "/api/ab" also finds "/api/ab/peers".
    if (request.target.rfind(prefix, 0) == 0) found.push_back(request);
  }
  return found;
}

account_test::SeedBook AddressBookTest::book(const std::string& guid, const std::string& name, bool personal, int rule) {
  return account_test::bookForAda(guid, name, personal, rule);
}

nlohmann::ordered_json AddressBookTest::peer(const std::string& id, const std::string& hostname) {
  return {{"id", id}, {"hash", ""}, {"username", ""}, {"hostname", hostname}, {"platform", ""}, {"alias", ""}, {"tags", nlohmann::ordered_json::array()}};
}

void AddressBookTest::pullBooks() {
  run(ab().pullAb(models::ForcePullAb::listAndCurrent));
  // The current book's own pull runs on after the list's.
  EXPECT_TRUE(waitFor([&] { return !ab().currentAbName.get().empty() && !ab().current().pullRunning; }));
}

}  // namespace address_book_test
