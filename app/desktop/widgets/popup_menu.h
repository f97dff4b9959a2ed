#pragma once
// Menu entries (buttons, switches, dividers) that build the items of a popup menu, and PopupMenu, the same
// body shown inline as the content of another overlay.
#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace popup_menu {

struct MenuConfig {
  int height = 20;
  int dividerHeight = 3;
  std::optional<int> boxWidth;  // none: the content decides
  QColor color = QColor::fromRgba(0xFF489DFA);
};

struct TextStyle {
  QColor color;
  int size = 14;
  int weight = 400;
  // The text takes the window's text colour and follows a change of look; color is that colour now (for icons).
  bool windowColour = false;
  QString css() const;
  bool operator==(const TextStyle&) const = default;
};

// A check box at the end of the row, or a radio mark before the text (one choice of a set).
enum class SwitchType { scheckbox, sradio };

class MenuEntryBase : public std::enable_shared_from_this<MenuEntryBase> {
 public:
  virtual ~MenuEntryBase() = default;
  bool dismissOnClicked = false;         // a click closes the menu first
  std::function<void()> dismissCallback;  // after a click closed the menu
  std::shared_ptr<engine::Observable<bool>> enabled;  // none: enabled

  // The items of this entry for a menu; they keep the entry alive.
  virtual std::vector<QWidget*> build(QWidget* context, const MenuConfig& config) = 0;
  // The theme's large-title colour, or its disabled text colour; size 14, weight 400.
  static TextStyle enabledStyle(QWidget* context);
  static TextStyle disabledStyle(QWidget* context);
  bool isEnabled() const { return !enabled || enabled->get(); }

 protected:
  // Closes the menu around the widget, when the entry dismisses on clicks and it can be closed, then calls
  // the dismiss callback.
  void tryPop(QWidget* widget);
};

using MenuEntries = std::vector<std::shared_ptr<MenuEntryBase>>;
// Every entry's items, in order.
std::vector<QWidget*> buildItems(const MenuEntries& entries, QWidget* context, const MenuConfig& config = {});

class MenuEntryDivider : public MenuEntryBase {
 public:
  std::vector<QWidget*> build(QWidget* context, const MenuConfig& config) override;
};

class MenuEntryButton : public MenuEntryBase {
 public:
  MenuEntryButton(std::function<QWidget*(const TextStyle&)> childBuilder, std::function<void()> proc,
                  QMargins padding = QMargins(10, 0, 10, 0));
  std::vector<QWidget*> build(QWidget* context, const MenuConfig& config) override;

 private:
  std::function<QWidget*(const TextStyle&)> childBuilder_;
  std::function<void()> proc_;
  QMargins padding_;
};

// A button entry that shows the text, after the picture and 10 points of space when a picture is given, and
// closes the menu when clicked before it runs proc.
std::shared_ptr<MenuEntryButton> labelEntry(QString text, std::function<void()> proc, QPixmap picture = {});

class MenuEntrySwitchBase : public MenuEntryBase {
 public:
  MenuEntrySwitchBase(SwitchType type, std::string text, QMargins padding = QMargins(10, 0, 10, 0))
      : switchType(type), text(std::move(text)), padding(padding) {}
  std::vector<QWidget*> build(QWidget* context, const MenuConfig& config) override;
  virtual const engine::Observable<bool>& current() const = 0;
  // Nothing for none.
  virtual QCoro::Task<> setOption(std::optional<bool> value) = 0;

  SwitchType switchType;
  std::string text;  // translated by the caller
  QMargins padding;
  std::shared_ptr<engine::Observable<TextStyle>> textStyle;  // none: the enabled style
};

// Shows what its getter reports: asked once at creation, and again after each set.
class MenuEntrySwitch : public MenuEntrySwitchBase {
 public:
  using Getter = std::function<QCoro::Task<bool>()>;
  using Setter = std::function<QCoro::Task<>(bool)>;
  static std::shared_ptr<MenuEntrySwitch> make(SwitchType type, std::string text, Getter getter, Setter setter,
                                               QMargins padding = QMargins(10, 0, 10, 0));
  const engine::Observable<bool>& current() const override { return curOption_; }
  QCoro::Task<> setOption(std::optional<bool> value) override;

  MenuEntrySwitch(SwitchType type, std::string text, Getter getter, Setter setter, QMargins padding);

 private:
  Getter getter_;
  Setter setter_;
  engine::Observable<bool> curOption_{false};
};

// Shows what it last set.
class MenuEntrySwitchSync : public MenuEntrySwitchBase {
 public:
  using Setter = std::function<QCoro::Task<>(bool)>;
  MenuEntrySwitchSync(SwitchType type, std::string text, std::shared_ptr<engine::Observable<bool>> currentValue,
                      Setter setter, QMargins padding = QMargins(10, 0, 10, 0));
  const engine::Observable<bool>& current() const override { return *curOption_; }
  QCoro::Task<> setOption(std::optional<bool> value) override;

 private:
  std::shared_ptr<engine::Observable<bool>> curOption_;
  Setter setter_;
};

}  // namespace popup_menu
