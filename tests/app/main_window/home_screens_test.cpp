// Pictures of the main window's Home with recent peers, for people to look at and measured in both looks:
// build/screens/home-peers-<grid|list>.png and their -dark twins.
#include <gtest/gtest.h>

#include "common/widgets/peer_card.h"
#include "libkestrio/peer_stores.h"
#include "qt_test_support.h"
#include "support/screenshot.h"
#include "windows_fixture.h"

namespace windows_test {
namespace {

class HomeScreens : public MainWindowTest {
 protected:
  // The peers are put in place before the window is built, so Home finds them when it starts. The
  // call goes straight to WindowsTest::SetUp, so any SetUp that MainWindowTest has of its own does
  // not run here.
  void SetUp() override {
    WindowsTest::SetUp();
    control::setPeers({.recent = {{{"id", "123456789"}, {"username", "anna"}, {"hostname", "studio-mac"}, {"platform", "Mac OS"}},
                                  {{"id", "987654321"}, {"username", "ben"}, {"hostname", "build-box"}, {"platform", "Linux"}},
                                  {{"id", "555000111"}, {"username", "carla"}, {"hostname", "office-pc"}, {"platform", "Windows"}},
                                  {{"id", "246813579"}, {"hostname", "pixel-7"}, {"platform", "Android"}}}});
    windows = std::make_unique<Windows>(QStringList{});
    ASSERT_TRUE(windows->waitForStart());
    ASSERT_TRUE(Windows::waitFor([&] { return windows->mainWindow().isVisible() && cards() == 4; }));
  }
  size_t cards() {
    size_t shown = 0;
    // Adds 1 for a visible PeerCard and 0 for any other widget. Qt counts a widget as visible only
    // when its ancestors are visible too, so cards on a hidden page are left out.
    for (QWidget* widget : windows->mainWindow().findChildren<QWidget*>()) shown += dynamic_cast<PeerCard*>(widget) && widget->isVisible();
    return shown;
  }
};

TEST_F(HomeScreens, RecentPeersInTheGridAndTheListLook) {
  windows->mainWindow().resize(1000, 640);
  for (const auto& [look, name] : {std::pair{PeerUiType::grid, "home-peers-grid"}, std::pair{PeerUiType::list, "home-peers-list"}}) {
    peer_card::peerCardUiType(windows->main()).set(look);
    ASSERT_TRUE(Windows::waitFor([&] { return cards() == 4; }));
    // Four cards are on show in the old look as well, so the count cannot tell that the switch is
    // finished. The extra 200 ms lets pending events run before the picture is taken.
    test_support::pumpFor(std::chrono::milliseconds(200));
    norvane_test::saveScreen(windows->mainWindow(), name);
  }
}

}  // namespace
}  // namespace windows_test
