// libFuzzer's entry point for every target.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  norvane_fuzz::run_one_input({data, size});
  return 0;
}
