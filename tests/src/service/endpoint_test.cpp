/*
 * Binds real Unix sockets under /tmp and checks the folder, socket and pid file that result, along
 * with the errors and log records when a bind is refused. The fixture drives the `bind_server`
 * coroutine to its end on one io_context, so each test sets up a folder, binds, then inspects the
 * file system. Several tests change owners and expect uid 0, so they need to run as root. The
 * later tests call the pid file, folder cleaning and folder identity functions directly, without a
 * server.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "config/paths.h"
#include "ipc/accept_loop.h"
#include "ipc/bind_server.h"
#include "ipc/pid_file.h"
#include "ipc/socket_dir.h"
#include "service_test_support.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace libkestrio::ipc;
using norvane_test::read_file;
using service_test::LogCapture;
using service_test::run_until_done;
using service_test::ServiceEnvironment;

// Uses `lstat`, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A socket file with nobody listening on it.
void leave_stale_socket(const std::string& path) {
  // Binding creates the file and closing the descriptor does not remove it, so the path stays
  // while connections to it are refused.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most one byte less than the array is copied, so the zeroed structure keeps its terminating
  // null.
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

class EndpointTest : public ::testing::Test {
 protected:
  ServiceEnvironment environment;
  LogCapture log;
  boost::asio::io_context context{1};

  // Runs the coroutine to its end and hands back either the listener or the error. This member
  // hides the system call of the same name, which is why the tests below write `::bind` for the
  // latter.
  std::variant<Listener, IpcError> bind(const std::string& postfix) {
    return run_until_done(context, bind_server(postfix)).value();
  }
  // Takes the effective uid, so the result is the folder that a bind by this process would use.
  std::string dir(const std::string& postfix) {
    return tov_common::config::ipc_socket_dir(geteuid(), postfix);
  }
};

TEST_F(EndpointTest, FreshEndpointGetsTheModesOfItsClass) {
  // The first two endpoints are open to other users: 0711 lets them pass through the folder
  // without listing it, and 0666 lets them connect. The other two are for the owner alone.
  const struct {
    std::string postfix;
    mode_t dir_mode;
    mode_t socket_mode;
  } cases[] = {{"_service", 0711, 0666}, {"_uinput_1", 0711, 0666}, {"", 0700, 0600}, {"_cm", 0700, 0600}};
  for (const auto& [postfix, dir_mode, socket_mode] : cases) {
    // The listener lives until the end of the loop body, so the checks see the files of a running
    // server.
    auto bound = bind(postfix);
    ASSERT_TRUE(std::holds_alternative<Listener>(bound)) << postfix;
    const std::string path = tov_common::config::ipc_socket_path(postfix);
    EXPECT_EQ(mode_of(dir(postfix)), dir_mode) << postfix;
    EXPECT_EQ(mode_of(path), socket_mode) << postfix;
    // The pid file stays private to its owner even where the socket is open to everyone.
    EXPECT_EQ(mode_of(path + ".pid"), 0600) << postfix;
    EXPECT_EQ(read_file(path + ".pid"), std::to_string(getpid())) << postfix;
  }
  EXPECT_TRUE(log.contains("Started protected ipc service server: postfix=_service"));
  EXPECT_TRUE(log.contains("Started ipc_uinput_1 server at path: /tmp/" + environment.app_name() +
                           "-service/ipc_uinput_1"));
}

// Any local user may plant an entry at the protected folder's path in /tmp before root starts:
// root moves it aside and makes the folder anew. A user's own folder path is refused and kept.
TEST_F(EndpointTest, PlantedParentIsMovedAsideByRootOrRefused) {
  const struct {
    std::string postfix;
    bool served;
  } cases[] = {{"_service", true}, {"_uinput_1", true}, {"", false}};
  for (const auto& [postfix, served] : cases) {
    norvane_test::TempDir target;
    const std::string parent = dir(postfix);
    // Clears whatever is at the path, since a link cannot be created over an existing entry.
    fs::remove_all(parent);
    fs::create_directory_symlink(target.path(), parent);
    auto bound = bind(postfix);
    // Holds for both outcomes: neither the refused nor the served bind may create anything through
    // the link.
    EXPECT_TRUE(fs::is_empty(target.path())) << postfix;
    if (!served) {
      ASSERT_TRUE(std::holds_alternative<IpcError>(bound)) << postfix;
      EXPECT_TRUE(std::get<IpcError>(bound).text.starts_with(
          "failed to open ipc parent dir (no-follow): postfix=" + postfix + ", parent=" + parent));
      // A refusal leaves the planted link where it was.
      EXPECT_TRUE(fs::is_symlink(parent)) << postfix;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Listener>(bound)) << postfix;
    EXPECT_FALSE(fs::is_symlink(parent)) << postfix;
    EXPECT_EQ(mode_of(parent), 0711) << postfix;
    EXPECT_TRUE(log.contains("Moved " + parent + " aside to " + parent + ".untrusted-")) << postfix;
    // The end of the new name is not known here, so /tmp is searched by prefix. The entry must
    // still be a link, which shows it was renamed and not resolved, and it is then removed so that
    // runs leave nothing behind.
    for (const auto& entry : fs::directory_iterator("/tmp")) {
      if (entry.path().string().starts_with(parent + ".untrusted-")) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(entry.path())));
        fs::remove(entry.path());
      }
    }
  }
}

TEST_F(EndpointTest, StaleSocketIsRemovedAndTheBindSucceeds) {
  fs::create_directory(dir("_service"));
  // Set explicitly because the umask can trim the mode given at creation. With the right mode and
  // owner the folder needs no correction, so the stale socket has to be recognised for itself.
  chmod(dir("_service").c_str(), 0711);
  const std::string path = tov_common::config::ipc_socket_path("_service");
  leave_stale_socket(path);
  // The file names a living process, this one, yet the bind must still succeed: a live pid alone
  // does not make the endpoint count as in use. The blanks also show that the file was rewritten,
  // as they are gone afterwards.
  std::ofstream(path + ".pid") << " " << getpid() << "\n";
  EXPECT_TRUE(std::holds_alternative<Listener>(bind("_service")));
  EXPECT_EQ(read_file(path + ".pid"), std::to_string(getpid()));
}

TEST_F(EndpointTest, CorrectedDirectoryIsCleanedOfSocketAndPidFile) {
  const std::string parent = dir("_service");
  fs::create_directory(parent);
  // Both mode and owner are wrong here. For this endpoint that is corrected, whereas the ordinary
  // endpoint in the next test is refused.
  chmod(parent.c_str(), 0755);
  ASSERT_EQ(chown(parent.c_str(), 65534, 65534), 0);
  const std::string pid_path = tov_common::config::ipc_socket_path("_service") + ".pid";
  // A link at the pid file's name would send a careless write into a system file.
  ASSERT_EQ(symlink("/etc/hostname", pid_path.c_str()), 0);
  EXPECT_TRUE(std::holds_alternative<Listener>(bind("_service")));
  struct stat status {};
  ASSERT_EQ(stat(parent.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_mode & 07777, 0711u);
  // The planted link was removed, not followed, and a real pid file took its place.
  EXPECT_FALSE(fs::is_symlink(pid_path));
  EXPECT_EQ(read_file(pid_path), std::to_string(getpid()));
}

TEST_F(EndpointTest, OrdinaryDirectoryOfAnotherOwnerIsUnsafe) {
  const std::string parent = dir("");
  fs::create_directory(parent);
  // The mode is already right, so the foreign owner is the one thing left to object to.
  chmod(parent.c_str(), 0700);
  ASSERT_EQ(chown(parent.c_str(), 65534, 65534), 0);
  auto bound = bind("");
  ASSERT_TRUE(std::holds_alternative<IpcError>(bound));
  EXPECT_EQ(std::get<IpcError>(bound).text,
            "unsafe ipc parent owner, postfix=, expected uid 0, got 65534: " + parent);
}

TEST_F(EndpointTest, PidFileLinkIsNotWrittenThroughButTheServerStarts) {
  const std::string parent = dir("_cm");
  fs::create_directory(parent);
  // Mode and owner are both right, so the folder is not cleaned and the link is still there when
  // the pid file is written.
  chmod(parent.c_str(), 0700);
  const std::string pid_path = tov_common::config::ipc_socket_path("_cm") + ".pid";
  norvane_test::TempDir elsewhere;
  const fs::path target = elsewhere.path() / "target";
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), pid_path.c_str()), 0);
  // Failing to write the pid file is only logged, and the endpoint is served without it.
  EXPECT_TRUE(std::holds_alternative<Listener>(bind("_cm")));
  EXPECT_EQ(read_file(target), "keep");
  EXPECT_TRUE(log.contains("Failed to write pid file for postfix '_cm', path='" + pid_path +
                           "', err=failed to open pid file with no-follow"));
}

TEST_F(EndpointTest, SecondServerOnALiveServiceEndpointFailsAndLeavesItAlone) {
  // The loop stays suspended on the shared context, so it goes on running while the second bind
  // below drives that context and can answer the bind's probe.
  boost::asio::co_spawn(context, accept_loop("_service", PeerRules{}), boost::asio::detached);
  // Gives the first server time to create its socket; the next assertion confirms that it did.
  context.run_for(std::chrono::milliseconds(50));
  const std::string path = tov_common::config::ipc_socket_path("_service");
  ASSERT_TRUE(fs::exists(path));
  auto second = bind("_service");
  ASSERT_TRUE(std::holds_alternative<IpcError>(second));
  EXPECT_EQ(std::get<IpcError>(second).text, "Address already in use");
  EXPECT_TRUE(log.contains("Failed to start ipc_service server at path " + path +
                           ": Address already in use"));
  // The live server's socket must not be deleted as if it were stale.
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(EndpointTest, SilentServiceCountsAsAbsent) {
  fs::create_directory(dir("_service"));
  chmod(dir("_service").c_str(), 0711);
  const std::string path = tov_common::config::ipc_socket_path("_service");
  // Listens and accepts (the backlog) but never answers.
  const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The kernel completes connections up to the backlog without any accept call, so the probe
  // connects and then waits for an answer that does not come.
  ASSERT_EQ(listen(silent, 8), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(std::holds_alternative<Listener>(bind("_service")));
  // The lower bound shows that the bind waited for a reply before it took over the path, and did
  // not give up at once.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  close(silent);
}

TEST_F(EndpointTest, DirectorySwappedWhileBindingLeavesNoSocketBehind) {
  const std::string parent = dir("_service");
  fs::create_directory(parent);
  chmod(parent.c_str(), 0711);
  const std::string path = tov_common::config::ipc_socket_path("_service");
  // A silent server keeps the bind in its probe while the directory is swapped for a link.
  const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(silent, 8), 0);
  norvane_test::TempDir elsewhere;
  const fs::path target = elsewhere.path() / "target";
  fs::create_directory(target);
  // The listening socket becomes readable once the probe has connected, so the swap falls inside
  // the bind and not before it. If nobody connects within five seconds the thread returns without
  // swapping, and the error assertion below fails instead of the test hanging.
  std::thread swapper([&] {
    pollfd waiting{silent, POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1) return;
    // The open folder moves away and a link takes its name. A rename works only within one file
    // system, so the temporary directory has to share one with the parent.
    fs::rename(parent, elsewhere.path() / "moved");
    fs::create_directory_symlink(target, parent);
  });
  auto bound = bind("_service");
  // The thread polls `silent`, so it must finish before the descriptor is closed.
  swapper.join();
  close(silent);
  ASSERT_TRUE(std::holds_alternative<IpcError>(bound));
  EXPECT_EQ(std::get<IpcError>(bound).text,
            "ipc parent dir changed while binding: postfix=_service, parent=" + parent);
  EXPECT_TRUE(fs::is_symlink(parent));
  // The folder behind the link must hold no socket, even though the path led there when the bind
  // went on.
  EXPECT_TRUE(fs::is_empty(target));
  // Removes only the link, not the folder it points to.
  fs::remove(parent);
}

TEST(PidFileTest, ReadsOnlyAPositiveNumber) {
  norvane_test::TempDir dir;
  const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  // Blanks around the number and a plus sign are accepted. Zero, negative numbers, words, an empty
  // file and a second number after a gap all give no pid.
  const struct {
    std::string content;
    std::optional<pid_t> pid;
  } cases[] = {{"123", 123}, {" 42\n", 42}, {"+7", 7}, {"0", std::nullopt}, {"-5", std::nullopt},
               {"abc", std::nullopt}, {"", std::nullopt}, {"12 34", std::nullopt}};
  for (const auto& [content, pid] : cases) {
    std::ofstream(dir.path() / "ipc.pid", std::ios::trunc) << content;
    EXPECT_EQ(read_pid_file(dir_fd, "ipc.pid"), pid) << '"' << content << '"';
  }
  fs::remove(dir.path() / "ipc.pid");
  // The target gets a valid number, so an empty result can only mean that the link was not
  // followed.
  fs::create_symlink(dir.path() / "other", dir.path() / "ipc.pid");
  std::ofstream(dir.path() / "other") << "99";
  EXPECT_EQ(read_pid_file(dir_fd, "ipc.pid"), std::nullopt);
  close(dir_fd);
}

TEST(ScrubSocketDirTest, RemovesEntriesWithoutFollowingLinks) {
  norvane_test::TempDir dir;
  norvane_test::TempDir outside;
  const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  fs::create_directory_symlink(outside.path(), dir.path() / "link");
  fs::create_directory(dir.path() / "empty");
  fs::create_directories(dir.path() / "full/inner");
  std::ofstream(outside.path() / "kept");
  // The function returns an error or nothing, so a false result means success. That includes the
  // entry that does not exist.
  EXPECT_FALSE(scrub_socket_dir(dir_fd, dir.path(), "link"));
  EXPECT_FALSE(scrub_socket_dir(dir_fd, dir.path(), "empty"));
  EXPECT_FALSE(scrub_socket_dir(dir_fd, dir.path(), "absent"));
  EXPECT_TRUE(fs::exists(outside.path() / "kept"));
  EXPECT_FALSE(fs::exists(dir.path() / "link"));
  EXPECT_FALSE(fs::exists(dir.path() / "empty"));
  // A folder with content is not emptied recursively; it is reported as an error.
  auto full = scrub_socket_dir(dir_fd, dir.path(), "full");
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->text.starts_with("failed to remove preexisting ipc parent dir entry by fd"));
  // The entry must be a plain name inside the opened folder, so a slash is refused with its own
  // message.
  auto slash = scrub_socket_dir(dir_fd, dir.path(), "a/b");
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->text, "invalid ipc parent entry name (contains '/'): parent=" +
                             dir.path().string() + ", entry=a/b");
  close(dir_fd);
}

}  // namespace

namespace {

TEST(SocketDirTest, DirectorySwappedForALinkIsNoLongerTheCheckedOne) {
  service_test::ServiceEnvironment environment;
  const std::string parent = tov_common::config::ipc_socket_dir(geteuid(), "_cm");
  auto prepared = libkestrio::ipc::prepare_socket_dir("_cm", parent);
  ASSERT_TRUE(std::holds_alternative<libkestrio::ipc::SocketDir>(prepared));
  // This refers into `prepared`, which must therefore stay alive as long as `dir` is used.
  const auto& dir = std::get<libkestrio::ipc::SocketDir>(prepared);
  EXPECT_TRUE(libkestrio::ipc::is_same_directory(dir, parent));
  norvane_test::TempDir elsewhere;
  std::filesystem::rename(parent, elsewhere.path() / "moved");
  // The link leads back to the very folder that was checked, so following it would find the same
  // directory. The check must still fail, because the path itself is now a link.
  std::filesystem::create_directory_symlink(elsewhere.path() / "moved", parent);
  EXPECT_FALSE(libkestrio::ipc::is_same_directory(dir, parent));
  std::filesystem::remove(parent);
}

}  // namespace
