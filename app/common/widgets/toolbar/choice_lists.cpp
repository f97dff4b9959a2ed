#include "common/widgets/toolbar/choice_lists.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/widgets/dialog/tuning_dialogs.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"

namespace toolbar {

namespace {

using Session = std::shared_ptr<models::FFI>;

using models::core;

struct Choice {
  const char* labelKey;
  const char* value;
};

// A choice runs choose with its value; a choice without a value does nothing.
TextRadios radios(engine::Engine& window, const std::vector<Choice>& choices, std::optional<std::string> current,
                  std::function<void(std::string)> choose) {
  TextRadios list;
  for (const Choice& choice : choices) {
    list.push_back({.label = common::translate(window, choice.labelKey),
                    .value = choice.value,
                    .selectedValue = current,
                    .onSelect = [choose](std::optional<std::string> value) {
                      if (value) choose(*value);
                    }});
  }
  return list;
}

QCoro::Task<> setViewStyle(std::weak_ptr<models::FFI> weak, std::string value) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  co_await alive(core(*handle->window).sessionSetViewStyle(handle->id, value));
  if (auto again = weak.lock()) co_await alive(again->canvasModel->updateViewStyle());
}

// The codecs the peer supports besides VP9, in menu order; throws on an answer that is not an object of bools.
std::vector<std::string> alternativeCodecs(const std::string& answer) {
  const nlohmann::json codecs = nlohmann::json::parse(answer);
  if (!codecs.is_object()) throw std::runtime_error("not an object: " + answer);
  std::vector<std::string> supported;
  for (const char* codec : {"vp8", "av1", "h264", "h265"}) {
    auto it = codecs.find(codec);
    if (it == codecs.end()) continue;
    if (!it->is_boolean()) throw std::runtime_error(std::string(codec) + " is not a bool: " + it->dump());
    if (it->get<bool>()) supported.push_back(codec);
  }
  return supported;
}

QCoro::Task<> setCodecPreference(std::weak_ptr<models::FFI> weak, std::string value) {
  auto alive = models::guardSession(weak);
  const std::optional<models::SessionHandle> handle = models::sessionHandle(weak);
  if (!handle) co_return;
  co_await alive(core(*handle->window).sessionPeerOption(handle->id, "codec-preference", value));
  co_await alive(core(*handle->window).sessionChangePreferCodec(handle->id));
}

}  // namespace

QCoro::Task<TextRadios> toolbarViewStyle(Session ffi) {
  auto alive = models::guardSession(ffi);
  engine::Engine& window = ffi->window();
  const std::string current = (co_await alive(core(window).sessionGetViewStyle(ffi->sessionId))).value_or("");
  std::weak_ptr<models::FFI> weak = ffi;
  co_return radios(window, {{"Scale original", "original"}, {"Scale adaptive", "adaptive"}, {"Scale custom", "custom"}},
                   current, [weak](std::string value) { engine::spawn(setViewStyle(weak, value)); });
}

QCoro::Task<TextRadios> toolbarImageQuality(std::string id, Session ffi) {
  auto alive = models::guardSession(ffi);
  engine::Engine& window = ffi->window();
  const std::string current = (co_await alive(core(window).sessionGetImageQuality(ffi->sessionId))).value_or("");
  std::weak_ptr<models::FFI> weak = ffi;
  auto choose = [weak, id](std::string value) {
    auto s = weak.lock();
    if (!s) return;
    engine::spawn(core(s->window()).sessionSetImageQuality(s->sessionId, value));
    if (value == "custom") engine::spawn(dialog::customImageQualityDialog(s->sessionId, id, s));
  };
  co_return radios(window,
                   {{"Good image quality", "best"}, {"Balanced", "balanced"}, {"Optimize reaction time", "low"},
                    {"Custom", "custom"}},
                   current, choose);
}

QCoro::Task<TextRadios> toolbarCodec(Session ffi) {
  auto alive = models::guardSession(ffi);
  engine::Engine& window = ffi->window();
  const QUuid sessionId = ffi->sessionId;
  const std::string answer = co_await alive(core(window).sessionAlternativeCodecs(sessionId));
  const std::string preference = (co_await alive(core(window).sessionGetOption(sessionId, "codec-preference"))).value_or("");
  std::vector<std::string> supported;
  try {
    supported = alternativeCodecs(answer);
  } catch (const std::exception& error) {
    qDebug().noquote() << "Show Codec Preference err=" << error.what();
    co_return TextRadios{};
  }
  if (supported.empty()) co_return TextRadios{};
  std::string autoLabel = common::translate(window, "Auto");
  const std::optional<std::string>& inUse = ffi->qualityMonitorModel->data().codecFormat;
  if (preference == "auto" && inUse && !inUse->empty()) autoLabel += " (" + *inUse + ")";
  std::weak_ptr<models::FFI> weak = ffi;
  auto choose = [weak](std::optional<std::string> value) {
    if (value) engine::spawn(setCodecPreference(weak, *value));
  };
  TextRadios list;
  auto add = [&](std::string label, std::string value) {
    list.push_back({.label = std::move(label), .value = std::move(value), .selectedValue = preference, .onSelect = choose});
  };
  add(autoLabel, "auto");
  auto offers = [&](const char* codec) { return std::find(supported.begin(), supported.end(), codec) != supported.end(); };
  if (offers("vp8")) add("VP8", "vp8");
  add("VP9", "vp9");
  for (const auto& [codec, label] : {std::pair{"av1", "AV1"}, {"h264", "H264"}, {"h265", "H265"}}) {
    if (offers(codec)) add(label, codec);
  }
  co_return list;
}

}  // namespace toolbar
