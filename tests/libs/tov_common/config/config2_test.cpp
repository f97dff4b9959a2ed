/*
 * Checks how the second settings file is converted from TOML, loaded, written and sealed. Tests
 * put either raw text or a Config2 on disk and look at it from three sides: the file's text,
 * load_config2(), which leaves secrets as stored, and shared_config2(), which holds them opened.
 * The shared value is loaded at first use and then stays for the life of the process, so the tests
 * that touch the file run in fresh processes and must write it before that first use.
 */
#include "config/config2.h"

#include <gtest/gtest.h>

#include "config/key_pair.h"
#include "config/paths.h"
#include "config/sealed_value.h"
#include "test_support.h"

namespace tov_common::config {
namespace {

using config_test::in_fresh_process;
using config_test::LogCapture;
using config_test::read_file;
using config_test::write_file;

// Looked up at each call and not kept in a constant, so that a body in a fresh process gets the
// path valid there.
std::filesystem::path file2() { return config_file_path("2"); }

// Dereferences the result unchecked and so suits only texts that convert; rejected ones go to
// config2_from_toml directly.
Config2 parse(const std::string& text) { return *config2_from_toml(toml::parse(text)); }

std::string opened(const std::string& sealed) { return decrypt_stored_value(sealed, "00").text; }

// A field of the wrong type or out of range takes its default while its neighbours keep their
// values, so most cases also set a valid field or compare the whole struct.
TEST(Config2ReaderTest, WrongValuesFallBackPerField) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(const Config2&)> check;
  };
  const Case cases[] = {
      {"nat_type as text", "rendezvous_server = \"r\"\nnat_type = \"1\"\nserial = 7\n",
       [](const Config2& c) {
         EXPECT_EQ(c.nat_type, 0);
         EXPECT_EQ(c.serial, 7);
         EXPECT_EQ(c.rendezvous_server, "r");
       }},
      {"serial out of range", "serial = 2147483648\nnat_type = -2147483648\n",
       [](const Config2& c) {
         // 2147483648 is one more than a 32-bit signed integer can hold, so it becomes 0, while
         // -2147483648 is the lowest value that fits and is kept.
         EXPECT_EQ(c.serial, 0);
         EXPECT_EQ(c.nat_type, -2147483648);
       }},
      {"text fields of other types", "unlock_pin = 1\ntrusted_devices = true\nserial = 3\n",
       [](const Config2& c) {
         EXPECT_EQ(c.unlock_pin, "");
         EXPECT_EQ(c.trusted_devices, "");
         EXPECT_EQ(c.serial, 3);
       }},
      {"one numeric option", "serial = 4\n[options]\na = \"1\"\nb = 2\n",
       [](const Config2& c) {
         // The options stand or fall together: the number in `b` also discards the valid text in
         // `a`.
         EXPECT_TRUE(c.options.empty());
         EXPECT_EQ(c.serial, 4);
       }},
      {"options not a table", "options = \"x\"\n",
       [](const Config2& c) { EXPECT_TRUE(c.options.empty()); }},
      {"empty socks table", "[socks]\n",
       [](const Config2& c) { EXPECT_EQ(c.socks, Socks5Server{}); }},
      {"inline socks", "socks = { proxy = \"p:1\", username = 5, extra = 1 }\n",
       [](const Config2& c) { EXPECT_EQ(c.socks, (Socks5Server{"p:1", "", ""})); }},
      {"dotted socks", "socks.password = \"pw\"\n",
       [](const Config2& c) { EXPECT_EQ(c.socks, (Socks5Server{"", "", "pw"})); }},
      {"unknown keys", "other = [1, \"a\"]\n[table]\nx = 1\n",
       [](const Config2& c) { EXPECT_EQ(c, Config2{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parse(c.text));
  }
  // Unlike the other fields, `socks` with a value that is not a table makes the whole conversion
  // fail.
  EXPECT_FALSE(config2_from_toml(toml::parse("socks = \"x\"\n")));
  EXPECT_FALSE(config2_from_toml(toml::parse("socks = 1\n")));
}

TEST(Config2FileTest, WholeFileFailuresGiveDefaultsWithOneLog) {
  // In order: a `socks` of the wrong type, a repeated key, a missing value, and a byte that is
  // invalid UTF-8 even inside a comment. The valid serial in the first text is lost as well.
  for (const char* text : {"socks = \"x\"\nserial = 3\n", "serial = 1\nserial = 2\n", "a = \n",
                           "serial = 5 # \xff\n"}) {
    in_fresh_process([&] {
      write_file(file2(), text);
      LogCapture log;
      EXPECT_EQ(load_config2(), Config2{}) << text;
      // Only the start of the message is matched, because the detail after the colon differs
      // between these texts.
      EXPECT_EQ(log.count("tov_common::config|error|Failed to load config '" + file2().string() +
                          "': "),
                1)
          << text;
    });
  }
}

// The first use of the shared value must not write defaults to disk just because it found no file.
TEST(Config2FileTest, NoFileGivesDefaultsSilentlyAndCreatesNothing) {
  in_fresh_process([] {
    LogCapture log;
    EXPECT_EQ(shared_config2().value, Config2{});
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(std::filesystem::exists(file2()));
  });
}

TEST(Config2FileTest, WriterKeepsKeyOrderAndSealsSecrets) {
  in_fresh_process([] {
    Config2 config;
    config.rendezvous_server = "rs:21116";
    config.nat_type = 2;
    config.serial = -5;
    config.unlock_pin = "1234";
    // Already starts with "00" and is expected in the file unchanged, whereas the pin and the
    // proxy password are given plain and must be sealed.
    config.trusted_devices = "00sealedjson";
    config.socks = Socks5Server{"proxy:1080", "user", "proxy pw"};
    config.options = {{"b-key", "2"}, {"a key", "1"}};
    write_config2(config);
    const std::string text = read_file(file2());
    std::vector<std::size_t> positions;
    // Listed in the order the file must have. The search results have to be ascending, which
    // checks presence and order in one pass.
    for (const char* key :
         {"rendezvous_server = \"rs:21116\"", "nat_type = 2", "serial = -5", "unlock_pin = \"00",
          "trusted_devices = \"00sealedjson\"", "[socks]", "proxy = \"proxy:1080\"",
          "username = \"user\"", "password = \"00", "[options]"}) {
      positions.push_back(text.find(key));
      EXPECT_NE(positions.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
    const Config2 file = load_config2();
    EXPECT_EQ(opened(file.unlock_pin), "1234");
    EXPECT_EQ(opened(file.socks->password), "proxy pw");
    EXPECT_EQ(file.options, config.options);
    // Sealing must work on a copy: the caller's struct still holds the plain pin after the write.
    EXPECT_EQ(config.unlock_pin, "1234");
  });
}

// An empty secret is written as an empty string and not sealed. A present but empty `socks` still
// gets its table, and only an absent one leaves no trace.
TEST(Config2FileTest, EmptySecretsStayEmptyAndAbsentSocksIsNotWritten) {
  in_fresh_process([] {
    Config2 config;
    config.socks = Socks5Server{};
    write_config2(config);
    EXPECT_NE(read_file(file2()).find("[socks]\nproxy = \"\"\nusername = \"\"\npassword = \"\"\n"),
              std::string::npos);
    EXPECT_NE(read_file(file2()).find("unlock_pin = \"\"\n"), std::string::npos);
    config.socks.reset();
    write_config2(config);
    EXPECT_EQ(read_file(file2()).find("socks"), std::string::npos);
  });
}

// Writing the same values again must leave the file byte for byte the same, while a changed pin
// gets new sealed text.
TEST(Config2FileTest, UnchangedSecretsKeepTheirSealedTextAndChangedOnesGetANewOne) {
  in_fresh_process([] {
    Config2 config;
    config.unlock_pin = "1234";
    config.socks = Socks5Server{"p", "u", "pw"};
    write_config2(config);
    const std::string first = read_file(file2());
    write_config2(config);
    EXPECT_EQ(read_file(file2()), first);
    const std::string old_pin = load_config2().unlock_pin;
    config.unlock_pin = "9999";
    write_config2(config);
    const Config2 changed = load_config2();
    EXPECT_NE(changed.unlock_pin, old_pin);
    EXPECT_EQ(opened(changed.unlock_pin), "9999");
    EXPECT_NE(read_file(file2()).find(load_config2().socks->password), std::string::npos);
  });
}

TEST(Config2FileTest, OverlongSecretIsWrittenEmptyWhileMemoryKeepsIt) {
  in_fresh_process([] {
    SharedConfig2& shared = shared_config2();
    // One character more than the limit of 128 that tests here pass to encrypt_stored_value.
    shared.value.unlock_pin = std::string(129, '7');
    write_config2(shared.value);
    EXPECT_EQ(load_config2().unlock_pin, "");
    EXPECT_EQ(shared.value.unlock_pin, std::string(129, '7'));
  });
}

TEST(Config2FileTest, PlainSecretsAreSealedOnDiskAtFirstUse) {
  in_fresh_process([] {
    write_file(file2(), "unlock_pin = \"4321\"\nunknown = 1\n[socks]\nproxy = \"p\"\npassword = \"pw\"\n");
    // This first use reads the file, opens the secrets in memory and writes them back sealed, all
    // before the reference is returned.
    const Config2& config = shared_config2().value;
    EXPECT_EQ(config.unlock_pin, "4321");
    EXPECT_EQ(config.socks->password, "pw");
    const Config2 file = load_config2();
    EXPECT_TRUE(file.unlock_pin.starts_with("00"));
    EXPECT_EQ(opened(file.unlock_pin), "4321");
    EXPECT_EQ(opened(file.socks->password), "pw");
    // The rewrite is made from the known fields, so the unknown key is dropped.
    EXPECT_EQ(read_file(file2()).find("unknown"), std::string::npos);
  });
}

TEST(Config2FileTest, SealedSecretsOpenAtFirstUseWithoutAStore) {
  in_fresh_process([] {
    const std::string text = "unlock_pin = \"" + encrypt_stored_value("1111", 128) + "\"\n";
    write_file(file2(), text);
    EXPECT_EQ(shared_config2().value.unlock_pin, "1111");
    // A store would also write the fields that are empty, so identical text shows that none took
    // place.
    EXPECT_EQ(read_file(file2()), text);
  });
}

// Reading has already dropped the options because of the number, so the next store makes the loss
// permanent, including the valid `keep`.
TEST(Config2FileTest, NumericOptionEmptiesTheStoredOptionsAtTheNextStore) {
  in_fresh_process([] {
    write_file(file2(), "serial = 1\n[options]\nkeep = \"y\"\nnumber = 1\n");
    SharedConfig2& shared = shared_config2();
    EXPECT_TRUE(shared.value.options.empty());
    write_config2(shared.value);
    EXPECT_TRUE(load_config2().options.empty());
    EXPECT_EQ(load_config2().serial, 1);
  });
}

TEST(DefaultSettingsTest, BuiltInEntries) {
  const LockedOptionMap& defaults = default_settings();
  // The map is shared, so its lock is held for as long as the entries are read.
  std::shared_lock guard(defaults.lock);
  ASSERT_EQ(defaults.values.size(), 3u);
  const std::string server = defaults.values.at("custom-rendezvous-server");
  EXPECT_FALSE(server.empty());
  // The relay entry must name the same host as the rendezvous entry, with the port added.
  EXPECT_EQ(defaults.values.at("relay-server"), server + ":21117");
  EXPECT_EQ(defaults.values.at("key").size(), 44u);
}

}  // namespace
}  // namespace tov_common::config
