/*
 * Turns menu entries into item widgets and carries their clicks back to the entries. A button or
 * switch builds a reactive view holding a clickable row, wrapped in a PopupMenuItem; the view runs
 * again when an observable it reads changes. A click first checks that the entry is enabled, then
 * lets tryPop close the menu, then starts the action. The callbacks share ownership of the entry
 * through shared_from_this, so buttons and switches must be held by a shared_ptr before they are
 * built.
 */
#include "desktop/widgets/popup_menu.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "common/theme.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"

namespace popup_menu {
namespace {

using material_mod_popup_menu::PopupMenuItem;

// The least room between a switch's text and its check box, also in the widest entry.
constexpr int kSwitchGap = 16;
// Between a radio mark and the text after it.
constexpr int kRadioGap = 8;

// The clickable row of an entry: exactly 20 high, its children at the start, no look of its own (the item
// around it gives hover and click feedback). A disabled entry keeps its row clickable and only looks grey.
class EntryRow : public QAbstractButton {
 public:
  EntryRow() {
    // A click on the row must not take the keyboard focus from the open menu.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(20);
    setCursor(Qt::PointingHandCursor);
    auto layout = new QHBoxLayout(this);
    layout->setSpacing(0);
  }
  QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 20)); }
  // The minimum equals the natural size, so a layout does not squeeze the row narrower than its
  // content.
  QSize minimumSizeHint() const override { return sizeHint(); }
  void setPadding(QMargins padding) { layout()->setContentsMargins(padding); }
  void setBoxWidth(std::optional<int> width) {
    if (width) setFixedWidth(*width);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// The entry is taken by value, so the coroutine's frame holds a share of it until setOption has
// finished, even when the menu is gone by then.
QCoro::Task<> applySwitch(std::shared_ptr<MenuEntrySwitchBase> entry, bool value) { co_await entry->setOption(value); }

}  // namespace

// With windowColour the colour is left out and the label follows the window's palette; otherwise
// it is written with its alpha, as #AARRGGBB. Size 14 and weight 400 give "font-size: 14px;
// font-weight: 400;".
QString TextStyle::css() const {
  const QString font = QString("font-size: %1px; font-weight: %2;").arg(size).arg(weight);
  return windowColour ? font : QString("color: %1; ").arg(color.name(QColor::HexArgb)) + font;
}

TextStyle MenuEntryBase::enabledStyle(QWidget* context) {
  QColor color = context ? context->palette().color(QPalette::WindowText) : QColor(Qt::black);
  return {color, 14, 400, true};
}

TextStyle MenuEntryBase::disabledStyle(QWidget* context) { return {common::MyTheme::disabledTextOf(context), 14, 400}; }

// The dismiss callback depends on a menu having really closed: in an inline menu, whose body has
// no closer, closeMenuOf answers false and the callback does not run.
void MenuEntryBase::tryPop(QWidget* widget) {
  if (!dismissOnClicked) return;
  if (!material_mod_popup_menu::closeMenuOf(widget)) return;
  // The copy keeps the function alive while it runs, even if it replaces or clears the member.
  if (auto dismiss = dismissCallback) dismiss();
}

std::vector<QWidget*> buildItems(const MenuEntries& entries, QWidget* context, const MenuConfig& config) {
  std::vector<QWidget*> items;
  for (const auto& entry : entries) {
    auto built = entry->build(context, config);
    items.insert(items.end(), built.begin(), built.end());
  }
  return items;
}

std::vector<QWidget*> MenuEntryDivider::build(QWidget*, const MenuConfig& config) {
  return {new material_mod_popup_menu::PopupMenuDivider(config.dividerHeight)};
}

MenuEntryButton::MenuEntryButton(std::function<QWidget*(const TextStyle&)> childBuilder, std::function<void()> proc,
                                 QMargins padding)
    : childBuilder_(std::move(childBuilder)), proc_(std::move(proc)), padding_(padding) {}

std::vector<QWidget*> MenuEntryButton::build(QWidget* context, const MenuConfig& config) {
  // The view reads the flag unchecked, so an entry without one gets a flag holding true.
  if (!enabled) enabled = std::make_shared<engine::Observable<bool>>(true);
  auto self = std::static_pointer_cast<MenuEntryButton>(shared_from_this());
  TextStyle on = enabledStyle(context), off = disabledStyle(context);
  // The view must exist before the item that wraps it, yet it also sets that item's disabled
  // state. This holder starts null, so a pass of the builder before the item exists skips that
  // step, and the call after the item is made catches up. The QPointer turns null again if the
  // item is destroyed.
  auto item = std::make_shared<QPointer<PopupMenuItem>>();
  auto content = new engine::ReactiveView([self, config, on, off, item](engine::ViewBuilder& ui) {
    bool isOn = self->enabled->get();
    if (*item) (*item)->setEntryDisabled(!isOn);
    auto row = ui.add<EntryRow>("row", [self](EntryRow* button) {
      QObject::connect(button, &QAbstractButton::clicked, button, [self, button] {
        // A disabled entry takes no click of its own: the item closes the menu.
        if (!self->isEnabled()) return (void)material_mod_popup_menu::closeMenuOf(button);
        // The menu closes before the action runs, so something the action opens does not meet this
        // menu still on screen.
        self->tryPop(button);
        if (auto proc = self->proc_) proc();
      });
    });
    row->setPadding(self->padding_);
    row->setBoxWidth(config.boxWidth);
    ui.inside(row, [&] {
      // The two keys keep the enabled and the disabled child apart, so a change of state builds a
      // child in the other style.
      ui.make(isOn ? "on" : "off", [&] { return self->childBuilder_(isOn ? on : off); });
      ui.stretch();
    });
  });
  *item = new PopupMenuItem(content, {}, QMargins());
  (*item)->setEntryDisabled(!isEnabled());
  return {*item};
}

std::shared_ptr<MenuEntryButton> labelEntry(QString text, std::function<void()> proc, QPixmap picture) {
  auto entry = std::make_shared<MenuEntryButton>(
      [text, picture](const TextStyle& style) -> QWidget* {
        auto row = new QWidget;
        auto layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // A null picture adds no icon label, so the text starts at the row's edge without the gap
        // of 10.
        if (!picture.isNull()) {
          auto icon = new QLabel;
          icon->setPixmap(picture);
          layout->addWidget(icon);
        }
        auto label = new QLabel(text);
        // A text such as "<b>" is shown as typed and not read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(style.css());
        layout->addWidget(label);
        return row;
      },
      std::move(proc));
  entry->dismissOnClicked = true;
  return entry;
}

std::vector<QWidget*> MenuEntrySwitchBase::build(QWidget* context, const MenuConfig& config) {
  // A style set beforehand wins, and a later build keeps the one made here.
  if (!textStyle) textStyle = std::make_shared<engine::Observable<TextStyle>>(enabledStyle(context));
  auto self = std::static_pointer_cast<MenuEntrySwitchBase>(shared_from_this());
  auto item = std::make_shared<QPointer<PopupMenuItem>>();
  auto content = new engine::ReactiveView([self, config, item](engine::ViewBuilder& ui) {
    bool on = self->isEnabled();
    if (*item) (*item)->setEntryDisabled(!on);
    bool value = self->current().get();
    auto row = ui.add<EntryRow>("row", [self](EntryRow* button) {
      QObject::connect(button, &QAbstractButton::clicked, button, [self, button] {
        if (!self->isEnabled()) return (void)material_mod_popup_menu::closeMenuOf(button);
        // Worked out before the menu closes, so a dismiss callback that changes the value does not
        // alter what this click asked for.
        bool next = !self->current().get();
        self->tryPop(button);
        engine::spawn(applySwitch(self, next));
      });
    });
    row->setPadding(self->padding);
    row->setBoxWidth(config.boxWidth);
    // The mark shows what the entry holds until it changes; a radio mark always picks its entry.
    const bool radio = self->switchType == SwitchType::sradio;
    auto wire = [self, radio](QAbstractButton* button) {
      button->setFocusPolicy(Qt::NoFocus);
      QObject::connect(button, &QAbstractButton::clicked, button, [self, button, radio](bool checked) {
        // Qt has already flipped the mark when clicked arrives, so it is put back to the held
        // value. With false held, checked is true, the mark returns to false and true is sent to
        // setOption; the tick appears once the observable changes and the view runs again.
        button->setChecked(self->current().get());
        self->tryPop(button);
        engine::spawn(applySwitch(self, radio || checked));
      });
    };
    auto mark = [&]() -> QAbstractButton* {
      if (radio) {
        return ui.add<QRadioButton>("mark", [wire](QRadioButton* made) {
          // Auto-exclusive radio buttons under one parent uncheck each other by themselves; here
          // the entry's value alone is to decide.
          made->setAutoExclusive(false);
          wire(made);
        });
      }
      return ui.add<QCheckBox>("check", [wire](QCheckBox* made) {
        made->setStyleSheet("QCheckBox::indicator { width: 13px; height: 13px; }");  // 80 % of the usual
        wire(made);
      });
    };
    ui.inside(row, [&] {
      // A radio mark stands before the text. A check box is added after the stretch instead, which
      // pushes it to the far end of the row.
      QAbstractButton* box = radio ? mark() : nullptr;
      if (radio) ui.add<QWidget>("markGap", [](QWidget* gap) { gap->setFixedWidth(kRadioGap); });
      auto label = ui.add<QLabel>("text");
      label->setTextFormat(Qt::PlainText);
      label->setText(QString::fromStdString(self->text));
      QString css = self->textStyle->get().css();
      // Setting a style sheet makes Qt style the label afresh even when the text is the same, so
      // an equal one is skipped.
      if (label->styleSheet() != css) label->setStyleSheet(css);
      if (!radio) ui.add<QWidget>("gap", [](QWidget* gap) { gap->setFixedWidth(kSwitchGap); });
      ui.stretch();
      if (!radio) box = mark();
      // setChecked does not emit clicked, so showing the value does not start another setOption.
      box->setChecked(value);
      box->setEnabled(on);
      box->setAttribute(Qt::WA_TransparentForMouseEvents, !on);  // a click goes to the row, which closes
    });
  });
  *item = new PopupMenuItem(content, {}, QMargins());
  (*item)->setEntryDisabled(!isEnabled());
  return {*item};
}

MenuEntrySwitch::MenuEntrySwitch(SwitchType type, std::string text, Getter getter, Setter setter, QMargins padding)
    : MenuEntrySwitchBase(type, std::move(text), padding), getter_(std::move(getter)), setter_(std::move(setter)) {}

namespace {

// The entry is held weakly, so a slow getter does not keep a dropped entry alive. The guard stands
// between the await and store, which writes through a raw pointer into the entry.
QCoro::Task<> readSwitch(std::weak_ptr<MenuEntrySwitch> entry, MenuEntrySwitch::Getter getter,
                         std::function<void(bool)> store) {
  auto alive = engine::guard(entry);
  bool value = co_await alive(getter());
  store(value);
}

// The share of the entry keeps current valid, as it points to a member of it. What is stored is
// the getter's answer after the write: if true was asked for and the getter reports false, the
// switch shows false.
QCoro::Task<> setAndRead(std::shared_ptr<MenuEntrySwitch> entry, MenuEntrySwitch::Setter setter,
                         MenuEntrySwitch::Getter getter, engine::Observable<bool>* current, bool value) {
  co_await setter(value);
  bool reported = co_await getter();
  current->set(reported);
}

// Stores the requested value without reading it back, and only after the setter completes; if the
// setter throws, the old value stays.
QCoro::Task<> setSync(std::shared_ptr<MenuEntrySwitchSync> entry, MenuEntrySwitchSync::Setter setter,
                      std::shared_ptr<engine::Observable<bool>> current, bool value) {
  co_await setter(value);
  current->set(value);
}

// setOption is a plain function that returns a task, so an empty value needs a task that does
// nothing.
QCoro::Task<> nothing() { co_return; }

}  // namespace

std::shared_ptr<MenuEntrySwitch> MenuEntrySwitch::make(SwitchType type, std::string text, Getter getter,
                                                       Setter setter, QMargins padding) {
  // The getter is copied into the entry, which needs it again after each write, and is moved away
  // only in the spawn below.
  auto entry = std::make_shared<MenuEntrySwitch>(type, std::move(text), getter, std::move(setter), padding);
  engine::Observable<bool>* current = &entry->curOption_;
  // The entry can be returned before the getter has answered; until then it shows the starting
  // value of curOption_.
  engine::spawn(readSwitch(entry, std::move(getter), [current](bool value) { current->set(value); }));
  return entry;
}

QCoro::Task<> MenuEntrySwitch::setOption(std::optional<bool> value) {
  if (!value) return nothing();
  auto self = std::static_pointer_cast<MenuEntrySwitch>(shared_from_this());
  return setAndRead(self, setter_, getter_, &curOption_, *value);
}

// The observable is shared with the caller, who sees each stored change. It must not be null,
// since setSync writes through it.
MenuEntrySwitchSync::MenuEntrySwitchSync(SwitchType type, std::string text,
                                         std::shared_ptr<engine::Observable<bool>> currentValue, Setter setter,
                                         QMargins padding)
    : MenuEntrySwitchBase(type, std::move(text), padding),
      curOption_(std::move(currentValue)),
      setter_(std::move(setter)) {}

QCoro::Task<> MenuEntrySwitchSync::setOption(std::optional<bool> value) {
  if (!value) return nothing();
  auto self = std::static_pointer_cast<MenuEntrySwitchSync>(shared_from_this());
  return setSync(self, setter_, curOption_, *value);
}

}  // namespace popup_menu
