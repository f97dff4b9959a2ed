#include "config/config_folder.h"

#include "config/log.h"
#include "config/paths.h"
#include "config/private_dir.h"
#include "config/stale_temporaries.h"

namespace tov_common::config {

void log_tightened_folders(const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    TOV_LOG(kConfigTarget, warn, "Folder {} was writable by other users; its mode is now 0700",
            folder.native());
  }
}

void prepare_config_folder() {
  const std::filesystem::path dir = config_dir("");
  if (dir.empty()) return;
  log_tightened_folders(tighten_private_directories(dir, home_dir()));
  const std::string app = app_name();
  remove_stale_temporaries(dir, [&app](const std::string& name) { return name.starts_with(app); });
}

}  // namespace tov_common::config
