#pragma once
// One chip of the tab strip: icon, live label, the close button shown while hovered, the context menu, the
// selected look and the line after it. Made once per tab key and set up anew on every rebuild of the strip.
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/desktop_tab_controller.h"
#include "common/widgets/tabbar_theme.h"
#include "engine/engine.h"
#include "engine/reactive.h"

namespace desktop {

using LabelObservable = std::shared_ptr<engine::Observable<std::string>>;
using LabelGetter = std::function<LabelObservable(const std::string& label)>;
using TabBuilder =
    std::function<QWidget*(const std::string& key, QWidget* icon, QWidget* label, const common::TabThemeConf& conf)>;
// The tab's menu, given what closes it once it is shown.
using TabMenuBuilder = std::function<QWidget*(const std::string& key, std::function<void()> close)>;

inline constexpr int kDefaultMaxLabelWidth = 200;

// What a chip is made of at one rebuild.
struct ChipConfig {
  int64_t index = 0;
  std::string key;
  std::optional<QIcon> selectedIcon, unselectedIcon;
  bool closable = true;
  LabelObservable label;
  common::DesktopTabType tabType = common::DesktopTabType::main;
  int64_t selected = 0;
  std::function<void()> closeAction;
  std::function<void()> tapAction;
  TabBuilder tabBuilder;
  TabMenuBuilder tabMenuBuilder;
  int maxLabelWidth = kDefaultMaxLabelWidth;
  std::optional<QColor> selectedBorderColor;
};

class ChipCloseButton;

class TabChip : public QWidget {
 public:
  explicit TabChip(engine::Engine& window);
  // Takes this rebuild's configuration; reads the label, so a building view follows it.
  void configure(ChipConfig config);

  bool isSelected() const { return config_.index == config_.selected; }
  // The line after the chip: not after the selected chip nor after the one just before it.
  bool showsDivider() const { return !isSelected() && config_.index + 1 != config_.selected; }
  bool hovered() const { return hover_; }
  bool closeButtonShown() const;
  ChipCloseButton* closeButton() const { return close_; }
  QLabel* labelView() const { return labelView_; }
  const std::string& key() const { return config_.key; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setHover(bool hover);
  QWidget* makeContent();

  // A chip of a page that waits for deletion can outlive its window: then it draws nothing.
  QPointer<engine::Engine> window_;
  ChipConfig config_;
  bool hover_ = false;
  bool pressed_ = false;
  QWidget* content_ = nullptr;
  QLabel* labelView_ = nullptr;
  ChipCloseButton* close_;
};

// The chip's close button: an 18-pixel box whose glyph shows only while it is offered.
class ChipCloseButton : public QWidget {
 public:
  ChipCloseButton(engine::Engine& window, QWidget* parent);
  void setOffered(bool offered, bool selected, std::function<void()> onClick);
  bool offered() const { return offered_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<engine::Engine> window_;  // null once the window is gone
  bool offered_ = false;
  bool selected_ = false;
  bool hover_ = false;
  std::function<void()> onClick_;
};

}  // namespace desktop
