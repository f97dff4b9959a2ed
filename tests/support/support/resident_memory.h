#pragma once
// The process's resident memory as the kernel counts it, and its peak since the last reset.
#include <cstddef>

namespace norvane_test {

// AddressSanitizer keeps freed blocks in its quarantine, so the resident size says nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFreedMemoryIsKept = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kFreedMemoryIsKept = true;
#else
inline constexpr bool kFreedMemoryIsKept = false;
#endif
#else
inline constexpr bool kFreedMemoryIsKept = false;
#endif

// Resident bytes now.
size_t residentBytes();
// The most resident bytes since the process started or since resetPeakResident().
size_t peakResidentBytes();
// Starts the peak afresh from the resident bytes now.
void resetPeakResident();

// The growth of the resident memory from its making on: the peak is started afresh, then the start noted.
class ResidentGrowth {
 public:
  ResidentGrowth();
  size_t startBytes() const { return start_; }
  // The peak over the start; 0 when what was freed meanwhile kept it below.
  size_t peakBytes() const;

 private:
  size_t start_ = 0;
};

}  // namespace norvane_test
