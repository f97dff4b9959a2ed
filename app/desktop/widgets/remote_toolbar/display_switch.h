#pragma once
// Whether a session may switch displays while a privacy-mode implementation is in use on the peer.
#include <string>

namespace engine {
class Engine;
}
namespace models {
class PeerInfo;
}

namespace toolbar {

// A macOS peer always; a Windows peer from 1.4.8 on with the magnifier or exclude-from-capture mode.
bool allowDisplaySwitchInPrivacyMode(engine::Engine& window, const models::PeerInfo& pi, const std::string& implKey);

}  // namespace toolbar
