/*
 * Holds the process's one simulated system and its log, which is locked on each access and drops
 * its oldest line once 1000 are kept.
 */
#include "appkit/simulated_mac.h"

namespace appkit {

SimulatedMac& simulatedMac() {
  static SimulatedMac mac;
  return mac;
}

std::vector<std::string> SimulatedMac::logLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

void SimulatedMac::clearLog() {
  std::lock_guard lock(logMutex_);
  log_.clear();
}

void SimulatedMac::appendLog(std::string line) {
  std::lock_guard lock(logMutex_);
  constexpr size_t kKept = 1000;
  if (log_.size() == kKept) log_.erase(log_.begin());
  log_.push_back(std::move(line));
}

}  // namespace appkit
