// The built service program with a custom-client file beside it, and peers beside it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "config/base64.h"
#include "config/paths.h"
#include "peer_process.h"
#include "service_test_support.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/ipc_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using norvane_test::read_file;
using norvane_test::TempDir;

// The key pair whose public half the test copy of the service is built with.
std::string sign_with_test_key(const std::string& message) {
  if (sodium_init() < 0) std::abort();
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed;
  seed.fill(0x5a);
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(public_key, secret_key, seed.data());
  std::string signed_message(crypto_sign_BYTES + message.size(), '\0');
  crypto_sign(reinterpret_cast<unsigned char*>(signed_message.data()), nullptr,
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key);
  return tov_common::config::base64_encode(signed_message);
}

// Runs the shell command and answers its exit status and everything it printed.
std::pair<int, std::string> run_command(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::array<char, 256> buffer{};
  std::string output;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  return {WEXITSTATUS(pclose(pipe)), output};
}

struct PeerResult {
  int status = -1;
  std::string output;
};

class ServiceProgramTest : public ::testing::Test {
 protected:
  TempDir bundle;
  TempDir home;
  std::string app = service_test::unique_app_name();
  fs::path service = bundle.path() / "MacOS/service";
  std::string socket = "/tmp/" + app + "-service/ipc_service";
  fs::path log_file = home.path() / "Library/Logs" / app / "service/service_rCURRENT.log";
  fs::path printed = home.path() / "printed";
  std::vector<pid_t> started;

  void SetUp() override {
    fs::create_directories(bundle.path() / "MacOS");
    fs::create_directories(bundle.path() / "Resources");
    fs::copy_file(SERVICE_PROGRAM, service);
    fs::copy_file(PEER_PROGRAM, bundle.path() / "MacOS" / app);
    std::ofstream(bundle.path() / "Resources/custom.txt")
        << sign_with_test_key(R"({"app-name":")" + app + R"("})") << "\n";
  }
  void TearDown() override {
    for (pid_t pid : started) norvane_test::stop_child(pid);
    std::error_code ignored;
    fs::remove_all("/tmp/" + app + "-service", ignored);
  }
  // The service's standard output and error go to the file `printed`.
  pid_t start_service(mode_t mask = 022, rlim_t descriptors = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (descriptors > 0) {
        const rlimit limit{descriptors, descriptors};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      setenv("HOME", home.path().c_str(), 1);
      const int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      umask(mask);
      execl(service.c_str(), service.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  void wait_for_socket() { ASSERT_TRUE(norvane_test::wait_for_ipc_server(socket)) << socket; }
  PeerResult peer(const fs::path& program, const std::string& arguments) {
    const std::string command = program.string() + " " + socket + " " + arguments;
    PeerResult result;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) result.output += buffer.data();
    result.status = WEXITSTATUS(pclose(pipe));
    return result;
  }
  PeerResult sibling(const std::string& arguments) { return peer(bundle.path() / "MacOS" / app, arguments); }
};

TEST_F(ServiceProgramTest, ServesOnceUnderTheCustomNameAndExchangesTheConfiguration) {
  started.push_back(start_service());
  wait_for_socket();
  const auto first = sibling("request");
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find(R"({"t":"SyncConfig","c":[)"), std::string::npos) << first.output;

  // A second instance finds the first and ends with status 0; the first keeps answering.
  const pid_t second = start_service();
  EXPECT_EQ(norvane_test::wait_exit(second, 15s), 0);
  EXPECT_EQ(read_file(log_file).find("Failed to start ipc_service: Address already in use") ==
                std::string::npos,
            false)
      << read_file(log_file);
  EXPECT_EQ(sibling("request").status, 0);

  const auto replaced = sibling("replace whitelist 10.1.2.3");
  EXPECT_EQ(replaced.status, 0) << replaced.output;
  bool stored = false;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (entry.path().filename() == app + "2.toml") {
      stored = read_file(entry.path()).find("10.1.2.3") != std::string::npos;
    }
  }
  EXPECT_TRUE(stored);
  EXPECT_NE(sibling("request").output.find("10.1.2.3"), std::string::npos);
}

// The files the process has open below the directory.
std::set<std::string> open_files_below(pid_t pid, const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(dir.string())) files.insert(target);
  }
  return files;
}

TEST_F(ServiceProgramTest, RefusedStartsLeaveTheRunningServiceItsLog) {
  const pid_t running = start_service(0);
  started.push_back(running);
  wait_for_socket();
  // More refused starts than rotated files are kept.
  constexpr int kRefusedStarts = 33;
  for (int start = 0; start < kRefusedStarts; ++start) {
    ASSERT_EQ(norvane_test::wait_exit(start_service(0), 15s), 0) << start;
  }
  // A record the running service writes after the refused starts.
  TempDir elsewhere;
  const fs::path stranger = elsewhere.path() / app;
  fs::copy_file(PEER_PROGRAM, stranger);
  EXPECT_EQ(peer(stranger, "request").status, 1);

  const fs::path log_dir = log_file.parent_path();
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(log_dir)) names.insert(entry.path().filename());
  EXPECT_EQ(names, std::set<std::string>{log_file.filename()});
  // The log's folder stays open too: its files are used through it.
  EXPECT_EQ(open_files_below(running, log_dir),
            (std::set<std::string>{log_dir.string(), log_file.string()}));
  const std::string log = read_file(log_file);
  std::size_t refusals = 0;
  for (std::size_t at = log.find("Failed to start ipc_service: "); at != std::string::npos;
       at = log.find("Failed to start ipc_service: ", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, static_cast<std::size_t>(kRefusedStarts));
  EXPECT_GT(log.find("due to executable mismatch"), log.rfind("Failed to start ipc_service: "))
      << log;
  struct stat status {};
  ASSERT_EQ(stat(log_file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(printed), "");
}

TEST_F(ServiceProgramTest, RecordsBeforeTheLogIsSetUpNeverReachTheConsole) {
  // The check mode reads the custom-client file and ends without setting up a log.
  std::ofstream(bundle.path() / "Resources/custom.txt") << "not a signed file\n";
  const auto [status, output] =
      run_command("HOME=" + home.path().string() + " " + service.string() + " --check-hwcodec-config");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(output, "");
}

TEST_F(ServiceProgramTest, OtherVariantsAndOtherExecutablesGetNoReply) {
  started.push_back(start_service());
  wait_for_socket();
  const auto close = sibling(R"(send '{"t":"Close"}')");
  EXPECT_EQ(close.status, 1) << close.output;
  EXPECT_NE(close.output.find("closed: reset by the peer"), std::string::npos) << close.output;

  TempDir elsewhere;
  const fs::path stranger = elsewhere.path() / app;
  fs::copy_file(PEER_PROGRAM, stranger);
  const auto rejected = peer(stranger, "request");
  EXPECT_EQ(rejected.status, 1) << rejected.output;
  EXPECT_EQ(sibling("request").status, 0);

  const std::string log = read_file(log_file);
  EXPECT_NE(log.find("Rejected non-sync data on protected _service IPC channel: postfix=_service, "
                     "data_kind=Discriminant(7), peer_uid=Some(0)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("due to executable mismatch: postfix=_service"), std::string::npos) << log;
  EXPECT_NE(log.find("peer_exe='" + fs::canonical(stranger).string() + "'"), std::string::npos) << log;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// In a child with the ids of uid 1001: the errno of the attempt, 0 when it succeeded.
int errno_as_other_user(const std::function<int()>& attempt) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(1001) != 0 || setuid(1001) != 0) _exit(255);
    _exit(attempt() == 0 ? 0 : errno);
  }
  return norvane_test::wait_exit(pid, 10s).value_or(-1);
}

TEST_F(ServiceProgramTest, UnderUmaskZeroNoOtherUserCanReachTheRecordsOrTheLog) {
  fs::permissions(home.path(), fs::perms(0755));
  started.push_back(start_service(0));
  wait_for_socket();
  ASSERT_EQ(sibling("replace whitelist 10.1.2.3").status, 0);
  fs::path config_dir;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (entry.path().filename() == app + "2.toml") config_dir = entry.path().parent_path();
  }
  ASSERT_FALSE(config_dir.empty());
  for (auto folder = config_dir; folder != home.path(); folder = folder.parent_path()) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  for (auto folder = log_file.parent_path(); folder != home.path(); folder = folder.parent_path()) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  const fs::path identity = config_dir / (app + ".toml");
  const fs::path record = fs::exists(identity) ? identity : config_dir / (app + "2.toml");
  EXPECT_EQ(errno_as_other_user([&] { return rename(record.c_str(), (config_dir / "x").c_str()); }),
            EACCES);
  EXPECT_EQ(errno_as_other_user([&] {
              const int fd = open(record.c_str(), O_WRONLY | O_TRUNC);
              return fd < 0 ? -1 : close(fd);
            }),
            EACCES);
  EXPECT_EQ(errno_as_other_user([&] { return rename(log_file.c_str(), (config_dir / "y").c_str()); }),
            EACCES);
  EXPECT_NE(sibling("request").output.find("10.1.2.3"), std::string::npos);
}

TEST_F(ServiceProgramTest, LinkAtTheCurrentLogPathLeavesItsTargetAndTheLogGoesOn) {
  const fs::path victim = bundle.path() / "victim";
  std::ofstream(victim) << "root's own bytes\n";
  fs::permissions(victim, fs::perms(0644));
  fs::create_directories(log_file.parent_path());
  fs::create_symlink(victim, log_file);
  started.push_back(start_service());
  wait_for_socket();
  EXPECT_EQ(sibling("request").status, 0);
  EXPECT_EQ(read_file(victim), "root's own bytes\n");
  EXPECT_EQ(mode_of(victim), 0644u);
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(log_file)));
  EXPECT_EQ(mode_of(log_file), 0600u);
  const std::string log = read_file(log_file);
  EXPECT_NE(log.find("aside to " + log_file.string() + ".untrusted-"), std::string::npos) << log;
  EXPECT_NE(log.find("Username: "), std::string::npos) << log;
}

TEST_F(ServiceProgramTest, HeldCurrentLogDelaysNeitherTheSocketNorLosesARecord) {
  fs::create_directories(log_file.parent_path());
  // Close-on-exec, or the service would share the locked opening.
  const int holder = open(log_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  const auto begin = std::chrono::steady_clock::now();
  started.push_back(start_service());
  wait_for_socket();
  EXPECT_EQ(sibling("request").status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);

  const fs::path own = log_file.parent_path() / ("service_rCURRENT." + std::to_string(started[0]) + ".log");
  const std::string while_held = read_file(own);
  EXPECT_EQ(count_of(while_held, "is held by another process"), 1u) << while_held;
  close(holder);
  // A refused stranger makes the service log again, now into the current file.
  TempDir elsewhere;
  const fs::path stranger = elsewhere.path() / app;
  fs::copy_file(PEER_PROGRAM, stranger);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(peer(stranger, "request").status, 1);
  const std::string log = read_file(log_file);
  EXPECT_EQ(log.find(while_held), 0u) << log;
  EXPECT_NE(log.find("due to executable mismatch"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(own));
}

// Connects, asks for the records, and answers whether the service closed without a reply.
bool refused(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  bool closed = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    static const char request[] = "\x6c{\"t\":\"SyncConfig\",\"c\":null}";
    (void)send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
    pollfd wait{fd, POLLIN, 0};
    char reply[64];
    closed = poll(&wait, 1, 2000) == 1 && recv(fd, reply, sizeof(reply), 0) <= 0;
  }
  close(fd);
  return closed;
}

TEST_F(ServiceProgramTest, FloodOfMismatchedClientsIsRefusedWithAFewLogLines) {
  started.push_back(start_service());
  wait_for_socket();
  // This test program is not the service's executable.
  constexpr int kConnections = 10000;
  int refusals = 0;
  for (int i = 0; i < kConnections; ++i) refusals += refused(socket);
  EXPECT_EQ(refusals, kConnections);
  EXPECT_EQ(sibling("request").status, 0);
  // The refusals left out are told when their second ends, though no refusal follows.
  std::this_thread::sleep_for(1500ms);
  const std::string log = read_file(log_file);
  const std::size_t lines = count_of(log, "due to executable mismatch");
  EXPECT_GE(lines, 1u);
  EXPECT_LT(lines, 20u) << log;
  // Each refusal is told once: by its own line, or in the count of a later line or summary.
  std::size_t told = 0;
  std::istringstream records(log);
  for (std::string line; std::getline(records, line);) {
    if (line.find("Rejected unauthorized connection") == std::string::npos) continue;
    const bool own_line = line.find("peer_pid=") != std::string::npos ||
                          line.find("peer_uid=") != std::string::npos;
    const auto at = line.find("(suppressed ");
    told += (own_line ? 1 : 0) + (at == std::string::npos ? 0 : std::stoul(line.substr(at + 12)));
  }
  EXPECT_EQ(told, static_cast<std::size_t>(kConnections)) << log;
}

// As uid 1001 in a child: runs the body and answers its exit status.
int as_other_user(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(1001) != 0 || setuid(1001) != 0) _exit(255);
    body();
    _exit(0);
  }
  return norvane_test::wait_exit(pid, 10s).value_or(-1);
}

// Another user who can make entries in HOME (sticky, or the start is refused) plants the whole
// chain with an identity of theirs: the root service answers with its own.
TEST_F(ServiceProgramTest, IdentityPlantedByAnotherUserIsNotServed) {
  fs::permissions(home.path(), fs::perms::all | fs::perms::sticky_bit);
  const fs::path folder = home.path() / "Library/Preferences" / (tov_common::config::org_name() + "." + app);
  ASSERT_EQ(as_other_user([&] {
              fs::create_directories(folder);
              std::ofstream(folder / (app + ".toml")) << "id = \"666\"\npassword = \"attacker-pw\"\n";
              std::ofstream(folder / (app + "2.toml")) << "[options]\nwhitelist = \"6.6.6.6\"\n";
            }),
            0);
  started.push_back(start_service());
  wait_for_socket();
  const auto reply = sibling("request");
  EXPECT_EQ(reply.status, 0) << reply.output;
  EXPECT_EQ(reply.output.find("\"666\""), std::string::npos) << reply.output;
  EXPECT_EQ(reply.output.find("attacker-pw"), std::string::npos) << reply.output;
  EXPECT_EQ(reply.output.find("6.6.6.6"), std::string::npos) << reply.output;
  const std::string log = read_file(log_file);
  EXPECT_NE(log.find("Moved " + (home.path() / "Library").string() + " aside to "), std::string::npos)
      << log;
}

// A HOME others may write (who could rename its Library away) refuses the start with a line
// naming it and its mode, before anything is made below it.
TEST_F(ServiceProgramTest, HomeOthersMayWriteRefusesTheStart) {
  fs::permissions(home.path(), fs::perms::all);
  const pid_t service_pid = start_service();
  const auto status = norvane_test::wait_exit(service_pid, 15s);
  if (!status) started.push_back(service_pid);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(printed), "service: refusing to start: Refusing folder " +
                                    home.path().string() +
                                    ": its mode 0777 lets other users write it\n");
  EXPECT_EQ(norvane_test::paths_below(home.path()), std::set<std::string>{"printed"});
  EXPECT_FALSE(fs::exists(socket));
}

// FIFOs at the log's and the records' paths, and named like old logs, block nothing.
TEST_F(ServiceProgramTest, FifosAtLogAndRecordPathsDelayNothing) {
  const fs::path log_dir = log_file.parent_path();
  fs::create_directories(log_dir);
  // A leftover log of a run before, which is moved aside and makes the old ones be counted.
  std::ofstream(log_file) << "an earlier run\n";
  for (int day = 1; day <= 40; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "service_r2026-01-%02d_00-00-%02d.log", day % 28 + 1, 10 + day);
    ASSERT_EQ(mkfifo((log_dir / name).c_str(), 0600), 0) << name;  // old logs, by name
  }
  ASSERT_EQ(mkfifo((log_dir / "service_rCURRENT.1.log").c_str(), 0600), 0);
  const fs::path folder = home.path() / "Library/Preferences" / (tov_common::config::org_name() + "." + app);
  fs::create_directories(folder);
  for (const std::string suffix : {"", "2", "_local", "_hwcodec"}) {
    ASSERT_EQ(mkfifo((folder / (app + suffix + ".toml")).c_str(), 0600), 0) << suffix;
  }
  const auto begin = std::chrono::steady_clock::now();
  started.push_back(start_service());
  wait_for_socket();
  const auto reply = sibling("request");
  EXPECT_EQ(reply.status, 0) << reply.output;
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
}

// The service's resident size in KiB.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// A verified client announcing a 64 MiB frame is closed at its header; the service holds none
// of it.
TEST_F(ServiceProgramTest, LongFrameClosesItsConnectionAtOnce) {
  started.push_back(start_service());
  wait_for_socket();
  const auto begin = std::chrono::steady_clock::now();
  const auto announced = sibling("announce " + std::to_string(64 << 20));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_EQ(announced.status, 1);
  EXPECT_EQ(announced.output.find("deadline has elapsed"), std::string::npos) << announced.output;
  EXPECT_LT(resident_kib(started[0]), 64 * 1024);
  EXPECT_EQ(sibling("request").status, 0);
  EXPECT_EQ(count_of(read_file(log_file), "a frame longer than 16777216 bytes"), 1u);
}

// Out of descriptors with clients held open: a few log lines, little work, and a new client
// is served as soon as one leaves.
TEST_F(ServiceProgramTest, FullFileTableIsWaitedOutQuietly) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The sanitizers' runtime checks memory through a pipe, which a full file table denies: its
  // dynamic-type check then reports a false finding and ends the service.
  GTEST_SKIP() << "a full file table is not measured in the sanitizer tree";
#endif
#endif
  started.push_back(start_service(022, 64));
  wait_for_socket();
  const fs::path holder = bundle.path() / "MacOS" / app;
  FILE* held = popen((holder.string() + " " + socket + " hold 100 4").c_str(), "r");
  ASSERT_NE(held, nullptr);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, held), nullptr);
  EXPECT_EQ(std::string(line), "held 100\n");
  std::this_thread::sleep_for(2s);
  const std::string log = read_file(log_file);
  EXPECT_LT(count_of(log, "Couldn't get client"), 10u) << log.substr(0, 4000);
  // The holder leaves: a new client is answered at once.
  pclose(held);
  const auto begin = std::chrono::steady_clock::now();
  const auto reply = sibling("request");
  EXPECT_EQ(reply.status, 0) << reply.output;
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
}

TEST_F(ServiceProgramTest, NoLogLineNamesAnAbsoluteSourcePath) {
  started.push_back(start_service());
  wait_for_socket();
  EXPECT_EQ(sibling("request").status, 0);
  EXPECT_EQ(sibling("replace whitelist 10.9.9.9").status, 0);
  EXPECT_EQ(sibling(R"(send '{"t":"Close"}')").status, 1);
  TempDir elsewhere;
  const fs::path stranger = elsewhere.path() / app;
  fs::copy_file(PEER_PROGRAM, stranger);
  EXPECT_EQ(peer(stranger, "request").status, 1);
  const std::string log = read_file(log_file);
  ASSERT_FALSE(log.empty());
  for (const char* tree : {"src/", "libs/", "tests/"}) {
    EXPECT_EQ(log.find(std::string(SOURCE_ROOT) + tree), std::string::npos) << log;
  }
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // "[<time>] <LEVEL> [<file>:<line>] <message>"
    const auto place = line.find(" [", line.find("] "));
    ASSERT_NE(place, std::string::npos) << line;
    EXPECT_NE(line[place + 2], '/') << line;
  }
}

TEST_F(ServiceProgramTest, TemporaryFilesOfKilledStoresAreGoneAfterTheNextStart) {
  started.push_back(start_service());
  wait_for_socket();
  ASSERT_EQ(sibling("replace whitelist 10.1.2.3").status, 0);
  norvane_test::stop_child(started.back());
  started.clear();
  fs::path config_dir;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (entry.path().filename() == app + "2.toml") config_dir = entry.path().parent_path();
  }
  ASSERT_FALSE(config_dir.empty());
  // As 200 stores killed between their temporary file and the rename leave them.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(norvane_test::wait_exit(gone, 5s), 0);
  for (int i = 0; i < 200; ++i) {
    std::ofstream(config_dir / (app + (i % 2 ? "2." : ".") + std::to_string(gone) + "_1_" + std::to_string(i)))
        << "partial";
  }
  fs::remove("/tmp/" + app + "-service/ipc_service");
  started.push_back(start_service());
  wait_for_socket();
  EXPECT_EQ(sibling("request").status, 0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(config_dir)) names.insert(entry.path().filename());
  for (const auto& name : names) EXPECT_TRUE(name.ends_with(".toml")) << name;
}

// Runs the program with one argument and answers its exit status and output.
std::pair<int, std::string> run_with_argument(const std::string& argument) {
  return run_command(std::string(SERVICE_PROGRAM) + " " + argument);
}

TEST(ServiceProgramArgumentsTest, UnknownArgumentIsRefused) {
  auto [status, output] = run_with_argument("--frobnicate");
  EXPECT_EQ(status, 2);
  EXPECT_NE(output.find("unknown argument '--frobnicate'"), std::string::npos);
}

TEST(ServiceProgramArgumentsTest, CodecCheckModeEndsWithoutServing) {
  // Nobody listens on this HOME's main endpoint, so the record cannot be delivered.
  auto [status, output] =
      run_with_argument("--check-hwcodec-config");
  EXPECT_EQ(status, 1) << output;
  EXPECT_EQ(output.find("unknown argument"), std::string::npos);
}

}  // namespace
