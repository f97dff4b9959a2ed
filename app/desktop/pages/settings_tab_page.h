#pragma once
// A scrollable settings tab whose content is built by a function and built again, wholly, on rebuild(),
// keeping its scroll position.
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace desktop_setting_page {

class SettingsTabPage : public QScrollArea {
 public:
  // build adds the tab's cards to the column, top to bottom.
  using Build = std::function<void(QVBoxLayout* column)>;
  explicit SettingsTabPage(Build build, QWidget* parent = nullptr);
  // Builds the content again on the next loop turn (so a handler can call it from inside the content).
  void rebuild();
  // The same at once.
  void rebuildNow();
  int buildCount() const { return buildCount_; }

 private:
  Build build_;
  bool pending_ = false;
  int buildCount_ = 0;
};

}  // namespace desktop_setting_page
