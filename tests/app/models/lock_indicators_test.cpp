// The keyboard's lock indicators, read from an X server of the test's own.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <optional>
#include <string>

#include "models/input_model.h"
#include "models/lock_indicators.h"
#include "xvfb_server.h"

#include <X11/XKBlib.h>

namespace {

using models::LockKeys;

// Ends in "on" whenever there is a reading, so "on" alone means that no lock is lit, while "none"
// means that nothing could be read.
std::string text(const std::optional<LockKeys>& keys) {
  if (!keys) return "none";
  return std::string(keys->capsLock ? "Caps " : "") + (keys->numLock ? "Num " : "") +
         (keys->scrollLock ? "Scroll " : "") + "on";
}

class LockIndicatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leaves SetUp here, but TearDown still runs, which is why it checks display_ before closing
    // it.
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no Xvfb";
    server_.emplace("320x240x24");
    ASSERT_TRUE(server_->display()) << "the server names no display";
    display_ = XOpenDisplay(server_->display()->c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  void lockModifiers(unsigned mask, bool on) {
    // The mask names the modifiers to touch and the last argument their new state, so other locks
    // stay as they are. XSync then waits until the server has dealt with the request.
    XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(display_, False);
  }
  void setIndicator(const char* name, bool on) {
    // Switches the lamp directly, without a modifier. No new indicator is created if the name is
    // unknown.
    XkbSetNamedIndicator(display_, XInternAtom(display_, name, False), True, on ? True : False, False, nullptr);
    XSync(display_, False);
  }
  std::optional<XvfbServer> server_;
  // Closed in TearDown, while server_ is still running.
  Display* display_ = nullptr;
};

// The steps add up: each reading also shows that the earlier locks were left alone.
TEST_F(LockIndicatorsTest, EachLockFollowsItsIndicator) {
  EXPECT_EQ(text(remote_input::readLockIndicators(display_)), "on");
  lockModifiers(LockMask, true);
  EXPECT_EQ(text(remote_input::readLockIndicators(display_)), "Caps on");
  lockModifiers(Mod2Mask, true);
  EXPECT_EQ(text(remote_input::readLockIndicators(display_)), "Caps Num on");
  setIndicator("Scroll Lock", true);
  EXPECT_EQ(text(remote_input::readLockIndicators(display_)), "Caps Num Scroll on");
  lockModifiers(LockMask, false);
  setIndicator("Scroll Lock", false);
  EXPECT_EQ(text(remote_input::readLockIndicators(display_)), "Num on");
}

// Needs no server, so it runs without Xvfb too.
TEST(LockIndicatorsOffX11Test, NoServerGivesNone) {
  EXPECT_EQ(text(remote_input::readLockIndicators(nullptr)), "none");
  EXPECT_EQ(text(remote_input::applicationLockIndicators()), "none") << "not on X11";
}

}  // namespace
