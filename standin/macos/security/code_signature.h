#pragma once
// Checking the code signature of a downloaded package, as the Security framework's static code check does.
// On macOS the system checks the package's signature; the Linux side reads the signing identity a package
// names in its trailing signature record ("\n" kSignatureRecord "<identity>\n" as its last line) and takes
// the running program's identity from a setting, so tests can serve packages that pass and fail.
#include <string>

namespace macos::security {

inline constexpr const char* kSignatureRecord = "codesign-identity: ";
inline constexpr const char* kDefaultIdentity = "Developer ID Application: Norvane (N0RVANE001)";

struct SignatureCheck {
  bool valid = false;
  std::string identity;  // the signer, when valid
  std::string error;     // why not, when not valid
};

// The signature of the file at path.
SignatureCheck check_code_signature(const std::string& path);
// The identity that signed the running program.
std::string running_program_identity();
// Replaces the running program's identity (kDefaultIdentity until set).
void set_running_program_identity(const std::string& identity);

}  // namespace macos::security
