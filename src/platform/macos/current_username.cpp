/*
 * Looks up the login name of the effective user and falls back to "Unknown" for a name that is
 * missing, empty or not valid UTF-8.
 */
#include "platform/macos/current_username.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "lib/utf8.h"

namespace libkestrio::platform {

std::string current_username() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with found still null means that the user has no entry.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_name == nullptr) {
    return "Unknown";
  }
  std::string name = found->pw_name;
  while (!name.empty() && name.back() == '\0') name.pop_back();
  if (name.empty() || !tov_common::lib::is_valid_utf8(name)) return "Unknown";
  return name;
}

}  // namespace libkestrio::platform
