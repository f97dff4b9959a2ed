/*
 * Checks the main settings file together with device ids, password storage and the signing key
 * pair. The path under test runs from TOML text through read_config_file(), which leaves values as
 * stored, to shared_config(), which opens them, replaces an unusable id and stores the result
 * where needed. That shared value and the host identity source are process-wide, so file tests run
 * in a fresh process with a fixed host. Input files must be in place before the first use of the
 * shared value.
 */
#include "config/config.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "config/device_id.h"
#include "config/key_pair.h"
#include "config/machine_key.h"
#include "config/paths.h"
#include "config/sealed_value.h"
#include "config/settings_maps.h"
#include "config/stored_password_form.h"
#include "lib/host_identity.h"
#include "test_support.h"

namespace tov_common::config {
namespace {

using config_test::LogCapture;
using config_test::read_file;
using config_test::write_file;
using lib::HardwareAddress;
using lib::QueryResult;

// The last four bytes read as 0x22334455, and the id below is their low 29 bits: 0x02334455 is
// 36914261.
const HardwareAddress kAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr const char* kAddressId = "36914261";

// Replaces the queries for host name and hardware addresses with fixed answers. The lambdas hold
// copies, so the arguments need not outlive the call. Only the host name can be made to fail.
void use_host(QueryResult<std::string> host_name, std::vector<HardwareAddress> addresses) {
  lib::set_host_identity_source(
      {[host_name] { return host_name; },
       [addresses] { return QueryResult<std::vector<HardwareAddress>>::success(addresses); }});
}

// Each test runs in a fresh process with its own HOME, machine identifier and hardware address.
void in_fresh_process(const std::function<void()>& body) {
  config_test::in_fresh_process([&] {
    // Set inside the child and ahead of the body, so that the first configuration load already
    // sees the fixed address.
    use_host(QueryResult<std::string>::success("host"), {kAddress});
    body();
  });
}

std::filesystem::path main_file() { return config_file_path(""); }

// Dereferences the result unchecked and so suits only texts that convert to a Config.
Config parse(const std::string& text) { return *config_from_toml(toml::parse(text)); }

std::string opened(const std::string& sealed) { return decrypt_stored_value(sealed, "00").text; }

// "01" + B64(seal("00" + B64(digest))): the hashed storage of a password.
std::string hashed_storage(const std::string& password, const std::string& salt) {
  const std::string inner = "00" + base64_encode(password_digest(password, salt));
  return "01" + base64_encode(*machine_key_crypt(Bytes(inner.begin(), inner.end()), true));
}

std::string sealed_with_foreign_key(const std::string& plain) {
  // The box is 16 bytes longer than the text because secretbox adds an authentication tag. The key
  // here is not the machine's, so opening the value fails even though its form is right.
  Bytes nonce(24, 0), key(32, 3), box(16 + plain.size());
  crypto_secretbox_easy(box.data(), reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce.data(), key.data());
  return "00" + base64_encode(box);
}

// The id must reach the file only in sealed form, and reading the file back leaves it there
// without filling `id`.
TEST(ConfigFileTest, WriterKeepsKeyOrderAndNeverWritesTheId) {
  in_fresh_process([] {
    Config config;
    config.id = "123456789";
    config.salt = "salt";
    config.key_pair = {Bytes(64, 1), Bytes(32, 2)};
    config.key_confirmed = true;
    // The map is sorted by key, so "a" has to come before "b key" in the file although it is given
    // second.
    config.keys_confirmed = {{"b key", true}, {"a", false}};
    write_config(config);
    const std::string text = read_file(main_file());
    std::vector<std::size_t> positions;
    for (const char* key : {"enc_id = ", "password = ", "salt = ", "key_pair = ",
                            "key_confirmed = ", "[keys_confirmed]", "a = false", "\"b key\" = true"}) {
      positions.push_back(text.find(key));
      EXPECT_NE(positions.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
    // The leading newline keeps this search from matching the end of `enc_id`.
    EXPECT_EQ(text.find("\nid ="), std::string::npos);
    const Config back = read_config_file();
    EXPECT_EQ(back.id, "");
    EXPECT_EQ(opened(back.enc_id), "123456789");
    EXPECT_EQ(back.key_pair, config.key_pair);
    EXPECT_EQ(back.keys_confirmed, config.keys_confirmed);
    EXPECT_TRUE(back.key_confirmed);
  });
}

// Wrong types cost only their own field: the numeric id and the array password become empty, while
// `enc_id` and `salt` around them survive.
TEST(ConfigFileTest, ReaderIsTolerantPerField) {
  const Config config = parse(
      "id = 5\nenc_id = \"e\"\npassword = [1]\nsalt = \"s\"\nkey_confirmed = \"yes\"\n"
      "unknown = { x = 1 }\nkey_pair = [[1, 2], [3]]\n[keys_confirmed]\nk = true\n");
  EXPECT_EQ(config.id, "");
  EXPECT_EQ(config.enc_id, "e");
  EXPECT_EQ(config.password, "");
  EXPECT_EQ(config.salt, "s");
  EXPECT_FALSE(config.key_confirmed);
  EXPECT_EQ(config.key_pair, KeyPair({1, 2}, {3}));
  EXPECT_EQ(config.keys_confirmed, (std::map<std::string, bool>{{"k", true}}));

  // A pair needs exactly two arrays of numbers that fit a byte. The texts hold a string element,
  // the value 256, one array, three arrays and no array, and all must give the empty pair.
  for (const char* bad_pair : {"key_pair = [\"a\", [1]]", "key_pair = [[256], [1]]",
                               "key_pair = [[1]]", "key_pair = [[1], [2], [3]]", "key_pair = 1"}) {
    EXPECT_EQ(parse(bad_pair).key_pair, KeyPair()) << bad_pair;
  }
  // One value that is not a boolean empties the whole map, the valid `a` included.
  EXPECT_TRUE(parse("[keys_confirmed]\na = true\nb = 1\n").keys_confirmed.empty());
}

// A syntax error is not handled field by field: the whole file counts as unreadable and gives
// defaults.
TEST(ConfigFileTest, RepeatedKeyMakesTheFileUnreadable) {
  in_fresh_process([] {
    write_file(main_file(), "salt = \"a\"\nsalt = \"b\"\n");
    LogCapture log;
    EXPECT_EQ(read_config_file(), Config{});
    EXPECT_TRUE(log.contains("Failed to load config '" + main_file().string() + "': Bad TOML data"));
  });
}

TEST(LoadConfigTest, PlainIdOfAnOlderFileMovesIntoEncId) {
  in_fresh_process([] {
    write_file(main_file(), "id = \"987654\"\nsalt = \"s\"\n");
    // The first use loads the plain id and rewrites the file at once, now with the id sealed.
    EXPECT_EQ(shared_config().value.id, "987654");
    const std::string text = read_file(main_file());
    EXPECT_EQ(text.find("\nid ="), std::string::npos);
    // The search above needs a newline before the key, so a plain id on the very first line is
    // excluded here.
    EXPECT_NE(text.find("id"), 0u);
    EXPECT_EQ(opened(read_config_file().enc_id), "987654");
    EXPECT_EQ(read_config_file().salt, "s");
  });
}

TEST(LoadConfigTest, SealedIdOpensWithoutAStore) {
  in_fresh_process([] {
    const std::string enc_id = encrypt_stored_value("4242", 128);
    write_file(main_file(), "enc_id = \"" + enc_id + "\"\n");
    // Taken before the first use; together with the text comparison it shows that an id already
    // sealed causes no write.
    const auto before = std::filesystem::last_write_time(main_file());
    EXPECT_EQ(shared_config().value.id, "4242");
    EXPECT_EQ(std::filesystem::last_write_time(main_file()), before);
    EXPECT_EQ(read_file(main_file()), "enc_id = \"" + enc_id + "\"\n");
  });
}

TEST(LoadConfigTest, UnusableIdsAreReplacedByANewOne) {
  // The text comes from a function because sealing has to happen inside the child, whose machine
  // identifier is its own.
  struct Case {
    const char* name;
    std::function<std::string()> file;
  };
  const Case cases[] = {
      {"no file", [] { return std::string(); }},
      {"id sealed on another machine, plain id beside it",
       [] { return "enc_id = \"" + sealed_with_foreign_key("111") + "\"\nid = \"222\"\n"; }},
      {"id field holding a sealed value",
       [] { return "id = \"" + encrypt_stored_value("333", 128) + "\"\n"; }},
  };
  for (const Case& c : cases) {
    in_fresh_process([&] {
      // Empty text stands for no file at all.
      if (const std::string text = c.file(); !text.empty()) write_file(main_file(), text);
      LogCapture log;
      // A plain id beside an unopenable one is not used as a fallback, and a sealed value in the
      // plain field is not accepted as an id. Each case ends with the id of the fixed address.
      EXPECT_EQ(shared_config().value.id, kAddressId) << c.name;
      EXPECT_TRUE(log.contains("tov_common::config|warning|ID is invalid, generating new one"));
      EXPECT_EQ(opened(read_config_file().enc_id), kAddressId) << c.name;
    });
  }
}

TEST(LoadConfigTest, WithoutAnyIdSourceNothingIsStored) {
  in_fresh_process([] {
    // Takes away the address that in_fresh_process set. The host name still works but is not used,
    // as the setting that allows it is absent.
    use_host(QueryResult<std::string>::success("host"), {});
    LogCapture log;
    EXPECT_EQ(shared_config().value.id, "");
    // Three failures are logged before the load gives up and leaves the id empty.
    EXPECT_EQ(log.count("tov_common::config|error|Failed to generate new id"), 3);
    EXPECT_FALSE(std::filesystem::exists(main_file()));
  });
}

TEST(DeviceIdTest, GeneratedIdFollowsHardwareAddressOrHostName) {
  struct Case {
    const char* name;
    const char* hostname_flag;  // nullptr: not set
    QueryResult<std::string> host;
    std::vector<HardwareAddress> addresses;
    std::optional<std::string> id;
  };
  const auto host = QueryResult<std::string>::success("My Mac");
  const Case cases[] = {
      {"address", nullptr, host, {kAddress}, kAddressId},
      {"all-zero and long addresses skipped", nullptr, host,
       {HardwareAddress(6, 0), HardwareAddress(8, 1), {0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF}},
       "536870911"},
      {"no address", nullptr, host, {HardwareAddress(6, 0)}, std::nullopt},
      {"host name allowed", "Y", host, {kAddress}, "My-Mac"},
      {"lower-case flag", "y", host, {kAddress}, kAddressId},
      {"host name failure", "Y", QueryResult<std::string>::failure("no name"), {kAddress},
       kAddressId},
  };
  for (const Case& c : cases) {
    // Uses run_in_child directly because each case sets its own host. The changed setting stays in
    // the child and does not reach the next case.
    config_test::run_in_child([&] {
      use_host(c.host, c.addresses);
      if (c.hostname_flag) builtin_settings().values["allow-hostname-as-id"] = c.hostname_flag;
      LogCapture log;
      EXPECT_EQ(generate_id(), c.id) << c.name;
      if (!c.host.value && c.hostname_flag) {
        EXPECT_TRUE(log.contains(
            "tov_common::config|warning|Failed to get hostname, \"no name\", fallback to auto id"));
      }
      // A leading digit tells a generated id from a host name in this table; only the former is
      // expected in the log.
      if (c.id && c.id->front() >= '0' && c.id->front() <= '9') {
        EXPECT_TRUE(log.contains("tov_common::config|info|Generated id " + *c.id)) << c.name;
      }
    });
  }
}

// The validity rule and what a store writes, row by row.
TEST(PasswordStorageTest, ValidityTableHoldsRowByRow) {
  in_fresh_process([] {
    const std::string hashed = hashed_storage("secret", "salt");
    EXPECT_EQ(hashed.size(), 118u);
    EXPECT_EQ(decode_password_hash(hashed), password_digest("secret", "salt"));
    const std::string sealed_plain = encrypt_stored_value("plainpw", 128);
    // Sixteen bytes are just enough to hold an authentication tag, so this counts as sealed and
    // then fails to open. The row with 15 bytes is too short and passes as a plain password.
    const std::string unopenable = "00" + base64_encode(Bytes(16, 5));
    // Opens with the machine key, but the text inside is no encoded digest.
    const std::string damaged_hash =
        "01" + base64_encode(*machine_key_crypt(Bytes{'0', '0', 'x', 'y'}, true));
    struct Row {
      const char* name;
      std::string storage;
      std::string salt;
      std::optional<std::string> failure;
      std::string in_memory;  // the storage after validation
    };
    // A prefix alone proves nothing: "00abc" and "01abc" are kept as plain passwords. Only values
    // that have the form of sealed data can fail, and a hash additionally needs its salt.
    const Row rows[] = {
        {"none", "", "salt", std::nullopt, ""},
        {"one character", "0", "salt", std::nullopt, "0"},
        {"sealed plain", sealed_plain, "salt", std::nullopt, "plainpw"},
        {"00 not base64", "00abc", "salt", std::nullopt, "00abc"},
        {"00 short", "00" + base64_encode(Bytes(15, 5)), "", std::nullopt,
         "00" + base64_encode(Bytes(15, 5))},
        {"sealed unopenable", unopenable, "salt", kInvalidHashStorage, unopenable},
        {"01 not sealed", "01abc", "", std::nullopt, "01abc"},
        {"hashed", hashed, "salt", std::nullopt, hashed},
        {"hashed without salt", hashed, "", kHashStorageNeedsSalt, hashed},
        {"hashed damaged", damaged_hash, "salt", kInvalidHashStorage, damaged_hash},
        {"plain", "plain text", "", std::nullopt, "plain text"},
    };
    for (const Row& row : rows) {
      Config config;
      config.password = row.storage;
      config.salt = row.salt;
      // Validation also edits the config: an openable "00" value is replaced by its plain text,
      // and the other rows stay unchanged even when a failure is returned.
      EXPECT_EQ(validate_password_storage(config), row.failure) << row.name;
      EXPECT_EQ(config.password, row.in_memory) << row.name;
    }
    EXPECT_FALSE(decode_password_hash(damaged_hash));
    EXPECT_FALSE(decode_password_hash(sealed_plain));
  });
}

TEST(PasswordStorageTest, StoreSealsPlainKeepsHashedAndClearsInvalid) {
  in_fresh_process([] {
    const std::string hashed = hashed_storage("secret", "salt");
    Config config;
    config.id = "1";
    config.salt = "salt";

    // The same config goes through three stores: a plain password is sealed, a hashed one is
    // written exactly as given, and the hash is cleared once its salt is gone.
    config.password = "plain pw";
    write_config(config);
    const Config plain_file = read_config_file();
    EXPECT_TRUE(plain_file.password.starts_with("00"));
    EXPECT_EQ(opened(plain_file.password), "plain pw");

    config.password = hashed;
    write_config(config);
    EXPECT_EQ(read_config_file().password, hashed);

    LogCapture log;
    // Without a salt the hash can no longer be checked, so the store writes an empty password and
    // logs the reason.
    config.salt = "";
    write_config(config);
    EXPECT_EQ(read_config_file().password, "");
    EXPECT_EQ(read_config_file().salt, "");
    EXPECT_TRUE(log.contains(
        "Clearing invalid permanent password storage before storing config: " +
        std::string(kHashStorageNeedsSalt)));
  });
}

// Loading differs from storing here: the bad value is logged but stays in memory instead of being
// cleared.
TEST(PasswordStorageTest, InvalidStorageAtLoadIsLoggedAndKeptInMemory) {
  in_fresh_process([] {
    const std::string unopenable = "00" + base64_encode(Bytes(16, 5));
    write_file(main_file(), "enc_id = \"" + encrypt_stored_value("5", 128) + "\"\npassword = \"" +
                                unopenable + "\"\nsalt = \"s\"\n");
    LogCapture log;
    EXPECT_EQ(shared_config().value.password, unopenable);
    EXPECT_TRUE(log.contains("Failed to validate or decrypt permanent password storage: " +
                             std::string(kInvalidHashStorage)));
  });
}

TEST(ConfigStoreTest, StoringTwiceUnchangedIsByteStable) {
  in_fresh_process([] {
    // The password starts out plain, so the stores below have something to seal.
    write_file(main_file(), "enc_id = \"" + encrypt_stored_value("555", 128) +
                                "\"\npassword = \"pw\"\n");
    SharedConfig& shared = shared_config();
    write_config(shared.value);
    const std::string first = read_file(main_file());
    EXPECT_EQ(opened(read_config_file().password), "pw");
    write_config(shared.value);
    EXPECT_EQ(read_file(main_file()), first);
    shared.value.password = "other";
    write_config(shared.value);
    // The changed password must alter the file, which shows that the equal text above does not
    // come from writes being skipped altogether.
    EXPECT_NE(read_file(main_file()), first);
  });
}

// An empty id is written as an empty string and not as a sealed empty value.
TEST(ConfigStoreTest, EmptyIdWritesEmptyEncId) {
  in_fresh_process([] {
    write_config(Config{});
    EXPECT_EQ(read_config_file().enc_id, "");
  });
}

TEST(KeyPairTest, GeneratedPairIsValidStableAndStoredOnce) {
  in_fresh_process([] {
    LogCapture log;
    const KeyPair first = ensure_key_pair();
    const KeyPair second = ensure_key_pair();
    // The file may be written after ensure_key_pair has returned, so the test waits before reading
    // it back.
    wait_for_key_pair_stores();
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.first.size(), 64u);
    ASSERT_EQ(first.second.size(), 32u);
    Bytes derived(32);
    // Derives the public half from the 64-byte secret key, which proves that the two halves belong
    // together.
    crypto_sign_ed25519_sk_to_pk(derived.data(), first.first.data());
    EXPECT_EQ(derived, first.second);
    // The second call must return the pair already held and not generate another.
    EXPECT_EQ(log.count("Generated new keypair for id: "), 1);
    EXPECT_EQ(read_config_file().key_pair, first);
    EXPECT_EQ(shared_config().value.key_pair, first);
  });
}

TEST(KeyPairTest, MalformedPairInTheFileIsReplaced) {
  in_fresh_process([] {
    write_file(main_file(), "key_pair = [\"x\", [1, 2]]\n");
    const KeyPair pair = ensure_key_pair();
    wait_for_key_pair_stores();
    EXPECT_EQ(pair.first.size(), 64u);
    EXPECT_EQ(read_config_file().key_pair, pair);
  });
}

TEST(KeyPairTest, PairInTheFileIsUsedAsItIs) {
  in_fresh_process([] {
    Config config;
    // Arbitrary bytes of the right lengths are enough to show that a stored pair is returned
    // unaltered.
    config.key_pair = {Bytes(64, 7), Bytes(32, 8)};
    write_config(config);
    EXPECT_EQ(ensure_key_pair(), config.key_pair);
  });
}

}  // namespace
}  // namespace tov_common::config
