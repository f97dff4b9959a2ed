/*
 * Judges only the platform, version and privacy key passed in and keeps no state, so a caller must
 * ask again when one of them changes; the version is compared last, for Windows peers with a
 * matching key.
 */
#include "desktop/widgets/remote_toolbar/display_switch.h"

#include "common/common.h"
#include "models/peer_info.h"

namespace toolbar {

namespace {

bool isWindowsMode1PrivacyImpl(const std::string& implKey) {
  return implKey == "privacy_mode_impl_mag" || implKey == "privacy_mode_impl_exclude_from_capture";
}

}  // namespace

bool allowDisplaySwitchInPrivacyMode(engine::Engine& window, const models::PeerInfo& pi, const std::string& implKey) {
  if (pi.platform == "Mac OS") return true;
  return pi.platform == "Windows" && isWindowsMode1PrivacyImpl(implKey) &&
         common::versionCmp(window, pi.version, "1.4.8") >= 0;
}

}  // namespace toolbar
