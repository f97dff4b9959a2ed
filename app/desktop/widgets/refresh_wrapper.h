#pragma once
// RefreshWrapper: the root view of every window; it can make everything below it again.
#include <QWidget>
#include <functional>

#include "common/window_root.h"

namespace engine {
class Engine;
}

namespace desktop {

class RefreshWrapper : public QWidget, public common::WindowRoot {
 public:
  using Builder = std::function<QWidget*()>;
  RefreshWrapper(engine::Engine& window, Builder builder, QWidget* parent = nullptr);

  // Makes the content again and brings the native frame's theme up to date.
  void rebuild() override;
  QWidget* content() const { return content_; }
  int buildCount() const { return buildCount_; }

 private:
  void build();

  engine::Engine& window_;
  Builder builder_;
  QWidget* content_ = nullptr;
  int buildCount_ = 0;
};

}  // namespace desktop
