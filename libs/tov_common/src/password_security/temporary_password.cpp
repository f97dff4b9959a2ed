/*
 * Generates one-time passwords with the configured length and alphabet and keeps the process's
 * current one behind a reader-writer lock. Readers receive a copy made under the shared lock,
 * while an update replaces the value under the exclusive one.
 */
#include "password_security/temporary_password.h"

#include <mutex>
#include <shared_mutex>

#include "config/options.h"
#include "config/random_string.h"
#include "password_security/password_alphabets.h"

namespace tov_common::password_security {
namespace {

struct TemporaryPassword {
  std::shared_mutex lock;
  std::string value = generate_temporary_password();
};

TemporaryPassword& shared_temporary_password() {
  // Allocated on first use and not freed, so it stays usable while other static objects are
  // destroyed at exit.
  static auto* password = new TemporaryPassword;
  return *password;
}

std::size_t temporary_password_length() {
  const std::string length = config::lookup_option("temporary-password-length");
  if (length == "10") return 10;
  if (length == "8") return 8;
  return 6;
}

}  // namespace

std::string generate_temporary_password() {
  const bool numeric = config::lookup_option("allow-numeric-one-time-password") == "Y";
  return config::random_string(temporary_password_length(), numeric ? kDigits : kAlpha32);
}

void update_temporary_password() {
  // Generated before the lock is taken, so that readers do not wait for the option lookups.
  std::string fresh = generate_temporary_password();
  TemporaryPassword& password = shared_temporary_password();
  std::unique_lock guard(password.lock);
  password.value = std::move(fresh);
}

std::string temporary_password() {
  TemporaryPassword& password = shared_temporary_password();
  std::shared_lock guard(password.lock);
  return password.value;
}

}  // namespace tov_common::password_security
