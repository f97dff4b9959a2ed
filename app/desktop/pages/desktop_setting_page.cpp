/*
 * Lays out the Settings tab: a list of entries on the left and a stack with one slot per entry on
 * the right. Both follow the order of tabKeys(), so one index means the same tab in the list, the
 * stack and the controller. A tap runs select(), which moves controller_; its listener shows the
 * page and sets selectedTab_, whose listener repaints the entries. switch2page() reaches the same
 * two objects through the window's registry. A page is built when it is first shown, and a block
 * with a dim layer wraps the whole content.
 */
#include "desktop/pages/desktop_setting_page.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/common.h"
#include "common/remote_block.h"
#include "desktop/pages/settings_tabs.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace desktop {
namespace {

constexpr const char* kAccent = "#489DFA";

struct TabInfo {
  SettingsTabKey key;
  const char* label;
  const char* unselected;
  const char* selected;
};

// Indexed by the enum's value, so the rows must stay in the order of SettingsTabKey; a key
// inserted in the middle needs its row at the same place.
const TabInfo& tabInfo(SettingsTabKey key) {
  static const TabInfo infos[] = {
      {SettingsTabKey::general, "General", "\u2699", "\u2699"},
      {SettingsTabKey::safety, "Security", "\u2616", "\u2617"},
      {SettingsTabKey::network, "Network", "\u21C4", "\u21C4"},
      {SettingsTabKey::display, "Display", "\u25AD", "\u25AD"},
      {SettingsTabKey::plugin, "Plugin", "\u229E", "\u229E"},
      {SettingsTabKey::account, "Account", "\u263A", "\u263A"},
      {SettingsTabKey::printer, "Printer", "\u25A4", "\u25A4"},
      {SettingsTabKey::about, "About", "\u2139", "\u2139"},
  };
  return infos[static_cast<int>(key)];
}

// The optional tells "not computed yet" from a finished list.
struct TabKeysCache {
  std::optional<std::vector<SettingsTabKey>> keys;
};

struct OpenerSlot {
  SettingsTabOpener opener;
};

using models::core;

// General and About are added unconditionally, so the list is never empty and index 0 is always
// General. An outgoing-only client with nothing hidden, no plug-ins and accounts disabled gets
// General, Network, Display and About.
std::vector<SettingsTabKey> computeTabKeys(engine::Engine& window) {
  auto& c = core(window);
  auto builtinYes = [&](const char* key) { return c.mainGetBuildinOption(key) == "Y"; };
  std::vector<SettingsTabKey> keys{SettingsTabKey::general};
  if (!c.isOutgoingOnly() && !c.isDisableSettings() && !builtinYes("hide-security-settings")) {
    keys.push_back(SettingsTabKey::safety);
  }
  if (!c.isDisableSettings() && !builtinYes("hide-network-settings")) keys.push_back(SettingsTabKey::network);
  if (!c.isIncomingOnly()) keys.push_back(SettingsTabKey::display);
  if (!c.isIncomingOnly() && c.pluginFeatureIsEnabled()) keys.push_back(SettingsTabKey::plugin);
  if (!c.isDisableAccount()) keys.push_back(SettingsTabKey::account);
  // The printer tab is a Windows one: never listed here.
  keys.push_back(SettingsTabKey::about);
  return keys;
}

// Empty for a tab that this window does not list; callers must handle that before indexing.
std::optional<int> indexOf(engine::Engine& window, SettingsTabKey key) {
  const auto& keys = DesktopSettingPage::tabKeys(window);
  auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) return std::nullopt;
  return static_cast<int>(it - keys.begin());
}

void openSettingsTab(engine::Engine& window, SettingsTabKey key) {
  auto& slot = window.global<OpenerSlot>();
  // Thrown when no opener has been set or an empty one was; switch2page() catches and logs it.
  if (!slot.opener) throw std::runtime_error("the main window has no Settings tab to open");
  slot.opener(key);
}

// One side-list entry: the marker bar, the icon and the label.
class ListItem : public QWidget {
 public:
  ListItem(engine::Engine& window, SettingsTabKey key, std::function<void(SettingsTabKey)> onTap)
      : key_(key), onTap_(std::move(onTap)) {
    setObjectName(QString::fromStdString(settingsTabKeyText(key)));
    setFixedSize(200, 42);
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    bar_ = new QFrame;
    bar_->setFixedSize(4, 29);
    icon_ = new QLabel;
    icon_->setFixedWidth(24);
    label_ = new QLabel(QString::fromStdString(common::translate(window, tabInfo(key).label)));
    row->addWidget(bar_);
    row->addWidget(icon_);
    row->addWidget(label_, 1);
  }
  // Restyles the entry for its state; it is not Qt's paint event and has to be called whenever the
  // selection changes.
  void paint(bool selected) {
    selected_ = selected;
    const TabInfo& info = tabInfo(key_);
    bar_->setStyleSheet(selected ? QString("background: %1;").arg(kAccent) : QString("background: transparent;"));
    icon_->setText(QString::fromUtf8(selected ? info.selected : info.unselected));
    const QString color = selected ? QString("color: %1;").arg(kAccent) : QString();
    icon_->setStyleSheet("font-size: 20px;" + color);
    label_->setStyleSheet("font-size: 15px; font-weight: 400;" + color);
  }
  bool selected() const { return selected_; }
  QLabel* label() const { return label_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the entry, so dragging off it before letting go cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_(key_);
  }

 private:
  SettingsTabKey key_;
  std::function<void(SettingsTabKey)> onTap_;
  QFrame* bar_;
  QLabel* icon_;
  QLabel* label_;
  bool selected_ = false;
};

// The Security and Network pages keep their state while the Settings page lives.
bool keepsState(SettingsTabKey key) { return key == SettingsTabKey::safety || key == SettingsTabKey::network; }

}  // namespace

std::string settingsTabKeyText(SettingsTabKey key) {
  // In enum order too, like the rows of tabInfo().
  static const char* names[] = {"general", "safety", "network", "display", "plugin", "account", "printer", "about"};
  return std::string("SettingsTabKey.") + names[static_cast<int>(key)];
}

void setSettingsTabOpener(engine::Engine& window, SettingsTabOpener opener) {
  window.global<OpenerSlot>().opener = std::move(opener);
}

const std::vector<SettingsTabKey>& DesktopSettingPage::tabKeys(engine::Engine& window) {
  auto& cache = window.global<TabKeysCache>();
  // Computed once per window and then kept. The entries, the stack slots and the controller's page
  // numbers all rely on this list not changing while a page lives.
  if (!cache.keys) cache.keys = computeTabKeys(window);
  return *cache.keys;
}

void DesktopSettingPage::switch2page(engine::Engine& window, SettingsTabKey key) {
  try {
    auto index = indexOf(window, key);
    // An unlisted tab ends the call here, before anything is opened.
    if (!index) return;
    // Looked up before the opener runs: only a Settings page that already existed is made to jump,
    // not one that the opener creates.
    auto controller = window.registry().find<SettingPageController>(kSettingPageControllerTag);
    openSettingsTab(window, key);
    if (controller) {
      if (auto selected = window.registry().find<SettingsTabObservable>(kSettingPageTabKeyTag)) selected->set(key);
      controller->jumpToPage(*index);
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "switch2page failed:" << error.what();
  }
}

DesktopSettingPage::DesktopSettingPage(engine::Engine& window, SettingsTabKey initialTab, QWidget* parent)
    : QWidget(parent), window_(window) {
  setObjectName("desktopSettingPage");
  const auto& keys = tabKeys(window_);
  // An initial tab that is not listed, such as the printer one, falls back to index 0, General.
  const int initial = indexOf(window_, initialTab).value_or(0);
  controller_ = std::make_shared<SettingPageController>(initial);
  selectedTab_ = std::make_shared<SettingsTabObservable>(keys[static_cast<size_t>(initial)]);
  window_.registry().put(selectedTab_, kSettingPageTabKeyTag);
  window_.registry().put(controller_, kSettingPageControllerTag);

  auto content = new QWidget;
  auto row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto left = new QWidget;
  left->setFixedWidth(200);
  auto leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(0);
  auto header = new QLabel(QString::fromStdString(common::translate(window_, "Settings")));
  header->setObjectName("settingsHeader");
  header->setFixedHeight(62);
  header->setContentsMargins(20, 0, 0, 0);
  header->setStyleSheet(QString("font-size: 20px; color: %1;").arg(kAccent));
  leftColumn->addWidget(header);
  auto list = new QScrollArea;
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  auto listContent = new QWidget;
  auto listColumn = new QVBoxLayout(listContent);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  for (SettingsTabKey key : keys) {
    auto item = new ListItem(window_, key, [this](SettingsTabKey tapped) { select(tapped); });
    entries_.push_back(item);
    listColumn->addWidget(item);
  }
  listColumn->addStretch(1);
  list->setWidget(listContent);
  leftColumn->addWidget(list, 1);
  row->addWidget(left);
  auto divider = new QFrame;
  divider->setFixedWidth(1);
  divider->setStyleSheet("background: rgba(128,128,128,0.3);");
  row->addWidget(divider);
  stack_ = new QStackedWidget;
  // Empty placeholders give each tab its stack index from the start; showPage() swaps in the real
  // page when it is needed.
  for (size_t i = 0; i < keys.size(); ++i) stack_->addWidget(new QWidget);
  row->addWidget(stack_, 1);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(buildBlock(content));

  subscriptions_.push_back(controller_->listen([this] { followController(); }));
  subscriptions_.push_back(selectedTab_->listen([this] { paintEntries(); }));
  // The listeners react to later changes only, so the first page and its mark are set directly.
  showPage(initial);
  paintEntries();
}

// While a peer controls this computer the page is dimmed and takes no input; a peer's recent pointer over the
// page blocks it too.
QWidget* DesktopSettingPage::buildBlock(QWidget* content) {
  auto dimmedArea = new QWidget;
  auto grid = new QGridLayout(dimmedArea);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(common::preventMouseKeyBuilder(dimmed_, content), 0, 0);
  dimLayer_ = new QWidget;
  dimLayer_->setObjectName("settingsDimLayer");
  dimLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dimLayer_->setAttribute(Qt::WA_StyledBackground);
  dimLayer_->setStyleSheet("background-color: rgba(0, 0, 0, 128);");
  dimLayer_->setVisible(false);
  // Put in the same grid cell after the content, so it lies on top. It lets the mouse through;
  // holding input back is left to the wrapper around the content, which gets dimmed_.
  grid->addWidget(dimLayer_, 0, 0);
  auto& videoConnections = state_model::stateGlobal(window_).videoConnCount;
  auto updateDimmed = [this, &videoConnections] {
    // Needs both conditions: with blocking allowed and 2 video connections the page dims, and when
    // the count drops to 0 it clears again.
    dimmed_->set(canBeBlocked_->get() && videoConnections.get() > 0);
    dimLayer_->setVisible(dimmed_->get());
  };
  subscriptions_.push_back(canBeBlocked_->listen(updateDimmed));
  subscriptions_.push_back(videoConnections.listen(updateDimmed));
  refreshCanBeBlocked();
  refreshTimer_ = std::make_unique<engine::PeriodicTimer>(this, std::chrono::seconds(1), [this] { refreshCanBeBlocked(); });
  // Checks the block as soon as the application becomes active again.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) engine::spawn(common::shouldBeBlocked(window_, block_, common::canBeBlocked));
  });
  return common::buildRemoteBlock(window_, block_, dimmedArea, false, common::canBeBlocked);
}

void DesktopSettingPage::refreshCanBeBlocked() {
  // A coroutine lambda without captures: the lambda object is gone after this statement, while its
  // parameters are copied into the coroutine's frame and survive the suspension.
  engine::spawn([](DesktopSettingPage* page, engine::Engine* window) -> QCoro::Task<> {
    auto alive = engine::guard(page, *window);
    bool may = co_await alive(common::canBeBlocked(*window));
    page->canBeBlocked_->set(may);
  }(this, &window_));
}

DesktopSettingPage::~DesktopSettingPage() {
  // The timer and the listeners go first, since their callbacks use this page. The connection
  // count belongs to the window's state and outlives the page, so its listener must not stay
  // behind.
  refreshTimer_.reset();
  subscriptions_.clear();
  window_.registry().remove<SettingPageController>(kSettingPageControllerTag);
  window_.registry().remove<SettingsTabObservable>(kSettingPageTabKeyTag);
}

QWidget* DesktopSettingPage::entry(SettingsTabKey key) const {
  auto index = indexOf(window_, key);
  return index ? entries_[static_cast<size_t>(*index)] : nullptr;
}

void DesktopSettingPage::select(SettingsTabKey key) {
  // A tap on the current tab skips the jump.
  if (key != selectedTab_->get()) {
    auto index = indexOf(window_, key);
    if (!index) return;
    controller_->jumpToPage(*index);
  }
  selectedTab_->set(key);
}

void DesktopSettingPage::followController() {
  const int page = controller_->page();
  const auto& keys = tabKeys(window_);
  // The controller can also be moved through the registry, so a page number outside the list is
  // ignored.
  if (page < 0 || page >= static_cast<int>(keys.size())) return;
  showPage(page);
  selectedTab_->set(keys[static_cast<size_t>(page)]);
}

void DesktopSettingPage::showPage(int index) {
  const SettingsTabKey key = tabKeys(window_)[static_cast<size_t>(index)];
  QWidget* slot = stack_->widget(index);
  // The property marks a slot that holds a real page; a placeholder lacks it. A built page that is
  // already current stays as it is. Otherwise Security and Network are shown again with their
  // state, while the other tabs are built anew on each visit.
  const bool built = slot->property("settingsTab").isValid();
  if (built && stack_->currentIndex() == index) return;
  if (!built || !keepsState(key)) {
    QWidget* page = desktop_setting_page::makeSettingsTab(window_, key);
    page->setProperty("settingsTab", settingsTabKeyText(key).c_str());
    // Inserting first pushes the old slot to index + 1, and removing it moves the later ones back,
    // so all other tabs keep their index. removeWidget does not delete the slot, hence the
    // deleteLater.
    stack_->insertWidget(index, page);
    stack_->removeWidget(slot);
    slot->deleteLater();
  }
  stack_->setCurrentIndex(index);
}

void DesktopSettingPage::paintEntries() {
  const auto& keys = tabKeys(window_);
  // The cast holds because the constructor fills entries_ with ListItem objects only, one per key
  // in the same order.
  for (size_t i = 0; i < keys.size(); ++i) static_cast<ListItem*>(entries_[i])->paint(keys[i] == selectedTab_->get());
}

}  // namespace desktop
