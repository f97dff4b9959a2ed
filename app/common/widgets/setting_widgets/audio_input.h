#pragma once
// The audio input chooser: the sound inputs the core lists ("System Sound" first when the core can capture
// the system's own sound) and the stored choice, for the "audio-input" option or a voice call's device.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace setting_widgets {

struct AudioDevicesInfo {
  std::vector<std::string> devices;
  std::string current;
};

class AudioInput {
 public:
  using SetDevice = std::function<void(const std::string&)>;
  // Draws the chooser from the devices, the current device and a function that stores a choice.
  using Builder = std::function<QWidget*(const std::vector<std::string>& devices, const std::string& current,
                                         SetDevice setDevice)>;

  // A view that asks the core and then calls builder; an empty device list gives an empty, hidden view.
  static QWidget* view(engine::Engine& window, Builder builder, bool isCm, bool isVoiceCall);

  static QCoro::Task<AudioDevicesInfo> getDevicesInfo(engine::Engine& window, bool isCm, bool isVoiceCall);
  // The stored device, or the default when none is stored.
  static QCoro::Task<std::string> getValue(engine::Engine& window, bool isCm, bool isVoiceCall);
  // "System Sound" (translated) when the core can capture the system's sound, else the empty text.
  static std::string getDefault(engine::Engine& window);
  static QCoro::Task<std::string> getAudioInput(engine::Engine& window, bool isCm, bool isVoiceCall);
  // The default device is stored as the empty text.
  static QCoro::Task<> setDevice(engine::Engine& window, std::string device, bool isCm, bool isVoiceCall);
};

}  // namespace setting_widgets
