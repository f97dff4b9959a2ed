/*
 * Checks how the paths of record files, logs and IPC sockets are put together from the home
 * directory, the organisation, the application name and a suffix. Tests point HOME at a temporary
 * folder or take it away, set the name where needed, and compare whole strings. Both inputs are
 * process-wide, so they have to be put back before the next test. Socket paths lie under /tmp and
 * do not depend on HOME.
 */
#include "config/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace tov_common::config {
namespace {

using config_test::TempHome;

// Restores the application name after each test.
class PathsTest : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ends the test early, so the next test still starts from the
  // default name.
  ~PathsTest() override { set_app_name("Norvane"); }
  TempHome home_;
};

TEST_F(PathsTest, DefaultNamesBuildEveryPath) {
  const std::string home = home_.path().string();
  const std::string dir = home + "/Library/Preferences/" + org_name() + ".Norvane";
  EXPECT_EQ(org_name().size(), 11u);
  // The folder path ends in a slash, so its parent_path() is the folder itself without the slash,
  // not the folder above.
  EXPECT_EQ(config_dir("").string(), dir + "/");
  EXPECT_EQ(config_file_path("").string(), dir + "/Norvane.toml");
  EXPECT_EQ(config_file_path("2").string(), dir + "/Norvane2.toml");
  EXPECT_EQ(config_file_path("_local").string(), dir + "/Norvane_local.toml");
  EXPECT_EQ(config_file_path("_hwcodec").string(), dir + "/Norvane_hwcodec.toml");
  EXPECT_EQ(log_dir().string(), home + "/Library/Logs/Norvane");
  EXPECT_EQ(ipc_socket_path("_service"), "/tmp/Norvane-service/ipc_service");
  EXPECT_EQ(ipc_socket_path(""), "/tmp/Norvane-" + std::to_string(geteuid()) + "/ipc");
}

// The space turns into a hyphen only in the folder below Preferences; file, log and socket names
// keep it.
TEST_F(PathsTest, RenamedApplicationWithSpaceKeepsItInFileAndSocketNames) {
  set_app_name("My App");
  const std::string home = home_.path().string();
  const std::string dir = home + "/Library/Preferences/" + org_name() + ".My-App";
  EXPECT_EQ(config_dir("").string(), dir + "/");
  EXPECT_EQ(config_file_path("").string(), dir + "/My App.toml");
  EXPECT_EQ(config_file_path("2").string(), dir + "/My App2.toml");
  EXPECT_EQ(log_dir().string(), home + "/Library/Logs/My App");
  EXPECT_EQ(ipc_socket_dir(501, "_service"), "/tmp/My App-service");
  EXPECT_EQ(ipc_socket_path("_service"), "/tmp/My App-service/ipc_service");
  EXPECT_EQ(ipc_socket_path("_x"), "/tmp/My App-" + std::to_string(geteuid()) + "/ipc_x");
}

TEST_F(PathsTest, DotInsideBaseNameStays) {
  set_app_name("a.b");
  // The suffix and ".toml" are appended to the whole name. Replacing an extension instead would
  // turn "a.b2" into "a.toml" and lose the suffix.
  EXPECT_EQ(config_file_path("2").filename().string(), "a.b2.toml");
}

TEST_F(PathsTest, EmptyApplicationNameLeavesOnlyTheOrganisation) {
  set_app_name("");
  const std::string prefs = home_.path().string() + "/Library/Preferences";
  // The dot that joins organisation and application disappears along with the empty name, and the
  // file name is just the suffix.
  EXPECT_EQ(config_dir("").string(), prefs + "/" + org_name() + "/");
  EXPECT_EQ(config_file_path("2").string(), prefs + "/" + org_name() + "/2.toml");
}

TEST(PathsHomeTest, ApplicationSupportInsideHomeIsReplacedToo) {
  TempHome home;
  const std::string odd_home = home.path().string() + "/Application Support";
  setenv("HOME", odd_home.c_str(), 1);
  // The replacement runs over the home part as well, so the record ends up beside HOME rather than
  // below it: "/Application Support" becomes "/Preferences" there too.
  EXPECT_EQ(config_file_path("2").string(),
            home.path().string() + "/Preferences/Library/Preferences/" + org_name() +
                ".Norvane/Norvane2.toml");
}

TEST(PathsHomeTest, EmptyHomeFallsBackToTheUserDatabase) {
  TempHome home;
  // A HOME that is set but empty counts as no HOME, and the entry of the real user id supplies the
  // folder.
  setenv("HOME", "", 1);
  const std::string user_home = getpwuid(getuid())->pw_dir;
  EXPECT_EQ(config_dir("").string(), user_home + "/Library/Preferences/" + org_name() + ".Norvane/");
}

TEST(PathsHomeTest, WithoutAnyHomeEveryRecordPathIsEmpty) {
  // Relies on this user id having no entry in the user database, so that neither source yields a
  // home.
  config_test::run_as_user(54321, 54321, [] {
    unsetenv("HOME");
    EXPECT_TRUE(config_dir("").empty());
    EXPECT_TRUE(config_file_path("").empty());
    EXPECT_TRUE(log_dir().empty());
  });
}

TEST(IpcSocketDirTest, PostfixSelectsSharedOrPerUserDirectory) {
  struct Case {
    const char* postfix;
    const char* dir;
  };
  // "_service" must match exactly, while "_uinput_" matches as a prefix: "_uinput_1" is shared,
  // but "_uinput" and "_servicex" get the directory of user 501.
  const Case cases[] = {
      {"_service", "/tmp/Norvane-service"},  {"_uinput_", "/tmp/Norvane-service"},
      {"_uinput_1", "/tmp/Norvane-service"}, {"_uinput", "/tmp/Norvane-501"},
      {"_servicex", "/tmp/Norvane-501"},     {"", "/tmp/Norvane-501"},
  };
  for (const Case& c : cases) EXPECT_EQ(ipc_socket_dir(501, c.postfix), c.dir) << c.postfix;
}

}  // namespace
}  // namespace tov_common::config
