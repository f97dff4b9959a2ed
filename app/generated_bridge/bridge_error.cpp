/*
 * Builds the error of a failed core call, whose what() reads "code: message", and captures call
 * stacks as text.
 */
#include "generated_bridge/bridge_error.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace bridge {

BridgeError::BridgeError(std::string code, std::string message, engine::PortValue details)
    : std::runtime_error(code + ": " + message),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

std::string callStackText() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  // One free releases the array together with its strings.
  std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
  std::string text;
  // Frame 0 is this function itself and is skipped; without names the text is empty.
  for (int i = 1; names && i < count; ++i) {
    text += names.get()[i];
    text += '\n';
  }
  return text;
}

}  // namespace bridge
