#pragma once
// Authorisation of audio capture (the microphone).
#include <functional>

#include "appkit/simulated_mac.h"

namespace appkit {
AuthorizationStatus audioAuthorizationStatus();
// The completion runs on a thread of its own with the granted flag.
void requestAudioAccess(std::function<void(bool granted)> completion);
}  // namespace appkit
