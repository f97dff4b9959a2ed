/*
 * Checks which proxy choice is answered and when one is written: override options come first, then
 * the stored choice, then the default options. Tests put options into the maps or a choice
 * straight into the shared record, call get_socks or set_socks, and then look at both the record
 * and the file.
 */
#include "config/proxy.h"

#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace tov_common::config {
namespace {

using testing_support::StoreTest;

const Socks5Server kStored{"socks5://stored:1080", "me", "secret"};

class ProxyTest : public StoreTest {
 protected:
  // Bypasses set_socks and so writes no file, which lets a later file check speak only for the
  // step under test.
  static void store_directly(const Socks5Server& socks) {
    SharedConfig2& shared = shared_config2();
    std::unique_lock guard(shared.lock);
    shared.value.socks = socks;
  }
  // A null user or password leaves that option absent, which is not the same as empty when a
  // choice is compared with the defaults.
  static void set_proxy_options(LockedOptionMap& map, const char* url, const char* user,
                                const char* password) {
    set_entry(map, "proxy-url", url);
    if (user) set_entry(map, "proxy-username", user);
    if (password) set_entry(map, "proxy-password", password);
  }
};

// The override replaces the stored choice as a whole and is not merged with it: the user name is
// empty and not "me". While it is present, set_socks changes neither record nor file.
TEST_F(ProxyTest, OverrideWinsAndCannotBeReplaced) {
  store_directly(kStored);
  set_proxy_options(override_settings(), "http://forced:3128", nullptr, "pw");
  EXPECT_EQ(get_socks(), (Socks5Server{"http://forced:3128", "", "pw"}));

  set_socks(Socks5Server{"other", "", ""});
  set_socks(std::nullopt);
  EXPECT_EQ(config2().socks, kStored);
  EXPECT_FALSE(file_exists("2"));
}

TEST_F(ProxyTest, StoredChoiceBeforeDefaultsAndClearingFallsBack) {
  set_proxy_options(default_settings(), "A", "B", "C");
  EXPECT_EQ(get_socks(), (Socks5Server{"A", "B", "C"}));

  set_socks(kStored);
  EXPECT_EQ(get_socks(), kStored);
  // Only the address is compared, because the loaded password is still sealed.
  EXPECT_EQ(load_config2().socks->proxy, kStored.proxy);

  set_socks(std::nullopt);
  EXPECT_FALSE(config2().socks);
  EXPECT_FALSE(load_config2().socks);
  EXPECT_EQ(get_socks(), (Socks5Server{"A", "B", "C"}));
}

// All three parts must equal the defaults for a choice to be skipped; {"A", "B", ""} differs in
// the password alone and is stored.
TEST_F(ProxyTest, ChoiceEqualToTheDefaultsIsNotStored) {
  set_proxy_options(default_settings(), "A", "B", "C");
  set_socks(Socks5Server{"A", "B", "C"});
  EXPECT_FALSE(config2().socks);
  EXPECT_FALSE(file_exists("2"));

  set_socks(Socks5Server{"A", "B", ""});
  EXPECT_EQ(config2().socks, (Socks5Server{"A", "B", ""}));
  EXPECT_TRUE(file_exists("2"));
}

// Unset user and password options do not count as equal to empty ones, so this choice is stored
// although its texts look the same as the defaults.
TEST_F(ProxyTest, DefaultsWithOnlyAUrlNeverMatchAChoice) {
  set_proxy_options(default_settings(), "A", nullptr, nullptr);
  set_socks(Socks5Server{"A", "", ""});
  EXPECT_EQ(config2().socks, (Socks5Server{"A", "", ""}));
}

// The record keeps kStored after the file is removed, so setting it again writes nothing. A new
// password alone is enough to write.
TEST_F(ProxyTest, UnchangedOrAbsentChoiceStoresNothing) {
  EXPECT_FALSE(get_socks());
  set_socks(std::nullopt);
  EXPECT_FALSE(file_exists("2"));

  set_socks(kStored);
  remove_file("2");
  set_socks(kStored);
  EXPECT_FALSE(file_exists("2"));
  set_socks(Socks5Server{kStored.proxy, kStored.username, "changed"});
  EXPECT_TRUE(file_exists("2"));
}

TEST_F(ProxyTest, PasswordIsSealedInTheFile) {
  set_socks(kStored);
  const auto stored = load_config2().socks;
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->password, kStored.password);
  EXPECT_TRUE(stored->password.starts_with("00"));
}

TEST(SocksFromOptions, NeedsAUrl) {
  EXPECT_FALSE(socks_from_options({{"proxy-username", "u"}}));
  EXPECT_EQ(socks_from_options({{"proxy-url", "u"}}), (Socks5Server{"u", "", ""}));
}

}  // namespace
}  // namespace tov_common::config
