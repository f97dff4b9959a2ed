#pragma once
// A remote window's tab page on a session window of the stand-in core, shown offscreen.
#include <nlohmann/json.hpp>

#include "desktop/pages/remote_tab_page.h"
#include "session_fixture.h"

namespace session_test {

class RemoteWindowTest : public SessionTest {
 protected:
  desktop::ConnectionTabPage* open(nlohmann::json params) {
    page = new desktop::ConnectionTabPage(window(), std::move(params));
    page->resize(1000, 600);
    page->show();
    return page;
  }
  // A tab for the peer, as another window asks for one.
  void add(const std::string& peer) {
    run([](desktop::ConnectionTabPage* p, std::string id) -> QCoro::Task<> {
      std::string method = "new_remote_desktop";
      engine::EncodableValue argument = nlohmann::json{{"id", id}}.dump();
      engine::EncodableValue answer = co_await p->handleCall(method, argument, 0);
      (void)answer;
    }(page, peer));
  }
  void TearDown() override {
    delete page;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  desktop::ConnectionTabPage* page = nullptr;
};

}  // namespace session_test
