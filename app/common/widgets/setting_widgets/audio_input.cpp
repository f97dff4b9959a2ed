/*
 * Reads and stores the sound input used for capture, and builds a chooser from it once the core
 * has answered. view() starts the query and hands the builder the devices, the current one and a
 * setter that leads back to setDevice. The isCm and isVoiceCall flags travel through every step,
 * so reading and writing reach the same setting.
 */
#include "common/widgets/setting_widgets/audio_input.h"

#include <QPointer>
#include <QVBoxLayout>
#include <optional>

#include "common/common.h"
#include "common/view_helpers.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace setting_widgets {
namespace {

constexpr const char* kAudioInputKey = "audio-input";

using models::core;

// futureBuilder is given a task of an optional, so the result is wrapped; the optional made here
// always holds a value.
QCoro::Task<std::optional<AudioDevicesInfo>> devicesOrNone(engine::Engine* window, bool isCm, bool isVoiceCall) {
  AudioDevicesInfo info = co_await AudioInput::getDevicesInfo(*window, isCm, isVoiceCall);
  co_return std::optional<AudioDevicesInfo>(std::move(info));
}

}  // namespace

QWidget* AudioInput::view(engine::Engine& window, Builder builder, bool isCm, bool isVoiceCall) {
  engine::Engine* w = &window;
  auto view = common::futureBuilder<AudioDevicesInfo>(
      devicesOrNone(w, isCm, isVoiceCall), [w, builder, isCm, isVoiceCall](const AudioDevicesInfo& info) -> QWidget* {
        if (info.devices.empty()) return nullptr;
        SetDevice set = [w, isCm, isVoiceCall](const std::string& device) {
          // Spawned, not awaited: the builder's widget gets no word of when the choice has been
          // stored.
          engine::spawn(setDevice(*w, device, isCm, isVoiceCall));
        };
        return builder(info.devices, info.current, set);
      });
  view->setObjectName("audioInput");
  return view;
}

QCoro::Task<AudioDevicesInfo> AudioInput::getDevicesInfo(engine::Engine& window, bool isCm, bool isVoiceCall) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  AudioDevicesInfo info;
  std::vector<std::string> inputs = co_await alive(core(*w).mainGetSoundInputs());
  // The same translated text comes from getDefault, so the default matches this entry in the list.
  if (core(*w).mainAudioSupportLoopback()) info.devices.push_back(common::translate(*w, "System Sound"));
  info.devices.insert(info.devices.end(), inputs.begin(), inputs.end());
  std::string current = co_await alive(getValue(*w, isCm, isVoiceCall));
  info.current = std::move(current);
  co_return info;
}

QCoro::Task<std::string> AudioInput::getValue(engine::Engine& window, bool isCm, bool isVoiceCall) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  std::string stored = co_await alive(getAudioInput(*w, isCm, isVoiceCall));
  if (stored.empty()) co_return getDefault(*w);
  co_return stored;
}

std::string AudioInput::getDefault(engine::Engine& window) {
  return core(window).mainAudioSupportLoopback() ? common::translate(window, "System Sound") : std::string();
}

QCoro::Task<std::string> AudioInput::getAudioInput(engine::Engine& window, bool isCm, bool isVoiceCall) {
  engine::Engine* w = &window;
  if (isVoiceCall) {
    std::string device = co_await core(*w).getVoiceCallInputDevice(isCm);
    co_return device;
  }
  const std::string key = kAudioInputKey;
  std::string device = co_await core(*w).mainGetOption(key);
  co_return device;
}

QCoro::Task<> AudioInput::setDevice(engine::Engine& window, std::string device, bool isCm, bool isVoiceCall) {
  engine::Engine* w = &window;
  // The comparison is with the translated text, which would no longer match after a change of
  // language. Stored as empty, the choice is turned back into the current wording by getValue.
  if (device == getDefault(*w)) device.clear();
  if (isVoiceCall) {
    co_await core(*w).setVoiceCallInputDevice(isCm, device);
    co_return;
  }
  const std::string key = kAudioInputKey;
  co_await core(*w).mainSetOption(key, device);
}

}  // namespace setting_widgets
