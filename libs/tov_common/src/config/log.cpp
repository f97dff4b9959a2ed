/*
 * Finds the logger for a target, cloning the default one under that name when none is registered;
 * the clone itself is not registered.
 */
#include "config/log.h"

namespace tov_common::config {

std::shared_ptr<spdlog::logger> target_logger(const std::string& target) {
  if (auto registered = spdlog::get(target)) return registered;
  return spdlog::default_logger()->clone(target);
}

}  // namespace tov_common::config
