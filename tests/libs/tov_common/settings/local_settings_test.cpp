/*
 * Exercises the local settings record: loading and writing its TOML file, and answering single
 * options from overrides, stored values and defaults. The fixture adds a reset of the shared
 * record and of the local default and override maps to what StoreTest does. Tests either write raw
 * text and load it, or call set_local_option and then compare the answer with what reached the
 * file.
 */
#include "config/local_settings.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "config/local_settings_options.h"
#include "store_fixture.h"
#include "support/log_capture.h"

namespace tov_common::config {
namespace {

using norvane_test::LogCapture;
using testing_support::StoreTest;

class LocalSettingsTest : public StoreTest {
 protected:
  // The base SetUp runs first because it points HOME at the temporary directory. The shared record
  // outlives a test, so without the reset options stored by one test would be answered in the
  // next.
  void SetUp() override {
    StoreTest::SetUp();
    saved_local_defaults_ = local_default_settings().values;
    SharedLocalSettings& shared = shared_local_settings();
    std::unique_lock guard(shared.lock);
    shared.value = LocalSettings{};
  }
  // Each lock lives in its own block, so the two maps are never locked together. Defaults get
  // their saved copy back, while overrides are simply emptied.
  void TearDown() override {
    {
      std::unique_lock guard(local_default_settings().lock);
      local_default_settings().values = saved_local_defaults_;
    }
    {
      std::unique_lock guard(local_override_settings().lock);
      local_override_settings().values.clear();
    }
    StoreTest::TearDown();
  }

  static void write_file(const std::string& text) {
    // SetUp removes the config directory and an ofstream does not create missing directories, so
    // the parent is made first. The temporary stream closes at the end of its statement, so the
    // text is complete before the next load.
    const auto path = config_file_path("_local");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // Reads the file and not the shared record, so a test sees what was really stored.
  static OptionMap stored_options() { return load_local_settings().options; }

  OptionMap saved_local_defaults_;
};

TEST_F(LocalSettingsTest, NoFileGivesDefaults) {
  EXPECT_EQ(load_local_settings(), LocalSettings{});
  EXPECT_EQ(get_local_option("lang"), "it");
  EXPECT_EQ(get_local_option("theme"), "");
  EXPECT_FALSE(file_exists("_local"));
}

// The values include -1, the largest signed 32-bit number, quotes inside a string, a key with a
// space and a line break, so escaping has to work in both directions.
TEST_F(LocalSettingsTest, RoundTripKeepsEveryFieldInFileOrder) {
  LocalSettings settings;
  settings.remote_id = "123 456";
  settings.kb_layout_type = "Not ISO";
  settings.size = {-1, 2, 300, 2147483647};
  settings.fav = {"1", "two \"quoted\""};
  settings.options = {{"theme", "dark"}, {"odd key", "a\nb"}};
  settings.ui_options = {{"tab", "1"}};
  write_local_settings(settings);
  EXPECT_EQ(load_local_settings(), settings);

  std::ifstream in(config_file_path("_local"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each key is searched from the start of the text and may not lie before the key ahead of it;
  // starting at 0 lets the first key open the file.
  std::size_t last = 0;
  for (const char* key : {"remote_id =", "kb_layout_type =", "size =", "fav =", "[options]",
                          "[ui_options]"}) {
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key;
    last = at;
  }
}

// A list or table with one wrong entry is dropped as a whole: fav = ["a", 1] loads as empty and
// not as {"a"}, and n = 1 empties options. The other fields keep their values, and an unknown key
// is ignored.
TEST_F(LocalSettingsTest, UnreadableFieldsFallBackOneByOne) {
  struct Case {
    const char* text;
    LocalSettings expected;
  };
  // size is not set here, so a row whose size has three numbers or a string among them expects
  // base itself, with the default size.
  LocalSettings base;
  base.remote_id = "9";
  base.fav = {"a"};
  base.options = {{"k", "v"}};
  // Works on a copy of base, so a change made for one row does not reach the others.
  const auto with = [&](auto change) {
    LocalSettings settings = base;
    change(settings);
    return settings;
  };
  const Case cases[] = {
      {"remote_id = \"9\"\nsize = [1, 2, 3]\nfav = [\"a\"]\n[options]\nk = \"v\"\n", base},
      {"remote_id = \"9\"\nsize = [1, 2, 3, \"4\"]\nfav = [\"a\"]\n[options]\nk = \"v\"\n", base},
      {"remote_id = 9\nfav = [\"a\"]\nunknown = 1\n[options]\nk = \"v\"\n",
       with([](LocalSettings& s) { s.remote_id.clear(); })},
      {"remote_id = \"9\"\nfav = [\"a\", 1]\n[options]\nk = \"v\"\n",
       with([](LocalSettings& s) { s.fav.clear(); })},
      {"remote_id = \"9\"\nfav = [\"a\"]\n[options]\nk = \"v\"\nn = 1\n",
       with([](LocalSettings& s) { s.options.clear(); })},
      {"remote_id = \"9\"\nsize = [1, 2, 3, 4]\nfav = [\"a\"]\n[options]\nk = \"v\"\n",
       with([](LocalSettings& s) { s.size = {1, 2, 3, 4}; })},
  };
  for (const auto& c : cases) {
    write_file(c.text);
    EXPECT_EQ(load_local_settings(), c.expected) << c.text;
  }
}

// A repeated key makes the TOML itself invalid, so no field survives, not even the well-formed
// fav.
TEST_F(LocalSettingsTest, RepeatedKeyFailsTheWholeFile) {
  write_file("remote_id = \"1\"\nremote_id = \"2\"\nfav = [\"a\"]\n");
  LogCapture log;
  EXPECT_EQ(load_local_settings(), LocalSettings{});
  EXPECT_TRUE(log.contains("tov_common::config|error|Failed to load config '" +
                           config_file_path("_local").string() + "': Bad TOML data"));
}

// The word "default" is stored as an empty value, which hides "it". Setting an empty value removes
// the entry instead, and "it" is answered again.
TEST_F(LocalSettingsTest, LangDefaultHidesTheBuiltInLanguage) {
  set_local_option("lang", "default");
  EXPECT_EQ(get_local_option("lang"), "");
  EXPECT_EQ(stored_options(), (OptionMap{{"lang", ""}}));

  remove_file("_local");
  set_local_option("lang", "default");  // written again although nothing changed
  EXPECT_TRUE(file_exists("_local"));

  set_local_option("lang", "");
  EXPECT_EQ(get_local_option("lang"), "it");
  EXPECT_EQ(stored_options(), OptionMap{});
}

// A value equal to the default removes the entry, so the option follows the default again. With
// nothing stored there is nothing to remove, and no file appears.
TEST_F(LocalSettingsTest, ValueEqualToTheDefaultRemovesTheStoredOne) {
  set_local_option("lang", "fr");
  EXPECT_EQ(get_local_option("lang"), "fr");
  set_local_option("lang", "it");
  EXPECT_EQ(stored_options(), OptionMap{});
  EXPECT_EQ(get_local_option("lang"), "it");

  remove_file("_local");
  set_local_option("lang", "it");
  EXPECT_FALSE(file_exists("_local"));
}

// Once the override exists, setting the option drops the stored "dark" even though the same value
// is passed again.
TEST_F(LocalSettingsTest, OverrideIsAnsweredAndNeverStored) {
  set_local_option("theme", "dark");
  set_entry(local_override_settings(), "theme", "light");
  set_local_option("theme", "dark");
  EXPECT_EQ(stored_options(), OptionMap{});
  EXPECT_EQ(get_local_option("theme"), "light");
}

// The shared record still holds the theme after the file is gone, so the second call sees no
// change. An absent option set to an empty string counts as unchanged too.
TEST_F(LocalSettingsTest, SameValueDoesNotWrite) {
  set_local_option("theme", "dark");
  remove_file("_local");
  set_local_option("theme", "dark");
  set_local_option("absent", "");
  EXPECT_FALSE(file_exists("_local"));
  set_local_option("theme", "light");
  EXPECT_EQ(stored_options(), (OptionMap{{"theme", "light"}}));
}

}  // namespace
}  // namespace tov_common::config
