/*
 * Decides whether a package is signed by reading its last line, and keeps the running program's
 * identity in a mutex-guarded setting for comparison by callers. A check either names the signer
 * or carries the reason for refusal.
 */
#include "macos/security/code_signature.h"

#include <fstream>
#include <mutex>
#include <utility>

namespace macos::security {
namespace {

constexpr std::streamoff kTailBytes = 4096;

std::mutex identity_mutex;
std::string running_identity = kDefaultIdentity;

SignatureCheck refused(std::string why) {
  SignatureCheck check;
  check.error = std::move(why);
  return check;
}

}  // namespace

SignatureCheck check_code_signature(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return refused("The package could not be opened: " + path);
  const std::streamoff size = file.tellg();
  // A file of 5000 bytes is read from offset 904, a shorter one from 0, so a record must fit in
  // the last 4096 bytes.
  const std::streamoff start = size > kTailBytes ? size - kTailBytes : 0;
  std::string tail(static_cast<size_t>(size - start), '\0');
  file.seekg(start);
  file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!file) return refused("The package could not be read: " + path);
  if (tail.empty() || tail.back() != '\n') return refused("code object is not signed at all");
  // The search starts before the final newline. For a tail of just one newline the subtraction
  // wraps to npos, the search finds index 0, and the empty line is refused below.
  const size_t lineStart = tail.rfind('\n', tail.size() - 2);
  const std::string line = tail.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  const std::string record = kSignatureRecord;
  if (line.compare(0, record.size(), record) != 0) return refused("code object is not signed at all");
  std::string identity = line.substr(record.size(), line.size() - record.size() - 1);
  if (identity.empty()) return refused("code object is not signed at all");
  SignatureCheck check;
  check.valid = true;
  check.identity = std::move(identity);
  return check;
}

std::string running_program_identity() {
  std::lock_guard lock(identity_mutex);
  return running_identity;
}

void set_running_program_identity(const std::string& identity) {
  std::lock_guard lock(identity_mutex);
  running_identity = identity;
}

}  // namespace macos::security
