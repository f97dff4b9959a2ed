#pragma once
#include <optional>
#include <string>

namespace libkestrio::server {

// The voice-call input device; none while unset.
std::optional<std::string> voice_call_input();

// Replaces the device (unless force is off and one is set) and asks for an audio restart when
// it changed.
void set_voice_call_input(std::optional<std::string> device, bool force);

}  // namespace libkestrio::server
