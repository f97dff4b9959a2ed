/*
 * Measures this process's resident memory, now and at its peak, from Linux's /proc files.
 */
#include "support/resident_memory.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace norvane_test {

namespace {

// A "<name>:   <n> kB" line of /proc/self/status.
size_t statusBytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps a longer name from matching. stoul skips the blanks and stops at the unit,
    // so "2048 kB" gives 2,097,152 bytes.
    if (line.rfind(name + ":", 0) == 0) return std::stoul(line.substr(name.size() + 1)) * 1024;
  }
  throw std::runtime_error("/proc/self/status has no " + name);
}

}  // namespace

size_t residentBytes() { return statusBytes("VmRSS"); }

size_t peakResidentBytes() { return statusBytes("VmHWM"); }

void resetPeakResident() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  // Flushing forces the write now, so that a refusal by the kernel shows here.
  if (!refs.flush()) throw std::runtime_error("the peak resident memory cannot be reset");
}

ResidentGrowth::ResidentGrowth() {
  // The peak is reset first, so that earlier use does not count as growth.
  resetPeakResident();
  start_ = residentBytes();
}

size_t ResidentGrowth::peakBytes() const {
  const size_t peak = peakResidentBytes();
  // The values are unsigned, so a peak below the start must give 0 instead of wrapping round.
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace norvane_test
