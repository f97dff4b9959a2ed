#include "peers_fixture.h"

#include <QWidget>

#include "common/global_ffi.h"
#include "main/app_shell.h"
#include "models/platform_model.h"
#include "shell_fixture.h"

namespace peers_test {

namespace {

std::vector<std::string>* uiLines = nullptr;

void handleLine(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (uiLines) uiLines->push_back(message.toStdString());
}

}  // namespace

UiLog::UiLog() : previous_(qInstallMessageHandler(&handleLine)) {
  static std::vector<std::string> lines;
  lines.clear();
  uiLines = &lines;
}

UiLog::~UiLog() {
  qInstallMessageHandler(previous_);
  uiLines = nullptr;
}

bool UiLog::contains(const std::string& fragment) const {
  for (const auto& line : *uiLines) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

std::vector<nlohmann::json> argsOf(const std::string& operation) { return shell_test::argsOf(operation); }
std::vector<std::string> callNames() { return shell_test::coreCallNames(); }

nlohmann::json peerJson(const std::string& id, const std::string& hostname, const std::string& username,
                        const std::string& alias) {
  return {{"id", id}, {"hostname", hostname}, {"username", username}, {"alias", alias}, {"platform", "Linux"}};
}

void PeersTest::SetUp() {
  control::reset();
  scriptBeforeStart();
  controller_ = shell_test::boundEngine("main");
  common::initGlobalFFI(window());
  main::runApp(window(), "peers", [this] { return home(); }, common::ThemeMode::light);
}

void PeersTest::TearDown() {
  // The core keeps UI options in its files: the next test starts without them.
  control::reset();
  int left = 0;
  for (const char* key : {"peer-tab-visible", "peer-tab-order", "peer-tab-index", "peer-card-ui-type", "peer-sorting"}) {
    ++left;
    engine::spawn([](engine::Engine& w, std::string k, int* count) -> QCoro::Task<> {
      co_await models::platformFFI(w).ffiBind().setLocalUiOption(k, "");
      --*count;
    }(window(), key, &left));
  }
  EXPECT_TRUE(test_support::pumpUntil([&] { return left == 0; }));
  controller_.reset();
  control::reset();
}

models::FFI& PeersTest::ffi() { return common::globalFFI(window()); }

void PeersTest::reloadCoreLists() {
  auto& core = models::platformFFI(window()).ffiBind();
  engine::spawn(core.mainLoadRecentPeers());
  engine::spawn(core.mainLoadFavPeers());
  engine::spawn(core.mainLoadLanPeers());
  test_support::pumpFor(30ms);
}

void PeersTest::push(const nlohmann::json& event) {
  ASSERT_EQ(control::pushGlobalEvent("main", event.dump()), 1u);
  test_support::pumpFor(30ms);
}

void PeersTest::load(const std::string& event, const std::vector<nlohmann::json>& peers) {
  push({{"name", event}, {"peers", nlohmann::json(peers).dump()}});
}

}  // namespace peers_test
