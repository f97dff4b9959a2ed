#include "peers_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWidget>

#include "models/global_ffi.h"
#include "common/overlay_host.h"
#include "main/app_shell.h"
#include "models/platform_model.h"
#include "shell_fixture.h"

namespace peers_test {

std::vector<nlohmann::json> argsOf(const std::string& operation) { return shell_test::argsOf(operation); }
namespace {

// The widgets of a class without its own meta object (findChildren would match its Qt base).
template <typename T>
std::vector<T*> widgetsOf(QWidget* root) {
  std::vector<T*> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (auto t = dynamic_cast<T*>(w)) out.push_back(t);
  }
  return out;
}

}  // namespace

material_mod_popup_menu::MenuBody* openMenu(engine::Engine& window) {
  common::OverlayHost* overlay = common::windowOverlay(window);
  // Without an overlay no menu can be found, so callers get null here and openMenuItems turns that
  // into an empty list.
  if (!overlay) return nullptr;
  for (auto body : widgetsOf<material_mod_popup_menu::MenuBody>(overlay->covered())) {
    // Visibility is judged relative to the covered widget, so a menu counts as open even if the
    // window itself is not on screen, and a hidden body is passed over.
    if (body->isVisibleTo(overlay->covered())) return body;
  }
  return nullptr;
}

std::vector<material_mod_popup_menu::PopupMenuItem*> openMenuItems(engine::Engine& window) {
  auto body = openMenu(window);
  return body ? widgetsOf<material_mod_popup_menu::PopupMenuItem>(body) : std::vector<material_mod_popup_menu::PopupMenuItem*>{};
}

QString itemText(QWidget* item) {
  auto label = item->findChild<QLabel*>();
  return label ? label->text() : QString();
}

QAbstractButton* itemCheck(QWidget* item) {
  if (auto check = item->findChild<QCheckBox*>()) return check;
  return item->findChild<QRadioButton*>();
}

void clickItem(QWidget* item) {
  const QPoint center = item->rect().center();
  // Qt delivers a mouse event sent with sendEvent to exactly the given widget, so the innermost
  // child under the centre is looked up first. childAt gives null where no child lies, and then
  // the item itself is the target.
  QWidget* target = item->childAt(center);
  if (!target) target = item;
  const QPoint at = target->mapFrom(item, center);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(target, &release);
}

std::vector<std::string> callNames() { return shell_test::coreCallNames(); }

nlohmann::json peerJson(const std::string& id, const std::string& hostname, const std::string& username,
                        const std::string& alias) {
  return {{"id", id}, {"hostname", hostname}, {"username", username}, {"alias", alias}, {"platform", "Linux"}};
}

void PeersTest::SetUp() {
  control::reset();
  // Scripted options must be in place before the engine and the app start, since start-up may
  // already read them.
  scriptBeforeStart();
  controller_ = shell_test::boundEngine("main");
  models::initGlobalFFI(window());
  main::runApp(window(), "peers", [this] { return home(); }, common::ThemeMode::light);
}

void PeersTest::TearDown() {
  // The core keeps UI options in its files: the next test starts without them.
  control::reset();
  for (const char* key : {"peer-tab-visible", "peer-tab-order", "peer-tab-index", "peer-card-ui-type", "peer-sorting"}) {
    test_support::runTask(models::platformFFI(window()).ffiBind().setLocalUiOption(key, ""));
  }
  // The loop above reaches the core through window(), which dereferences controller_, so the
  // controller can go only after it.
  controller_.reset();
  control::reset();
}

models::FFI& PeersTest::ffi() { return models::globalFFI(window()); }

void PeersTest::reloadCoreLists() {
  auto& core = models::platformFFI(window()).ffiBind();
  engine::spawn(core.mainLoadRecentPeers());
  engine::spawn(core.mainLoadFavPeers());
  engine::spawn(core.mainLoadLanPeers());
  test_support::pumpFor(30ms);
}

void PeersTest::push(const nlohmann::json& event) {
  // The count shows that exactly one listener took the event. A failed ASSERT returns from this
  // helper alone, not from the calling test.
  ASSERT_EQ(control::pushGlobalEvent("main", event.dump()), 1u);
  test_support::pumpFor(30ms);
}

void PeersTest::load(const std::string& event, const std::vector<nlohmann::json>& peers) {
  // The peers travel as JSON text inside the event, so they are encoded twice: once here and once
  // more with the event in push.
  push({{"name", event}, {"peers", nlohmann::json(peers).dump()}});
}

}  // namespace peers_test
