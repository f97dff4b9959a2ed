#pragma once
// Avatar pictures: a "data:image/…;base64," text or a web address shown as a square with rounded corners.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace common {

// The avatar (blanks around it ignored) size by size, its corners rounded by the radius (half the size when
// none). A web picture shows the fallback until it has arrived and keeps it when the download fails; without a
// fallback a failed picture leaves a box of no size. Any other text gives the fallback's view, or null without
// a fallback.
QWidget* buildAvatarWidget(engine::Engine& window, const std::string& avatar, int size,
                           std::optional<int> borderRadius = std::nullopt,
                           std::function<QWidget*()> fallback = {});

}  // namespace common
