#pragma once
// What the session knows about the peer: its program, its displays, its features.
#include <QRectF>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace models {

struct Display {
  double x = 0.0;
  double y = 0.0;
  int width = 1080;
  int height = 720;
  bool cursorEmbedded = false;
  int originalWidth = -1;
  int originalHeight = -1;
  double scale = 1.0;

  bool operator==(const Display& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && cursorEmbedded == o.cursorEmbedded;
  }
  // The sides equal the original sides times the scale, rounded.
  bool isOriginalResolution() const;
};

struct Features {
  bool privacyMode = false;
};

struct Resolution {
  int width = 0;
  int height = 0;
  // "Resolution(" width "," height ")".
  std::string toString() const;
};

class PeerInfo : public engine::ChangeNotifier {
 public:
  std::string version;
  std::string username;
  std::string hostname;
  std::string platform;
  bool sasEnabled = false;
  bool isSupportMultiUiSession = false;
  int currentDisplay = 0;  // -1: all displays
  int initialDisplay = -1;
  engine::ObservableList<Display> displays;
  Features features;
  std::vector<Resolution> resolutions;
  nlohmann::json platformAdditions = nlohmann::json::object();
  engine::Observable<int> displaysCount{0};
  engine::Observable<bool> infoReceived{false};

  // Left, top, right and bottom of a display; none without displays, for -1 or out of range.
  std::optional<QRectF> getDisplayRect(int display) const;
  // The display at that index (the current display when absent); none for -1, out of range or no displays.
  std::optional<Display> tryGetDisplayIfNotAllDisplay(std::optional<int> display = std::nullopt) const;
  // The current display when it is a valid index, else display 0; none without displays.
  std::optional<Display> tryGetDisplay() const;
  bool cursorEmbedded() const;
  // All displays for -1, the current one when it is a valid index, else none.
  std::vector<Display> getCurDisplays() const;
  double scaleOfDisplay(int display) const;
  bool isValidDisplay(int display) const { return display >= 0 && static_cast<size_t>(display) < displays.size(); }
  bool isWayland() const;
  bool isHeadless() const;
  bool isInstalled() const;
  int amyuniVirtualDisplayCount() const;
  bool isAmyuniIdd() const;
  std::vector<int> KestrioVirtualDisplays() const;
  bool isKestrioIdd() const;
};

}  // namespace models
