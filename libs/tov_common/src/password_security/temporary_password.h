#pragma once

#include <string>

namespace tov_common::password_security {

// A new one-time password: "temporary-password-length" 10 or 8 characters (else 6), digits
// only when "allow-numeric-one-time-password" is "Y", else kAlpha32.
std::string generate_temporary_password();

// Replaces the process's one-time password with a new one.
void update_temporary_password();

// The process's one-time password, made on first use; never stored in a file.
std::string temporary_password();

}  // namespace tov_common::password_security
