#pragma once
// The process's resident memory as the kernel counts it, and its peak since the last reset.
#include <cstddef>

namespace norvane_test {

// Resident bytes now.
size_t residentBytes();
// The most resident bytes since the process started or since resetPeakResident().
size_t peakResidentBytes();
// Starts the peak afresh from the resident bytes now.
void resetPeakResident();

}  // namespace norvane_test
