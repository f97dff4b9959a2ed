#pragma once
// The current book's tags as chips that flow from left to right and wrap, one row of an item model per tag:
// a tap toggles the tag in the book's selection, and in a writable book the chips offer their action menu.
#include <QListView>
#include <memory>
#include <string>
#include <vector>

#include "common/widgets/address_book/chip_gestures.h"
#include "engine/observable_model.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

class TagChipsView : public QListView {
 public:
  explicit TagChipsView(engine::Engine& window, QWidget* parent = nullptr);
  ~TagChipsView() override;

  // The chips in this order; the menus offered or not. Also redraws the chips (selection, colours).
  void setTags(const std::vector<std::string>& names, bool withMenus);
  std::vector<std::string> tags() const;
  // Where the tag's chip stands in the viewport, or an empty rectangle.
  QRect chipRect(const std::string& name) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggle(const std::string& name);

  engine::Engine& window_;
  engine::ObservableList<std::string> names_;
  engine::ObservableModel<engine::ObservableList<std::string>>* model_;
  bool withMenus_ = false;
  ChipGestures gestures_;
  QPersistentModelIndex pressed_;
};
