#pragma once
// A self-signed certificate for 127.0.0.1 that the openssl program makes at test time, into a folder the
// caller owns; a client trusts it by taking the certificate file as its certificate authority.
#include <string>

#include "local_http_server.h"

namespace account_test {

// Writes <folder>/<name>.crt and <folder>/<name>.key; throws std::runtime_error when openssl fails.
TlsFiles makeTestCertificate(const std::string& folder, const std::string& name);

}  // namespace account_test
