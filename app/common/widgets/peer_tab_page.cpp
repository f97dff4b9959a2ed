#include "common/widgets/peer_tab_page.h"

namespace common {

PeerTabPage::PeerTabPage(engine::Engine&, QWidget* parent) : QWidget(parent) { setObjectName("peerTabPage"); }

}  // namespace common
