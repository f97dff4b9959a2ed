// Pictures of the Display menu: build/screens/menu-display-<name>.png for the original view style with its scroll
// section, the image-quality, codec and resolution submenus, both virtual display drivers, several privacy-mode
// implementations and a camera session.
#include "models/ffi_model.h"
#include "models/session_models.h"
#include "display_fixture.h"

using toolbar_test::kPeer;
namespace standin = kestrio::standin;
using namespace std::chrono_literals;

namespace {

// Named for the pictures' filter.
class ToolbarScreens : public toolbar_test::DisplayMenuTest {
 protected:
  // The platform stays PeerShape's default "Windows". The additions come by value, so adding
  // is_installed leaves the caller's object alone. The privacy feature is set straight on the peer
  // info, after shape(), because PeerShape has no field for it.
  void windowsPeer(nlohmann::json additions) {
    additions["is_installed"] = true;
    shape({.version = "1.4.8", .additions = additions});
    ffi->ffiModel->pi->features.privacyMode = true;
  }
};

TEST_F(ToolbarScreens, TheDisplayMenuInTheOriginalViewStyle) {
  shape({});
  useViewStyle("original");
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("scroll:scrollauto") != nullptr; }));
  choose("scroll:scrolledge");
  // Entries named by their label carry the translated text, hence tr(). entry() finds visible rows
  // only, so the picture waits until this row is on screen.
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("display:" + tr("Show quality monitor")) != nullptr; }, 3s));
  shoot("menu-display-original");
}

TEST_F(ToolbarScreens, TheDisplayMenuImageQualitySubmenu) {
  shape({});
  openDisplay();
  openSubmenu("imageQuality");
  // The row the arrow keys reach shows highlighted (the keys themselves: MenuUseTest).
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("quality:low") != nullptr; }, 2s));
  // Moves the highlight through the menu body itself, without key events. The body is looked up
  // from a row, so the wait above must have found that row first.
  material_mod_popup_menu::MenuBody::of(entry("quality:low"))->moveCurrent(1);
  shoot("menu-display-image-quality");
}

TEST_F(ToolbarScreens, TheDisplayMenuCodecSubmenu) {
  shape({});
  // Reported before the menu opens, so that its rows are built with VP9 already known as the codec
  // in use.
  ffi->qualityMonitorModel->updateQualityStatus({{"codec_format", "VP9"}});
  // The codecs and the preference as the core answers them by itself.
  openDisplay();
  openSubmenu("codec");
  shoot("menu-display-codec");
}

TEST_F(ToolbarScreens, TheDisplayMenuResolutionSubmenuOfAVirtualDisplay) {
  shape({});
  standin::control::script("main_get_main_display", standin::Answer{R"({"w":2560,"h":1440})"});
  // The display has an original size of 0 by 0 and three supported sizes. announceDisplay returns
  // once the model holds them, so the submenu is opened on the new list.
  announceDisplay(1920, 1080, 0, 0, {{1920, 1080}, {1600, 900}, {1280, 720}});
  openDisplay();
  openSubmenu("resolution");
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("resolution:custom") != nullptr; }));
  shoot("menu-display-resolution");
}

TEST_F(ToolbarScreens, TheDisplayMenuVirtualDisplaysOfTheOwnDriver) {
  // This driver reports a list of display numbers, here 1 and 3, while the amyuni one below
  // reports a plain count.
  windowsPeer({{"idd_impl", "kestrio_idd"}, {"kestrio_virtual_displays", {1, 3}}});
  openDisplay();
  openSubmenu("virtualDisplay");
  shoot("menu-display-virtual-display");
}

TEST_F(ToolbarScreens, TheDisplayMenuVirtualDisplaysOfTheAmyuniDriver) {
  windowsPeer({{"idd_impl", "amyuni_idd"}, {"amyuni_virtual_displays", 2}});
  openDisplay();
  openSubmenu("virtualDisplay");
  shoot("menu-display-amyuni");
}

TEST_F(ToolbarScreens, TheDisplayMenuWithSeveralPrivacyModes) {
  // The explicit json::array matters: a braced list of pairs that each begin with a string would
  // otherwise become a JSON object instead of a list of pairs.
  windowsPeer({{"supported_privacy_mode_impl",
                nlohmann::json::array({{"privacy_mode_impl_mag", "privacy_mode_impl_mag_tip"},
                                       {"privacy_mode_impl_exclude_from_capture", "privacy_mode_impl_virtual_display_tip"}})}});
  shared_state::PrivacyModeState.find(window(), kPeer).set("privacy_mode_impl_mag");
  openDisplay();
  openSubmenu("privacyMode");
  shoot("menu-display-privacy");
}

TEST_F(ToolbarScreens, TheDisplayMenuOfACameraSession) {
  standin::control::script("session_alternative_codecs", standin::Answer{R"({"av1":true})"});
  openCameraInView();
  openCameraDisplay();
  // No submenu is opened here. The codec row only signals that the camera session's menu is
  // filled.
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("codec") != nullptr; }));
  shoot("menu-display-camera");
}

}  // namespace
