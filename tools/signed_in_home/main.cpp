// Writes what a login leaves in the configuration store, the way the core keeps it: "api-server" among the
// options, the token sealed and the user's facts among the local options. The next start is signed in.
#include <iostream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "config/local_settings_options.h"
#include "config/options.h"
#include "config/sealed_value.h"

namespace config = tov_common::config;

int main(int argc, char** argv) {
  std::map<std::string, std::string> given;
  for (int i = 1; i + 1 < argc; i += 2) given[argv[i]] = argv[i + 1];
  const std::string server = given["--api-server"], token = given["--token"], info = given["--user-info"];
  const nlohmann::json user = nlohmann::json::parse(info, nullptr, false);
  const std::string sealed = config::encrypt_stored_value(token, config::kTokenLengthLimit);
  if (argc != 7 || server.empty() || sealed.empty() || !user.is_object()) {
    std::cerr << "usage: norvane_signed_in_home --api-server URL --token TOKEN --user-info JSON-OBJECT\n";
    return 2;
  }
  config::store_option("api-server", server);
  config::set_local_option("access_token", sealed);
  config::set_local_option("user_info", user.dump());
  return 0;
}
