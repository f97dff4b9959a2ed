/*
 * Builds the file system locations the program uses from the organisation name, the application
 * name and the home folder. config_file_path goes through config_dir, which joins the two names
 * into one folder name below the home folder's Library, while the ipc functions use the
 * application name alone. That name is read anew on every call, so set_app_name changes later
 * results but not paths already handed out. Without a home folder config_dir answers an empty
 * path, which callers must expect.
 */
#include "config/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "lib/utf8.h"

namespace tov_common::config {
namespace {

struct LockedName {
  std::shared_mutex lock;
  std::string value;
};

LockedName& app_name_slot() {
  // Allocated once and never freed, so the name stays readable while other static objects are
  // destroyed at exit.
  static auto* slot = new LockedName{{}, "Norvane"};
  return *slot;
}

// The search resumes behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, or the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::filesystem::path join_component(const std::filesystem::path& base, const std::string& name) {
  // An absolute name discards the base, while an empty one leaves it with a trailing slash: "/a"
  // and "" give "/a/".
  if (!name.empty() && name.front() == '/') return name;
  std::string joined = base.native();
  if (joined.empty() || joined.back() != '/') joined += '/';
  return joined + name;
}

std::string passwd_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  // pw_dir points into buffer, so it has to be copied into the returned string before buffer goes.
  return found->pw_dir;
}

}  // namespace

std::string org_name() { return NORVANE_ORG_NAME; }

std::string app_name() {
  auto& slot = app_name_slot();
  std::shared_lock guard(slot.lock);
  return slot.value;
}

void set_app_name(std::string name) {
  auto& slot = app_name_slot();
  std::unique_lock guard(slot.lock);
  slot.value = std::move(name);
}

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  return passwd_home();
}

std::filesystem::path config_dir(const std::string& name) {
  const std::string org = org_name();
  const std::string app = app_name();
  const std::filesystem::path home = home_dir();
  if (home.empty()) return {};
  std::string directory_name;
  for (const std::string& part : {replace_all(org, " ", "-"), replace_all(app, " ", "-")}) {
    // An empty part adds no dot: "A B" and "Norvane" give "A-B.Norvane", an empty organisation
    // just "Norvane".
    if (part.empty()) continue;
    if (!directory_name.empty()) directory_name += '.';
    directory_name += part;
  }
  std::filesystem::path path =
      join_component(join_component(home, "Library/Application Support"), directory_name);
  if (lib::is_valid_utf8(path.native())) {
    path = replace_all(path.native(), "Application Support", "Preferences");
  }
  return join_component(path, name);
}

std::filesystem::path config_file_path(const std::string& suffix) {
  std::string path = config_dir(app_name() + suffix).native();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::filesystem::path file_name = std::filesystem::path(path).filename();
  // An empty path, as without a home folder, stays empty instead of turning into a file called
  // ".toml".
  if (file_name.empty() || file_name == "." || file_name == "..") return path;
  return path + ".toml";
}

std::filesystem::path log_dir() {
  const std::filesystem::path home = home_dir();
  if (!home.empty()) return join_component(home, "Library/Logs/" + app_name());
  const std::filesystem::path directory = config_dir("");
  const std::filesystem::path parent = directory.parent_path();
  if (directory.empty() || parent.empty() || directory == directory.root_path()) return {};
  return join_component(parent, "log");
}

std::string ipc_socket_dir(std::uint32_t uid, const std::string& postfix) {
  const std::string app = app_name();
  // This folder leaves out the uid, so processes of different users arrive at the same one.
  if (postfix == "_service" || postfix.starts_with("_uinput_")) return "/tmp/" + app + "-service";
  return "/tmp/" + app + "-" + std::to_string(uid);
}

std::string ipc_socket_path(const std::string& postfix) {
  const std::string path = join_component(ipc_socket_dir(geteuid(), postfix), "ipc" + postfix);
  return lib::is_valid_utf8(path) ? path : std::string{};
}

}  // namespace tov_common::config
