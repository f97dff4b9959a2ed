#pragma once
// The contract of one fuzz target: it runs a parser on one input and checks the parser's
// properties. libFuzzer drives it through fuzz_main.cpp; each seed corpus is replayed by a test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace norvane_fuzz {

// What the parser made of the input as a whole.
enum class Verdict { Read, Refused };

Verdict run_one_input(std::span<const std::uint8_t> input);

inline std::string_view as_text(std::span<const std::uint8_t> input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Stops the process when a property does not hold, naming it.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

}  // namespace norvane_fuzz
