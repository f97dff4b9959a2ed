// Qt's key and mouse events as the input model takes them.
#include <gtest/gtest.h>

#include "common/widgets/remote_input/key_adapter.h"
#include "models/key_event.h"

namespace {

namespace lk = models::logical_key;
using remote_input::keyEventFromQt;

// A key event as plain values, so that tables can hold it; the real QKeyEvent is built when it is
// adapted.
struct QtKey {
  QEvent::Type type;
  int key;
  quint32 scan;
  Qt::KeyboardModifiers modifiers = {};
  QString text = {};
  bool autoRepeat = false;
};

std::optional<models::KeyEvent> adapt(const QtKey& k) {
  // The two zeros are the native virtual key and native modifiers, so the adapter has to work from
  // the scan code, Qt key, modifiers and text. The event is a temporary, so the result must not
  // point into it.
  return keyEventFromQt(QKeyEvent(k.type, k.key, k.modifiers, k.scan, 0, 0, k.text, k.autoRepeat));
}

QtKey qtKey(QEvent::Type type, int key, quint32 scan, Qt::KeyboardModifiers modifiers = {}, QString text = {},
            bool autoRepeat = false) {
  return {type, key, scan, modifiers, text, autoRepeat};
}

TEST(InputAdapterTest, KeysGetUsagesLogicalIdsAndSides) {
  struct Case {
    const char* name;
    QtKey event;
    uint32_t usage;
    uint64_t logical;
    std::optional<std::string> character;
  };
  // The usage has the keyboard page 0x07 in its upper half and the key in its lower half. The scan
  // code tells the sides apart where Qt has one key: Shift with 50 gives E1 (left), with 62 gives
  // E5 (right). With scan code 0 the Qt key decides, and the keypad modifier turns Key_0 into
  // 0x070062. The logical id of A stays 'a' when the text is "A", and control characters such as
  // "\r" and "\b" give no character.
  const std::vector<Case> cases = {
      {"A by scan code", qtKey(QEvent::KeyPress, Qt::Key_A, 38, {}, "a"), 0x070004, 'a', "a"},
      {"A synthesised", qtKey(QEvent::KeyPress, Qt::Key_A, 0, {}, "A"), 0x070004, 'a', "A"},
      {"left Shift", qtKey(QEvent::KeyPress, Qt::Key_Shift, 50), 0x0700E1, lk::shiftLeft, std::nullopt},
      {"right Shift", qtKey(QEvent::KeyPress, Qt::Key_Shift, 62), 0x0700E5, lk::shiftRight, std::nullopt},
      {"right Control", qtKey(QEvent::KeyPress, Qt::Key_Control, 105), 0x0700E4, lk::controlRight, std::nullopt},
      {"right Alt", qtKey(QEvent::KeyPress, Qt::Key_Alt, 108), 0x0700E6, lk::altRight, std::nullopt},
      {"left Meta", qtKey(QEvent::KeyPress, Qt::Key_Meta, 133), 0x0700E3, lk::metaLeft, std::nullopt},
      {"full stop", qtKey(QEvent::KeyPress, Qt::Key_Period, 60, {}, "."), 0x070037, '.', "."},
      {"keypad Enter", qtKey(QEvent::KeyPress, Qt::Key_Enter, 104, Qt::KeypadModifier, "\r"), 0x070058,
       lk::kSidedPlane + 0x20D, std::nullopt},
      {"keypad 0 synthesised", qtKey(QEvent::KeyPress, Qt::Key_0, 0, Qt::KeypadModifier, "0"), 0x070062,
       lk::kSidedPlane + 0x230, "0"},
      {"Backspace", qtKey(QEvent::KeyPress, Qt::Key_Backspace, 22, {}, "\b"), 0x07002A, lk::kPlane + 0x008,
       std::nullopt},
      {"F12", qtKey(QEvent::KeyPress, Qt::Key_F12, 96), 0x070045, lk::kPlane + 0x80C, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<models::KeyEvent> key = adapt(c.event);
    // Fatal, because the lines below read through the optional.
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->usbHid, c.usage) << c.name;
    EXPECT_EQ(key->logicalKey, c.logical) << c.name;
    EXPECT_EQ(key->character, c.character) << c.name;
  }
}

TEST(InputAdapterTest, RepeatsAreRepeatsAndTheReleasesBetweenThemAreDropped) {
  EXPECT_EQ(adapt(qtKey(QEvent::KeyPress, Qt::Key_A, 38, {}, "a"))->kind, models::KeyEventKind::down);
  EXPECT_EQ(adapt(qtKey(QEvent::KeyPress, Qt::Key_A, 38, {}, "a", true))->kind,
            models::KeyEventKind::repeat);
  // A held key can arrive as pairs of release and press, both marked as repeats. Passing the
  // release on would look like the key going up, so it gives no event; the final release is
  // unmarked and counts.
  EXPECT_FALSE(adapt(qtKey(QEvent::KeyRelease, Qt::Key_A, 38, {}, "a", true)));
  EXPECT_EQ(adapt(qtKey(QEvent::KeyRelease, Qt::Key_A, 38, {}, "a"))->kind, models::KeyEventKind::up);
}

TEST(InputAdapterTest, ButtonsAndDeltas) {
  EXPECT_EQ(remote_input::buttonBits(Qt::LeftButton), 1);
  // The bits are added up, so left (1) and right (2) held together give 3.
  EXPECT_EQ(remote_input::buttonBits(Qt::LeftButton | Qt::RightButton), 3);
  EXPECT_EQ(remote_input::buttonBits(Qt::MiddleButton), 4);
  EXPECT_EQ(remote_input::buttonBits(Qt::BackButton), 8);
  EXPECT_EQ(remote_input::buttonBits(Qt::ForwardButton), 16);
  // Qt counts a wheel turn away from the user as positive, while the model wants downward
  // positive, so 120 becomes -120.
  EXPECT_EQ(remote_input::downwardDelta(QPointF(0, 120)), QPointF(0, -120));
}

}  // namespace
