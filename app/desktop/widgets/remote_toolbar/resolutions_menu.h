#pragma once
// The Display menu's "Resolution" submenu: switches the shown remote display to its original size, to the
// size of the local screen, to a typed size (virtual displays) or to one of the sizes the peer supports, and
// refits the window once the peer runs at the new size.
#include <QLineEdit>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "models/peer_info.h"

namespace models {
class FFI;
}

namespace remote_toolbar {

class ScreenAdjustor;

// How long the peer has to run at a requested size before the window is fitted to it.
inline constexpr std::chrono::milliseconds kResolutionCheckDelay{3000};

// A digits-only field of at most 4 characters for one side of a typed size.
QLineEdit* resolutionInput(const QString& text);

// The submenu entry, or null when it is not offered: it needs the keyboard permission, one display shown,
// and a virtual display or more than one supported size.
QWidget* resolutionsMenu(std::string peerId, std::shared_ptr<models::FFI> ffi,
                         std::shared_ptr<ScreenAdjustor> adjustor);

// The entry and the state of its submenu, which lives as long as the entry.
class ResolutionsMenu : public SubmenuButton {
 public:
  ResolutionsMenu(std::string peerId, std::shared_ptr<models::FFI> ffi, std::shared_ptr<ScreenAdjustor> adjustor);

 private:
  // The value of the selected entry: "custom" when chosen last for this peer and display, else the shown size.
  std::string groupValue() const;
  std::vector<QWidget*> entries();
  QWidget* customEntry(const std::shared_ptr<models::FFI>& session, const std::string& group);
  void readLocalResolution();
  void onChanged(std::optional<std::string> value);
  std::optional<models::Resolution> bestFit() const;
  bool fitsLocal() const;
  // The display rectangle divided by the display's scale; none while the rectangle is unknown.
  std::optional<QRectF> scaledRect() const;

  std::string peerId_;
  std::weak_ptr<models::FFI> ffi_;
  std::shared_ptr<ScreenAdjustor> adjustor_;
  std::optional<models::Resolution> localResolution_;
  // The typed sides, kept while the menu lives; made at first use.
  std::optional<QString> customWidth_;
  std::optional<QString> customHeight_;
};

}  // namespace remote_toolbar
