/*
 * Covers the life of the permanent password: storing it as a sealed hash, removing it, comparing
 * it with a preset one, judging what is in storage, and managing the salt. A new password is
 * hashed with the salt, the digest text is sealed with the machine key, and the result goes to
 * both the shared configuration and the file. Tests either go through update_permanent_password or
 * plant a storage directly with set_storage. Changing the stored password also clears the trusted
 * devices, which several tests set up first.
 */
#include "config/password.h"

#include <sodium.h>

#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "config/machine_key.h"
#include "config/sealed_value.h"
#include "config/stored_password_form.h"
#include "config/trusted_devices.h"
#include "password_security/password_alphabets.h"
#include "store_fixture.h"
#include "support/log_capture.h"

namespace tov_common::config {
namespace {

using norvane_test::LogCapture;
using testing_support::StoreTest;

// LogCapture entries are matched as target, level and message joined by "|", so this is the first
// part of each expected entry.
constexpr const char* kTarget = "tov_common::config::permanent_password";

// True for an empty text as well, so callers check the length beside it.
bool only_alpha32(const std::string& text) {
  return text.find_first_not_of(password_security::kAlpha32) == std::string::npos;
}

// The size counts raw bytes before encoding, which is what the length limits in the tables below
// are about.
std::string random_base64(std::size_t size) {
  Bytes bytes(size);
  randombytes_buf(bytes.data(), bytes.size());
  return base64_encode(bytes);
}

// The readable form of a digest. It serves both as a preset password and as the text sealed inside
// the hashed storage.
std::string digest_text(const std::string& password, const std::string& salt) {
  return "00" + base64_encode(password_digest(password, salt));
}

// "01" + B64(seal(text)): the hashed storage's shape around any text.
std::string current_form_around(const std::string& text) {
  // The content is not checked, so a test can also seal a text that is no hash.
  return "01" + base64_encode(*machine_key_crypt(Bytes(text.begin(), text.end()), true));
}

class PermanentPasswordTest : public StoreTest {
 protected:
  // Changes the configuration in memory under its lock and leaves the file alone, which allows
  // combinations that an update would not produce, such as a hash without a salt.
  static void set_storage(const std::string& storage, const std::string& salt) {
    SharedConfig& shared = shared_config();
    std::unique_lock guard(shared.lock);
    shared.value.password = storage;
    shared.value.salt = salt;
  }
  static void trust_one_device() {
    store_trusted_devices({{{7}, now_ms(), "1", "n", "p"}});
    // Makes sure there is something to clear, or devices_cleared could succeed without any
    // clearing.
    ASSERT_EQ(read_trusted_devices().size(), 1u);
  }
  // An empty list from the reader is not enough: the stored value itself must open and hold an
  // empty JSON array.
  static bool devices_cleared() {
    const OpenedValue stored = decrypt_stored_value(load_config2().trusted_devices, kSealedMarker);
    return read_trusted_devices().empty() && stored.opened && stored.text == "[]";
  }
};

TEST_F(PermanentPasswordTest, UpdateStoresTheHashWithANewSaltAndClearsTrustedDevices) {
  trust_one_device();
  ASSERT_TRUE(update_permanent_password("correct horse"));

  const Config stored = config();
  EXPECT_EQ(stored.salt.size(), 32u);
  EXPECT_TRUE(only_alpha32(stored.salt));
  // The inner text has 46 characters, "00" plus 44 of Base64 for a 32-byte digest. Sealing adds 40
  // bytes of nonce and tag, and the resulting 86 bytes become 116 characters of Base64 after "01".
  EXPECT_EQ(stored.password.size(), 118u);
  EXPECT_TRUE(stored.password.starts_with("01"));
  // Sealed texts can't be predicted, so the hash is opened and compared with a digest computed
  // from the stored salt.
  EXPECT_EQ(decode_password_hash(stored.password), password_digest("correct horse", stored.salt));
  // The file is read again to show that the change was saved and not just made in memory.
  EXPECT_EQ(read_config_file().password, stored.password);
  EXPECT_EQ(read_config_file().salt, stored.salt);
  EXPECT_TRUE(devices_cleared());
  EXPECT_TRUE(is_permanent_password_set());
}

TEST_F(PermanentPasswordTest, EveryUpdateSealsAfreshAndClearsAgain) {
  ASSERT_TRUE(update_permanent_password("pw"));
  const std::string first = config().password;
  trust_one_device();
  ASSERT_TRUE(update_permanent_password("pw"));
  // The same password gives a different sealed text but an equal hash, which also means that the
  // second update kept the existing salt.
  EXPECT_NE(config().password, first);
  EXPECT_EQ(decode_password_hash(config().password), decode_password_hash(first));
  EXPECT_TRUE(devices_cleared());
}

TEST_F(PermanentPasswordTest, EmptyPasswordRemovesAStoredOneOnly) {
  trust_one_device();
  // With the file gone beforehand, its absence after the call shows that removing a password that
  // isn't there writes nothing. The trusted device must survive too.
  remove_file("");
  EXPECT_TRUE(update_permanent_password(""));
  EXPECT_FALSE(file_exists(""));
  EXPECT_EQ(read_trusted_devices().size(), 1u);

  ASSERT_TRUE(update_permanent_password("pw"));
  trust_one_device();
  EXPECT_TRUE(update_permanent_password(""));
  EXPECT_EQ(config().password, "");
  EXPECT_EQ(read_config_file().password, "");
  EXPECT_TRUE(devices_cleared());
}

// The refusal comes before any side effect: not even a salt is made.
TEST_F(PermanentPasswordTest, ChangeDisabledRefusesAndKeepsEverything) {
  set_entry(builtin_settings(), "disable-change-permanent-password", "Y");
  EXPECT_FALSE(update_permanent_password("pw"));
  EXPECT_EQ(config().password, "");
  EXPECT_EQ(config().salt, "");
  EXPECT_FALSE(file_exists(""));
}

TEST_F(PermanentPasswordTest, PresetPasswordIsNotStoredWhileNothingIsStored) {
  struct Case {
    const char* name;
    std::string preset_password;
    std::string preset_salt;
  };
  const Case cases[] = {{"plain", "preset-pw", ""},
                        {"digest", digest_text("preset-pw", "pepper"), "pepper"}};
  for (const auto& c : cases) {
    // The loop starts from an empty storage each time because the steps below leave a password
    // behind. With nothing stored, setting the preset password succeeds without storing it. A
    // different password is stored and ends the preset's effect, and from then on even the preset
    // password is stored like any other.
    set_storage("", "");
    set_entry(preset_settings(), "password", c.preset_password);
    set_entry(preset_settings(), "salt", c.preset_salt);
    EXPECT_TRUE(is_permanent_password_preset()) << c.name;

    EXPECT_TRUE(update_permanent_password("preset-pw")) << c.name;
    EXPECT_EQ(config().password, "") << c.name;
    EXPECT_TRUE(is_permanent_password_preset()) << c.name;
    EXPECT_TRUE(is_permanent_password_set()) << c.name;

    EXPECT_TRUE(update_permanent_password("preset-pX")) << c.name;  // same length, not the preset
    EXPECT_FALSE(config().password.empty()) << c.name;
    EXPECT_FALSE(is_permanent_password_preset()) << c.name;

    EXPECT_TRUE(update_permanent_password("preset-pw")) << c.name;  // a storage exists: stored
    EXPECT_EQ(decode_password_hash(config().password),
              password_digest("preset-pw", config().salt))
        << c.name;
  }
}

TEST_F(PermanentPasswordTest, PresetValidity) {
  struct Case {
    std::string password;
    std::string salt;
    bool valid;
  };
  // Without a salt the preset is taken as plain text and must not be empty. With a salt it must be
  // "00" followed by the Base64 of exactly 32 bytes, so 31 bytes or the "01" marker make it
  // invalid.
  const Case cases[] = {
      {"", "", false},
      {"", "s", false},
      {"plain", "", true},
      {"plain", "s", false},
      {"00" + random_base64(32), "s", true},
      {"00" + random_base64(31), "s", false},
      {"01" + random_base64(32), "s", false},
  };
  for (const auto& c : cases) {
    set_entry(preset_settings(), "password", c.password);
    set_entry(preset_settings(), "salt", c.salt);
    EXPECT_EQ(is_preset_password_valid(), c.valid) << c.password << " / " << c.salt;
  }
}

TEST_F(PermanentPasswordTest, StorageCheck) {
  struct Case {
    const char* name;
    std::string storage;
    std::size_t salt_length;
    bool usable;
    const char* logged;  // error logged, or null
  };
  const std::string hashed = current_form_around(digest_text("pw", "salt"));
  // A salt is required for a hash alone, so plain and sealed plain storages are usable with length
  // 0. A marker by itself proves little: "00" with 15 bytes is too short to be sealed and counts
  // as plain text, whereas 20 bytes that can't be opened are an error. "01" with content that does
  // not open is again plain text, but content that opens to something other than a hash is an
  // error.
  const Case cases[] = {
      {"empty", "", 32, false, nullptr},
      {"one character", "a", 0, true, nullptr},
      {"plain", "abc", 0, true, nullptr},
      {"hashed with salt", hashed, 4, true, nullptr},
      {"hashed without salt", hashed, 0, false, nullptr},
      {"sealed plain", encrypt_stored_value("pw", 128), 0, true, nullptr},
      {"sealed unopenable", "00" + random_base64(20), 0, false,
       "Permanent password storage looks encrypted but cannot be decrypted"},
      {"short sealed-looking text", "00" + random_base64(15), 0, true, nullptr},
      {"current form without a hash", current_form_around("not a hash"), 4, false,
       "Permanent password storage looks current but cannot be decoded as a hash"},
      {"current form that does not open", "01" + random_base64(60), 4, true, nullptr},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps an earlier case's error from satisfying or spoiling this
    // one.
    LogCapture log;
    EXPECT_EQ(check_password_storage(c.storage, c.salt_length), c.usable) << c.name;
    if (c.logged) {
      EXPECT_TRUE(log.contains(std::string(kTarget) + "|error|" + c.logged)) << c.name;
    } else {
      // Matching on the target and separator rules out a message at any level, not just an error.
      EXPECT_FALSE(log.contains(std::string(kTarget) + "|")) << c.name;
    }
  }
}

TEST_F(PermanentPasswordTest, HashedStorageWithoutSaltIsNotSet) {
  // The digest can't be recomputed without its salt, so such a storage counts as no password,
  // while plain text needs none.
  set_storage(current_form_around(digest_text("pw", "salt")), "");
  EXPECT_FALSE(is_permanent_password_set());
  set_storage("abc", "");
  EXPECT_TRUE(is_permanent_password_set());
  set_storage("", "");
  EXPECT_FALSE(is_permanent_password_set());
}

TEST_F(PermanentPasswordTest, SaltIsFixedOnceAHashUsesIt) {
  const std::string hashed = current_form_around(digest_text("pw", "salt"));
  {
    LogCapture log;
    set_storage(hashed, "salt");
    // Replacing the salt would make the stored hash impossible to match, so the call logs an error
    // and keeps the old one.
    set_salt("other");
    EXPECT_EQ(config().salt, "salt");
    EXPECT_TRUE(log.contains(std::string(kTarget) +
                             "|error|Refusing to set salt because permanent password is hashed"));
  }
  {
    LogCapture log;
    set_storage(hashed, "");
    // An empty salt may still be filled in, because the hash is unusable without one. This is
    // logged as a warning and saved to the file.
    set_salt("salt");
    EXPECT_EQ(config().salt, "salt");
    EXPECT_EQ(read_config_file().salt, "salt");
    EXPECT_TRUE(log.contains(std::string(kTarget) +
                             "|warning|Salt is empty but permanent password is hashed and salt "
                             "is empty"));
  }
  // No hash depends on the salt of a plain password, so it can be replaced freely.
  set_storage("plain", "salt");
  set_salt("other");
  EXPECT_EQ(config().salt, "other");
}

TEST_F(PermanentPasswordTest, GetSaltMakesAndStoresOne) {
  const std::string salt = get_salt();
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_TRUE(only_alpha32(salt));
  // The second call must return the first salt, as a new one on each call would break hashes made
  // with the earlier one.
  EXPECT_EQ(get_salt(), salt);
  EXPECT_EQ(read_config_file().salt, salt);
}

}  // namespace
}  // namespace tov_common::config
