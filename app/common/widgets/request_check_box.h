#pragma once
// A check box whose click asks its owner for the opposite state instead of toggling: what it shows is set
// by the owner once the change is made.
#include <QCheckBox>
#include <functional>

namespace widgets {

class RequestCheckBox : public QCheckBox {
 public:
  std::function<void()> onRequest;

 protected:
  void nextCheckState() override {
    if (onRequest) onRequest();
  }
};

}  // namespace widgets
