// Writes what a login leaves in the configuration store, the way the core keeps it: "api-server" among the
// options, the token sealed and the user's facts among the local options; with --current-ab-name also the
// book the address-book pane's selector last stored. The next start is signed in.
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "config/local_settings.h"
#include "config/local_settings_options.h"
#include "config/options.h"
#include "config/sealed_value.h"

namespace config = tov_common::config;

namespace {

void storeUiOption(const std::string& key, const std::string& value) {
  auto& shared = config::shared_local_settings();
  std::unique_lock lock(shared.lock);
  shared.value.ui_options.insert_or_assign(key, value);
  config::write_local_settings(shared.value);
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, std::string> known = {
      {"--api-server", ""}, {"--token", ""}, {"--user-info", ""}, {"--current-ab-name", ""}};
  std::map<std::string, std::string> given;
  bool usable = argc % 2 == 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    usable = usable && known.count(argv[i]);
    given[argv[i]] = argv[i + 1];
  }
  const std::string server = given["--api-server"], book = given["--current-ab-name"];
  const nlohmann::json user = nlohmann::json::parse(given["--user-info"], nullptr, false);
  const std::string sealed = config::encrypt_stored_value(given["--token"], config::kTokenLengthLimit);
  if (!usable || server.empty() || sealed.empty() || !user.is_object()) {
    std::cerr << "usage: norvane_signed_in_home --api-server URL --token TOKEN --user-info JSON-OBJECT"
                 " [--current-ab-name NAME]\n";
    return 2;
  }
  config::store_option("api-server", server);
  config::set_local_option("access_token", sealed);
  config::set_local_option("user_info", user.dump());
  if (!book.empty()) storeUiOption("current-ab-name", book);
  return 0;
}
