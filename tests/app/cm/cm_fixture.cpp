/*
 * Sets up the connection-manager window for a test and drives its event loop and clock. SetUp
 * starts the host's side, then the manual clock, the controller with its engine, and last the
 * page, either in the shell or alone in the view. The waits all end in settleWithin, which lets
 * the core answer before it moves the clock, so timers do not run ahead of a slow machine.
 */
#include "cm_fixture.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <cstdlib>

#include "core_answers.h"
#include "common/overlay_host.h"
#include "desktop/pages/server_page.h"
#include "engine/ui_tasks.h"
#include "main/app_shell.h"
#include "main/main.h"
#include "models/global_ffi.h"
#include "models/model.h"
#include "models/server_model.h"
#include "utils/launch_state.h"
#include "qt_test_support.h"

namespace cm_test {

void CmPageTest::SetUp() {
  control::reset();
  setenv("NORVANE_STANDIN_IPC_APP", appName_.c_str(), 1);
  test_support::ensureQtApp();
  host_ = std::make_unique<HostSide>(appName_);
  clock_ = std::make_unique<engine::ManualClock>();
  controller_ = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  utils::launchState(window()).currentDesktopType = consts::DesktopType::cm;
  // A failed assertion leaves SetUp here with page_ still null. Googletest runs TearDown all the
  // same, where resetting an empty pointer does nothing.
  ASSERT_TRUE(test_support::runTask(main::initEnv(window(), "cm")));
  page_.reset(new desktop::DesktopServerPage(window()));
  if (inShell_) {
    main::runApp(window(), "", [this] { return page_.get(); }, common::ThemeMode::light);
  } else {
    // The page alone in the window's view, with the window's overlay over it.
    controller_->view()->layout()->addWidget(page_.get());
    new common::OverlayHost(page_.get(), common::globalKey(window()));
  }
  controller_->view()->resize(300, 490);
  controller_->view()->show();
}

void CmPageTest::TearDown() {
  // In the layout the view is the page's Qt parent. Deleting the page first detaches it, so the
  // view does not delete it a second time.
  page_.reset();
  controller_.reset();
  clock_.reset();
  control::reset();
  host_.reset();
  unsetenv("NORVANE_STANDIN_IPC_APP");
}

models::ServerModel& CmPageTest::serverModel() { return *models::globalFFI(window()).serverModel; }

// The id must not be listed yet, or the wait ends at once on the older client. A failed open still
// returns null after the wait, so callers check the result.
std::shared_ptr<HostConnection> CmPageTest::connect(const data::Login& login) {
  auto host = host_->open(login);
  EXPECT_TRUE(host) << "the endpoint did not take the connection";
  const size_t before = serverModel().clients.size();
  EXPECT_TRUE(settle([&] {
    for (const auto& c : serverModel().clients) {
      if (c->id == login.id) return true;
    }
    return false;
  })) << "no client " << login.id << " (listed before: " << before << ")";
  return host;
}

bool CmPageTest::settle(const std::function<bool()>& done) { return settleWithin(done, std::chrono::seconds(10)); }

void CmPageTest::settleFor(std::chrono::milliseconds span) {
  settleWithin([] { return false; }, span);
}

bool CmPageTest::settleWithin(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  return test_support::pumpUntil(
      [&] {
        if (done()) return true;
        // Time moves on only once the core has answered, however long a loaded machine takes to.
        core_answers::awaitCoreAnswers(window());
        if (done()) return true;
        clock_->advance(std::chrono::milliseconds(10));
        return done();
      },
      bound);
}

QPushButton* CmPageTest::button(const std::string& text) {
  for (QPushButton* b : page_->findChildren<QPushButton*>()) {
    // The end of the text is compared: "Accept" does not find "Accept and Elevate", but would find
    // a longer text that ends in it.
    if (b->isVisibleTo(page_.get()) && b->text().endsWith(QString::fromStdString(text))) return b;
  }
  return nullptr;
}

bool CmPageTest::shows(const std::string& text) {
  for (QLabel* label : page_->findChildren<QLabel*>()) {
    if (label->isVisibleTo(page_.get()) && label->text() == QString::fromStdString(text)) return true;
  }
  return false;
}

}  // namespace cm_test
