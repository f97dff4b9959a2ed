/*
 * Looks up the real uid, not the effective one, and copies the name out of the local buffer
 * getpwuid_r fills; an entry too large for 16384 bytes gives the fallback.
 */
#include "lib/current_user.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "lib/utf8.h"

namespace tov_common::lib {

std::string current_user_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return "Unknown";
  }
  std::string name = found->pw_name;
  if (!is_valid_utf8(name)) return "Unknown";
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

}  // namespace tov_common::lib
