/*
 * Keeps a map of cursors by key for one registrar and applies them to its view. A cursor must be
 * registered before setCursor can find it, and the map lives as long as the plug-in. Each branch
 * of handle answers the call once.
 */
#include "engine/plugins/custom_cursor_plugin.h"

#include <QImage>
#include <QPixmap>

#include "engine/plugins/plugin_channels.h"

namespace engine {

CustomCursorPlugin::CustomCursorPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kCustomCursor) {}

void CustomCursorPlugin::handle(const MethodCall& call, const MethodResult& result) {
  const auto& a = call.arguments;
  auto keyValue = a.find("key");
  std::string key = keyValue && keyValue->asString() ? *keyValue->asString() : std::string();
  if (call.method == "registerCursor") {
    auto buffer = a.find("buffer");
    auto bytes = buffer ? std::get_if<std::vector<uint8_t>>(buffer) : nullptr;
    // A missing or non-numeric argument counts as 0, which the check below rejects for width and
    // height but which is a valid hot spot.
    auto number = [&](const char* k) {
      auto v = a.find(k);
      auto n = v ? v->asNumber() : std::nullopt;
      return n ? int(*n) : 0;
    };
    int width = number("width"), height = number("height");
    // A PNG, or raw RGBA of width x height.
    QImage image;
    if (bytes) image = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
    // Reached when the bytes don't decode as PNG. A 32 x 32 image needs 32 * 32 * 4 = 4096 bytes;
    // size_t keeps the product from being computed in int.
    if (image.isNull() && bytes && width > 0 && height > 0 && bytes->size() >= size_t(width) * height * 4) {
      // The QImage made from a pointer only borrows the call's bytes, so copy() gives it pixels of
      // its own.
      image = QImage(bytes->data(), width, height, width * 4, QImage::Format_RGBA8888).copy();
    }
    if (key.empty() || image.isNull() || width <= 0 || height <= 0) {
      result.error("argument", "cursor needs a key and a PNG or RGBA buffer of width x height");
      return;
    }
    if (image.size() != QSize(width, height)) image = image.scaled(width, height);
    cursors_[key] = QCursor(QPixmap::fromImage(image), number("hotX"), number("hotY"));
    result.success(key);
  } else if (call.method == "setCursor") {
    auto it = cursors_.find(key);
    // An unknown key leaves the view's cursor as it is and still answers success.
    if (QWidget* view = registrar().view(); view && it != cursors_.end()) view->setCursor(it->second);
    result.success();
  } else if (call.method == "deleteCursor") {
    cursors_.erase(key);
    result.success();
  } else if (call.method == "resetCursor") {
    if (QWidget* view = registrar().view()) view->unsetCursor();
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
