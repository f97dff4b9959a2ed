#pragma once
// The chip of a remote tab: the tab's icon, the connection kind's icon with its tooltip, the label and the
// unread chat badge; it follows the peer's connection kind, fingerprint and unread count. A right click
// with the mouse, once the peer info has arrived, opens the tab's menu at the pointer.
#include <QIcon>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

// The remote tabs' icon, two desktop windows: filled (sharp) for the selected tab, outlined otherwise.
QIcon desktopWindowsIcon(bool sharp);

// The chip of a session tab: the icon and the label alone until the peer's connection kind is registered,
// then a RemoteTabChip.
QWidget* sessionTabChip(engine::Engine& window, const std::string& key, QWidget* icon, QWidget* label,
                        std::function<void(QPoint)> openMenu);

class RemoteTabChip : public QWidget {
  Q_OBJECT

 public:
  // openMenu is told the global press position; it decides whether a menu opens.
  RemoteTabChip(engine::Engine& window, std::string key, QWidget* icon, QWidget* label,
                std::function<void(QPoint)> openMenu);

  // The connection kind's icon (null until the kind is known) and the badge.
  QWidget* connectionIcon() const { return connectionIcon_; }
  QWidget* badge() const { return badge_; }
  const std::string& key() const { return key_; }
  // "<connection text>\nFingerprint:\n<fingerprint>", empty until the kind is known.
  QString tooltipText() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void refresh();

  engine::Engine& window_;
  std::string key_;
  std::function<void(QPoint)> openMenu_;
  QWidget* connectionIcon_ = nullptr;
  QWidget* badge_ = nullptr;
  QWidget* badgeBox_ = nullptr;
  bool valid_ = false;
  std::vector<engine::Subscription> watches_;
};

}  // namespace desktop
