#include "utils/inter_window.h"

#include <QDebug>
#include <memory>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"

namespace utils {
namespace {

QCoro::Task<> answer(std::shared_ptr<InterWindowHandler> handler, std::string method, engine::EncodableValue argument,
                     int64_t fromWindowId, engine::MethodResult result) {
  engine::EncodableValue value;
  try {
    value = co_await (*handler)(std::move(method), std::move(argument), fromWindowId);
  } catch (const engine::OwnerGone&) {
    result.success();  // the handler's owner went while it answered: none
    co_return;
  } catch (const std::exception& error) {
    result.error("handler_failed", error.what());
    co_return;
  }
  result.success(value);
}

// Which handler a window holds now, so that an owner's end removes only its own.
struct InstalledHandler {
  int generation = 0;
};

}  // namespace

QCoro::Task<engine::EncodableValue> invokeWindow(engine::Engine& window, int64_t targetWindowId, std::string method,
                                                 engine::EncodableValue argument) {
  engine::MethodChannel channel(window.appMessenger(), engine::channels::kInterWindow);
  engine::EncodableValue request = engine::makeMap(
      {{"targetWindowId", targetWindowId}, {"method", method}, {"arguments", std::move(argument)}});
  std::string invoke = "invoke";
  engine::MethodReply reply = co_await channel.call(invoke, request);
  if (!reply.ok()) {
    qInfo().noquote() << QString::fromStdString("Failed to invoke " + method + " on window " +
                                                std::to_string(targetWindowId) + ": " + reply.errorMessage);
    co_return engine::EncodableValue();
  }
  co_return reply.value;
}

void setInterWindowHandler(engine::Engine& window, const QObject* owner, InterWindowHandler handler) {
  auto shared = std::make_shared<InterWindowHandler>(std::move(handler));
  engine::MethodChannel channel(window.appMessenger(), engine::channels::kInterWindow);
  channel.setMethodCallHandler([shared, alive = engine::guard(owner)](const engine::MethodCall& call,
                                                                     engine::MethodResult result) {
    if (!alive) return result.success();
    auto from = call.arguments.find("fromWindowId");
    auto argument = call.arguments.find("arguments");
    engine::spawn(answer(shared, call.method, argument ? *argument : engine::EncodableValue(),
                         from && from->asInt() ? *from->asInt() : -1, result));
  });
  const int generation = ++window.global<InstalledHandler>().generation;
  if (!owner || owner == &window) return;
  // Bound to the window too: it does not run once the window is gone.
  QObject::connect(owner, &QObject::destroyed, &window, [&window, generation] {
    if (window.global<InstalledHandler>().generation != generation) return;
    engine::MethodChannel(window.appMessenger(), engine::channels::kInterWindow).setMethodCallHandler(nullptr);
  });
}

engine::EncodableValue toArgument(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    engine::EncodableMap map;
    for (const auto& [key, item] : value.items()) map.emplace_back(key, toArgument(item));
    return map;
  }
  if (value.is_array()) {
    engine::EncodableList list;
    for (const auto& item : value) list.push_back(toArgument(item));
    return list;
  }
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return engine::EncodableValue::integer(value.get<int64_t>());
  if (value.is_number()) return value.get<double>();
  return engine::EncodableValue();
}

nlohmann::ordered_json fromArgument(const engine::EncodableValue& value) {
  if (auto map = value.asMap()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, item] : *map) {
      if (auto name = key.asString()) out[*name] = fromArgument(item);
    }
    return out;
  }
  if (auto list = value.asList()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : *list) out.push_back(fromArgument(item));
    return out;
  }
  if (auto text = value.asString()) return *text;
  if (auto flag = value.asBool()) return *flag;
  if (auto integer = value.asInt()) return *integer;
  if (auto number = value.asNumber()) return *number;
  return nullptr;
}

}  // namespace utils
