/*
 * Feeds signed JSON to the custom client code and checks what changed in the application name, the
 * directories derived from it and the setting maps. Most tests go through the fixture's `apply`,
 * which signs with a key made for that test and passes the matching public text, so the signature
 * fits and the outcome depends on the JSON alone. The rejection test calls the function directly
 * to break the signature, encoding, key or JSON one at a time. The last two tests start from a
 * file on disk instead of a string.
 */
#include "common/custom_client.h"

#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "config/paths.h"
#include "config/settings_maps.h"
#include "service_test_support.h"
#include "signing.h"

namespace {

using namespace tov_common::config;
using libkestrio::common::apply_custom_client_config;
using service_test::LogCapture;
using service_test::ServiceEnvironment;
using service_test::SigningKey;

// An absent key gives `std::nullopt`, which differs from a key stored with an empty value, so the
// tests can tell "not written" from "written empty".
std::optional<std::string> entry(const LockedOptionMap& map, const std::string& key) {
  return find_setting(map, key);
}

class CustomClientTest : public ::testing::Test {
 protected:
  ServiceEnvironment environment;
  SigningKey key;
  LogCapture log;

  // Signing and verifying use the same key pair, so a failed expectation after this call points at
  // the handling of the JSON.
  void apply(const std::string& json) { apply_custom_client_config(key.sign(json), key.public_text()); }
};

TEST_F(CustomClientTest, SignedFileRenamesTheApplicationAndMovesItsDirectories) {
  const std::string name = service_test::unique_app_name();
  apply(R"({"app-name":")" + name + R"("})");
  EXPECT_EQ(app_name(), name);
  EXPECT_EQ(log_dir(), environment.home() / "Library/Logs" / name);
  // The leading underscore of the postfix becomes a dash in the directory name, directly under
  // /tmp and outside the test's home.
  EXPECT_EQ(ipc_socket_dir(0, "_service"), "/tmp/" + name + "-service");
  EXPECT_EQ(config_file_path("2").filename(), name + "2.toml");
}

TEST_F(CustomClientTest, AppNameMayBeEmptyButMustBeText) {
  // A value of the wrong type loses only its own key: the name stays, yet the password beside it
  // is still stored.
  apply(R"({"app-name":1,"password":"kept"})");
  EXPECT_EQ(app_name(), environment.app_name());
  EXPECT_EQ(entry(preset_settings(), "password"), "kept");
  apply(R"({"app-name":null})");
  EXPECT_EQ(app_name(), environment.app_name());
  // An empty string is still text, so it replaces the name, unlike the number and the null above.
  apply(R"({"app-name":""})");
  EXPECT_EQ(app_name(), "");
}

TEST_F(CustomClientTest, SettingsGoToTheMapsOfTheirTables) {
  // Each name is looked up in tables that decide its map, and the group decides between the
  // default and the override side.
  apply(R"({
    "default-settings": {"enable-keyboard": "N", "theme": "dark", "hide-tray": "Y",
                         "view-only": "Y", "touch-mode": "Y", "flag": true, "count": 1, "none": null},
    "override-settings": {"view-only": "N", "hide-tray": "N", "custom-fps": "30"}})");
  EXPECT_EQ(entry(default_settings(), "enable-keyboard"), "N");
  EXPECT_EQ(entry(local_default_settings(), "enable-keyboard"), std::nullopt);
  EXPECT_EQ(entry(local_default_settings(), "theme"), "dark");
  // The name arrives as "view-only" but is stored with an underscore, while "custom-fps" below
  // keeps its dash.
  EXPECT_EQ(entry(default_display_options(), "view_only"), "Y");
  EXPECT_EQ(entry(override_display_options(), "view_only"), "N");
  EXPECT_EQ(entry(override_display_options(), "custom-fps"), "30");
  EXPECT_EQ(entry(override_settings(), "view_only"), std::nullopt);
  // "touch-mode" stands in the display table first.
  EXPECT_EQ(entry(default_display_options(), "touch-mode"), "Y");
  EXPECT_EQ(entry(local_default_settings(), "touch-mode"), std::nullopt);
  // Both groups write the one built-in map; the override comes second.
  EXPECT_EQ(entry(builtin_settings(), "hide-tray"), "N");
  // Only string values are taken. Unknown names would otherwise reach several maps, so the skipped
  // ones are looked for in more than one.
  for (const char* skipped : {"flag", "count", "none"}) {
    EXPECT_EQ(entry(default_settings(), skipped), std::nullopt) << skipped;
    EXPECT_EQ(entry(builtin_settings(), skipped), std::nullopt) << skipped;
  }
  // The group's own name must not be stored as a preset, as a top-level text key such as
  // "password" is.
  EXPECT_EQ(entry(preset_settings(), "default-settings"), std::nullopt);
}

TEST_F(CustomClientTest, UnknownNamesAreWrittenInBothFormsToEveryTarget) {
  // At the third character '-' (0x2D) sorts before '_' (0x5F), so "b" is written first and "a"
  // then overwrites it under both spellings.
  apply(R"({"default-settings": {"my_custom-key": "a", "my-custom-key": "b", "view_only": "c"}})");
  for (const LockedOptionMap* map : {&default_display_options(), &local_default_settings(),
                                     &default_settings(), &builtin_settings()}) {
    // "my_custom-key" sorts after "my-custom-key", so its value remains.
    EXPECT_EQ(entry(*map, "my_custom_key"), "a");
    EXPECT_EQ(entry(*map, "my-custom-key"), "a");
    // A display key is known only in its dash form.
    EXPECT_EQ(entry(*map, "view_only"), "c");
    EXPECT_EQ(entry(*map, "view-only"), "c");
  }
}

TEST_F(CustomClientTest, DefaultEntriesCanBeReplacedAndNonObjectSettingsChangeNothing) {
  // An array where an object is expected and a number at the top level are passed over without
  // stopping the default group from being applied.
  apply(R"({"default-settings": {"key": "replaced"}, "override-settings": ["x"], "note": 5})");
  EXPECT_EQ(entry(default_settings(), "key"), "replaced");
  EXPECT_EQ(entry(preset_settings(), "note"), std::nullopt);
  EXPECT_EQ(entry(preset_settings(), "override-settings"), std::nullopt);
}

TEST_F(CustomClientTest, RejectedContentChangesNothing) {
  std::string marker = service_test::unique_app_name();
  // The text holds a new name and a preset under `key`, so wrongly accepting it would show in two
  // independent places.
  const auto message_with = [](const std::string& key) {
    return R"({"app-name":"Changed",")" + key + R"(":"p"})";
  };
  // The case that strips the padding needs a signed text whose base64 has some.
  while ((crypto_sign_BYTES + message_with(marker).size()) % 3 == 0) marker += "m";
  // The signature takes 64 bytes. A 62-byte message would give 126 bytes, a multiple of three
  // without padding; one more "m" makes 127 and the base64 ends in "==". Without padding,
  // `find('=')` below would return npos and the "stripped" case would be the whole valid text.
  const std::string message = message_with(marker);
  const std::string good = key.sign(message);
  const SigningKey other;
  // The object is one level and the arrays add 128, so the depth is 129, one past the accepted
  // limit.
  std::string deep = R"({"a":)" + std::string(128, '[') + std::string(128, ']') + "}";
  // The cases fail at different stages: decoding the text, reading the key, checking the
  // signature, parsing the JSON. The 40-character cut is whole base64 and decodes to 30 bytes, too
  // short for a signature, so it fails at the signature and not at the decoding.
  const struct {
    std::string text;
    std::string key;
    std::string record;
  } cases[] = {
      {other.sign(message), key.public_text(), "Failed to dec custom client config"},
      {good.substr(0, 20) + "\n" + good.substr(20), key.public_text(), "Failed to decode custom client config"},
      {good.substr(0, good.find('=')), key.public_text(), "Failed to decode custom client config"},
      {good + "=", key.public_text(), "Failed to decode custom client config"},
      {good, key.public_text().substr(0, 40), "Failed to parse public key of custom client"},
      {good.substr(0, 40), key.public_text(), "Failed to dec custom client config"},
      {key.sign(R"(["app-name"])"), key.public_text(), "Failed to parse custom client config"},
      {key.sign(message + " {}"), key.public_text(), "Failed to parse custom client config"},
      {key.sign(deep), key.public_text(), "Failed to parse custom client config"},
  };
  for (const auto& [text, verification_key, record] : cases) {
    apply_custom_client_config(text, verification_key);
    EXPECT_TRUE(log.contains(record)) << record;
    EXPECT_EQ(app_name(), environment.app_name());
    EXPECT_EQ(entry(preset_settings(), marker), std::nullopt);
  }
}

TEST_F(CustomClientTest, NestingUpTo128LevelsIsAccepted) {
  // The object plus 127 arrays makes exactly 128 levels. The stored "deep" value proves that the
  // text was parsed and applied.
  apply(R"({"deep":"p","a":)" + std::string(127, '[') + std::string(127, ']') + "}");
  EXPECT_EQ(entry(preset_settings(), "deep"), "p");
}

TEST_F(CustomClientTest, FileBesideTheExecutableIsTrimmedAndApplied) {
  const auto executable = environment.home() / "bundle/MacOS/service";
  const auto path = libkestrio::common::custom_client_file_path(executable);
  ASSERT_TRUE(path);
  // The path is compared with its ".." still in place, since it is built from the executable's
  // folder without being normalised.
  EXPECT_EQ(*path, environment.home() / "bundle/MacOS/../Resources/custom.txt");
  // The MacOS folder must really exist, because the system walks through it before it resolves the
  // "..".
  std::filesystem::create_directories(environment.home() / "bundle/MacOS");
  std::filesystem::create_directories(environment.home() / "bundle/Resources");
  // The trailing no-break space shows that trimming goes beyond ASCII blanks. The temporary stream
  // closes at the end of this statement, so the text is on disk before the load.
  std::ofstream(*path) << "  \t" << key.sign(R"({"app-name":"Trimmed"})") << "\u00a0\n";
  libkestrio::common::load_custom_client_file(*path, key.public_text());
  EXPECT_EQ(app_name(), "Trimmed");
}

TEST_F(CustomClientTest, MissingOrUnreadableFileIsSkipped) {
  // An absent file and a directory in place of a file are both passed over without a log record.
  libkestrio::common::load_custom_client_file(environment.home() / "absent.txt", key.public_text());
  libkestrio::common::load_custom_client_file(environment.home(), key.public_text());
  EXPECT_TRUE(log.records().empty());
  const auto path = environment.home() / "latin1.txt";
  // These two bytes are not valid UTF-8. The file can be opened, so this time the failure is
  // logged.
  std::ofstream(path) << "\xff\xfe";
  libkestrio::common::load_custom_client_file(path, key.public_text());
  EXPECT_TRUE(log.contains("Failed to read custom client config"));
  EXPECT_FALSE(libkestrio::common::custom_client_file_path("/"));
}

}  // namespace
