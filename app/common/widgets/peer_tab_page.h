#pragma once
// The peer tabs under the connect box. Until the peer panel lands, an empty area.
#include <QWidget>

namespace engine {
class Engine;
}

namespace common {

class PeerTabPage : public QWidget {
 public:
  explicit PeerTabPage(engine::Engine& window, QWidget* parent = nullptr);
};

}  // namespace common
