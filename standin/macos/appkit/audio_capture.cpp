/*
 * Answers microphone permission from the simulated Mac's status: a request turns undetermined into
 * authorised, leaves any other status alone, and fixes the granted flag before the completion's
 * thread starts.
 */
#include "appkit/audio_capture.h"

#include <thread>

namespace appkit {

AuthorizationStatus audioAuthorizationStatus() { return simulatedMac().audioAuthorization; }

void requestAudioAccess(std::function<void(bool granted)> completion) {
  auto& status = simulatedMac().audioAuthorization;
  if (status == AuthorizationStatus::notDetermined) status = AuthorizationStatus::authorized;
  bool granted = status == AuthorizationStatus::authorized;
  std::thread([completion = std::move(completion), granted] { completion(granted); }).detach();
}

}  // namespace appkit
