// How the connection-manager window's screens read in both looks: the states its process shows in
// cm-login-request, cm-connected, cm-chat and cm-three-clients (CmProcessScreens grabs them from outside), hosted
// here on the window's engine and measured.
#include "cm_fixture.h"
#include "models/chat_model.h"
#include "models/global_ffi.h"
#include "models/model.h"
#include "support/screenshot.h"

namespace cm_test {
namespace {

class CmScreens : public CmPageTest {
 protected:
  CmScreens() { inShell_ = true; }
  QWidget& shown() { return *controller_->view(); }
};

TEST_F(CmScreens, ALoginRequestItsConnectionAndAChatReadInBothLooks) {
  auto host = connect(loginOf(5, "Ann"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return button("Accept") != nullptr; }));
  norvane_test::expectReadable(shown(), "cm-login-request");
  host->send(loginOf(5, "Ann", true));
  ASSERT_TRUE(settle([&] { return shows("Connected"); }));
  norvane_test::expectReadable(shown(), "cm-connected");
  // The peer's message opens the side page; the window manager widens the window for it.
  host->send(data::ChatMessage{"Hello, can you see my screen?"});
  ASSERT_TRUE(settle([&] { return models::globalFFI(window()).chatModel->isShowCMSidePage(); }));
  shown().resize(700, 490);
  settleFor(std::chrono::milliseconds(100));
  norvane_test::expectReadable(shown(), "cm-chat");
}

TEST_F(CmScreens, ThreeClientsReadInBothLooks) {
  std::vector<std::shared_ptr<HostConnection>> hosts;
  const std::vector<std::pair<int, std::string>> clients{{1, "Alexandra"}, {2, "Bartholomew"}, {3, "Cornelius"}};
  for (const auto& [id, name] : clients) {
    hosts.push_back(connect(loginOf(id, name, true)));
    ASSERT_TRUE(hosts.back());
  }
  ASSERT_TRUE(settle([&] { return shows("Cornelius"); }));
  settleFor(std::chrono::milliseconds(600));
  norvane_test::expectReadable(shown(), "cm-three-clients");
}

}  // namespace
}  // namespace cm_test
