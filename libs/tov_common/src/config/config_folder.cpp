/*
 * Readies the configuration folder at start-up: it opens the folder through the ownership check,
 * logs the notices, and then clears leftover temporaries through the open descriptor. Cleaning
 * comes last, so a refused folder is left untouched by it; an unknown path or an invalid
 * descriptor ends the work without a refusal.
 */
#include "config/config_folder.h"

#include "config/log.h"
#include "config/paths.h"
#include "config/stale_temporaries.h"
#include "config/trusted_folder.h"

namespace tov_common::config {

std::optional<std::string> prepare_config_folder() {
  const std::filesystem::path dir = config_dir("");
  if (dir.empty()) return std::nullopt;
  const TrustedFolder folder = open_trusted_folder(dir, home_dir(), false);
  for (const auto& notice : folder.notices) TOV_LOG(kConfigTarget, warn, "{}", notice);
  if (folder.refusal) return *folder.refusal;
  if (!folder.fd.valid()) return std::nullopt;
  const std::string app = app_name();
  remove_stale_temporaries(folder.fd.get(),
                           [&app](const std::string& name) { return name.starts_with(app); });
  return std::nullopt;
}

}  // namespace tov_common::config
