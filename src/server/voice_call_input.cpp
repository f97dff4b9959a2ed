/*
 * Holds the voice-call device behind a mutex and asks for an audio restart once a new value is
 * stored.
 */
#include "server/voice_call_input.h"

#include <mutex>

#include "server/restart_signals.h"

namespace libkestrio::server {
namespace {

struct LockedDevice {
  std::mutex lock;
  std::optional<std::string> value;
};

LockedDevice& device_slot() {
  static auto* slot = new LockedDevice;
  return *slot;
}

}  // namespace

std::optional<std::string> voice_call_input() {
  std::lock_guard guard(device_slot().lock);
  return device_slot().value;
}

void set_voice_call_input(std::optional<std::string> device, bool force) {
  LockedDevice& slot = device_slot();
  {
    std::lock_guard guard(slot.lock);
    // Without force, the device already set wins and no restart is raised.
    if (!force && slot.value) return;
  }
  {
    std::lock_guard guard(slot.lock);
    // Setting the same device again, or none over none, causes no restart.
    if (slot.value == device) return;
  }
  {
    std::lock_guard guard(slot.lock);
    slot.value = std::move(device);
  }
  signal_audio_restart();
}

}  // namespace libkestrio::server
