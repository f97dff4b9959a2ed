// The connection manager's tab strip with more clients than its 300 pixels hold: the selected client's chip,
// a new client's as well, stays in view and is marked as selected, and the strip starts at a whole chip.
#include <QCoreApplication>
#include <QScrollBar>

#include "common/theme.h"
#include "engine/ui_tasks.h"
#include "qt_test_support.h"

#include "common/desktop_tab_controller.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/tab_chip.h"
#include "desktop/widgets/tab_strip.h"
#include "cm_fixture.h"

namespace cm_test {
namespace {

class CmTabsTest : public CmPageTest {
 protected:
  desktop::TabStrip* strip() {
    auto strips = page_->findChildren<desktop::TabStrip*>();
    for (auto s : strips) {
      if (s->isVisibleTo(page_.get())) return s;
    }
    return nullptr;
  }
  // The chip lies wholly inside the strip's viewport at its current scroll offset.
  bool inView(const std::string& key) {
    desktop::TabStrip* s = strip();
    desktop::TabChip* chip = s ? s->chip(key) : nullptr;
    if (!chip || chip->width() == 0) return false;
    const int left = chip->x() - s->offset();
    return left >= 0 && left + chip->width() <= s->viewport()->width();
  }
  // The key of the chip the strip's left edge cuts once its scrolling has ended (half a second on the
  // clock); empty when none.
  std::string chipCutAtTheStart() {
    for (int step = 0; step < 50; ++step) {
      clock_->advance(std::chrono::milliseconds(10));
      QCoreApplication::processEvents();
    }
    for (desktop::TabChip* chip : strip()->chips()) {
      const int left = chip->x() - strip()->offset();
      if (left < 0 && left + chip->width() > 0) return chip->key();
    }
    return "";
  }
};

TEST_F(CmTabsTest, TheSelectedClientsChipStaysInViewAndMarked) {
  std::vector<std::shared_ptr<HostConnection>> hosts;
  const std::vector<std::pair<int, std::string>> clients{{21, "Alexandra Longname"}, {22, "Bartholomew"}, {23, "Cornelius"}};
  for (const auto& [id, name] : clients) {
    hosts.push_back(connect(loginOf(id, name, true)));
    ASSERT_TRUE(hosts.back());
    const std::string key = std::to_string(id);
    EXPECT_TRUE(settle([&] { return inView(key); })) << "the new client's chip " << key << " is out of view";
    EXPECT_EQ(chipCutAtTheStart(), "") << "with " << key << " in view";
  }
  ASSERT_TRUE(strip());
  ASSERT_GT(strip()->horizontalScrollBar()->maximum(), 0) << "the chips fit: the case is not shown";
  auto controller = serverModel().tabController;
  for (int64_t index : {0, 2, 1, 0}) {
    controller->jumpTo(index);
    const std::string key = controller->state.get().tabs[size_t(index)].key;
    EXPECT_TRUE(settle([&] { return inView(key); })) << "client " << key << " selected but out of view";
    EXPECT_EQ(chipCutAtTheStart(), "") << "with " << key << " in view";
    for (const auto& tab : controller->state.get().tabs) {
      EXPECT_EQ(strip()->chip(tab.key)->isSelected(), tab.key == key) << tab.key;
    }
  }
  // The selected chip carries the blue line under it in both looks; the others do not.
  for (common::ThemeMode mode : {common::ThemeMode::light, common::ThemeMode::dark}) {
    ASSERT_TRUE(test_support::runTask(common::MyTheme::changeDarkMode(window(), mode), settling()));
    test_support::pumpFor(std::chrono::milliseconds(50));
    for (const auto& tab : controller->state.get().tabs) {
      desktop::TabChip* chip = strip()->chip(tab.key);
      const QImage image = chip->grab().toImage();
      const QColor bottom = image.pixelColor(image.width() / 2, image.height() - 1);
      EXPECT_EQ(bottom == desktop::kSelectedBorderColor, chip->isSelected())
          << tab.key << (mode == common::ThemeMode::dark ? " dark" : " light") << " " << bottom.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace cm_test
