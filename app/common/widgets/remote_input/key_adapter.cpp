/*
 * Translates Qt key and mouse events into the values the input model takes. keyEventFromQt builds
 * one key event and gives it two identities: usbHidUsage tells the physical key, from the scan
 * code where there is one, and logicalKeyId tells the key's meaning, from the Qt key. The lookup
 * tables are built on first use and not changed afterwards. buttonBits does the same job for mouse
 * buttons.
 */
#include "common/widgets/remote_input/key_adapter.h"

#include <QKeySequence>
#include <map>

namespace remote_input {

namespace {

constexpr uint32_t kKeyboardPage = 0x070000;

// Linux input event codes (X11 scan code − 8) to keyboard-page usages.
const std::map<quint32, uint32_t>& evdevUsages() {
  // The literal holds the irregular keys; the loops below add the runs of digits, letters and
  // function keys, whose codes don't overlap with it.
  static const std::map<quint32, uint32_t> table = [] {
    std::map<quint32, uint32_t> t = {
        {1, 0x29},   {12, 0x2D},  {13, 0x2E},  {14, 0x2A},  {15, 0x2B},  {26, 0x2F},  {27, 0x30},  {28, 0x28},
        {29, 0xE0},  {39, 0x33},  {40, 0x34},  {41, 0x35},  {42, 0xE1},  {43, 0x31},  {51, 0x36},  {52, 0x37},
        {53, 0x38},  {54, 0xE5},  {55, 0x55},  {56, 0xE2},  {57, 0x2C},  {58, 0x39},  {69, 0x53},  {70, 0x47},
        {71, 0x5F},  {72, 0x60},  {73, 0x61},  {74, 0x56},  {75, 0x5C},  {76, 0x5D},  {77, 0x5E},  {78, 0x57},
        {79, 0x59},  {80, 0x5A},  {81, 0x5B},  {82, 0x62},  {83, 0x63},  {86, 0x64},  {87, 0x44},  {88, 0x45},
        {96, 0x58},  {97, 0xE4},  {98, 0x54},  {99, 0x46},  {100, 0xE6}, {102, 0x4A}, {103, 0x52}, {104, 0x4B},
        {105, 0x50}, {106, 0x4F}, {107, 0x4D}, {108, 0x51}, {109, 0x4E}, {110, 0x49}, {111, 0x4C}, {119, 0x48},
        {125, 0xE3}, {126, 0xE7}, {127, 0x65}};
    for (quint32 i = 0; i < 9; ++i) t[2 + i] = 0x1E + i;  // 1 to 9
    t[11] = 0x27;
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const quint32 starts[] = {16, 30, 44};
    // Letters lie in keyboard rows in the event codes but alphabetically in the usages. For q,
    // code 16 gets 0x04 + 16 = 0x14, so X11 scan code 24 ends up as 0x070014.
    for (int r = 0; r < 3; ++r)
      for (int i = 0; rows[r][i]; ++i) t[starts[r] + i] = 0x04 + (rows[r][i] - 'a');
    // F11 and F12 don't follow on from F10 in the event codes, so the literal above lists them as
    // 87 and 88.
    for (quint32 i = 0; i < 10; ++i) t[59 + i] = 0x3A + i;  // F1 to F10
    return t;
  }();
  return table;
}

// Answers the usage without its page, or 0 for a key it doesn't know. Qt gives keypad and main
// keys the same code, so the keypad flag picks the range: Key_3 is 0x5B on the keypad and 0x20
// elsewhere.
uint32_t usageOfQtKey(int key, bool keypad) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x04 + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0x3A + (key - Qt::Key_F1);
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return (keypad ? 0x59 : 0x1E) + (key - Qt::Key_1);
  static const std::map<int, uint32_t> keypadKeys = {
      {Qt::Key_0, 0x62}, {Qt::Key_Period, 0x63}, {Qt::Key_Slash, 0x54}, {Qt::Key_Asterisk, 0x55},
      {Qt::Key_Minus, 0x56}, {Qt::Key_Plus, 0x57}, {Qt::Key_Enter, 0x58}};
  // This has to come before the main table, which also knows these keys and would answer with
  // their main-block usages. A keypad key missing here, such as an arrow, goes on to the main
  // table.
  if (keypad)
    if (auto found = keypadKeys.find(key); found != keypadKeys.end()) return found->second;
  static const std::map<int, uint32_t> keys = {
      {Qt::Key_0, 0x27}, {Qt::Key_Return, 0x28}, {Qt::Key_Enter, 0x58}, {Qt::Key_Escape, 0x29},
      {Qt::Key_Backspace, 0x2A}, {Qt::Key_Tab, 0x2B}, {Qt::Key_Space, 0x2C}, {Qt::Key_Minus, 0x2D},
      {Qt::Key_Equal, 0x2E}, {Qt::Key_BracketLeft, 0x2F}, {Qt::Key_BracketRight, 0x30}, {Qt::Key_Backslash, 0x31},
      {Qt::Key_Semicolon, 0x33}, {Qt::Key_Apostrophe, 0x34}, {Qt::Key_QuoteLeft, 0x35}, {Qt::Key_Comma, 0x36},
      {Qt::Key_Period, 0x37}, {Qt::Key_Slash, 0x38}, {Qt::Key_CapsLock, 0x39}, {Qt::Key_Print, 0x46},
      {Qt::Key_ScrollLock, 0x47}, {Qt::Key_Pause, 0x48}, {Qt::Key_Insert, 0x49}, {Qt::Key_Home, 0x4A},
      {Qt::Key_PageUp, 0x4B}, {Qt::Key_Delete, 0x4C}, {Qt::Key_End, 0x4D}, {Qt::Key_PageDown, 0x4E},
      {Qt::Key_Right, 0x4F}, {Qt::Key_Left, 0x50}, {Qt::Key_Down, 0x51}, {Qt::Key_Up, 0x52},
      {Qt::Key_NumLock, 0x53}, {Qt::Key_Menu, 0x65}, {Qt::Key_Control, 0xE0}, {Qt::Key_Shift, 0xE1},
      {Qt::Key_Alt, 0xE2}, {Qt::Key_Meta, 0xE3}, {Qt::Key_AltGr, 0xE6}};
  auto found = keys.find(key);
  return found == keys.end() ? 0 : found->second;
}

// The right-hand modifier keys' X11 scan codes.
bool rightSide(quint32 scan) { return scan == 62 || scan == 105 || scan == 108 || scan == 134; }

}  // namespace

uint32_t usbHidUsage(quint32 nativeScanCode, int key, Qt::KeyboardModifiers modifiers) {
  // X11 scan codes are the event codes plus 8, so 8 or less counts as no scan code, and the
  // unsigned subtraction can't wrap. A scan code missing from the table gives 0; the Qt key is not
  // tried then.
  if (nativeScanCode > 8) {
    auto found = evdevUsages().find(nativeScanCode - 8);
    return found == evdevUsages().end() ? 0 : kKeyboardPage | found->second;
  }
  const uint32_t usage = usageOfQtKey(key, modifiers.testFlag(Qt::KeypadModifier));
  return usage ? kKeyboardPage | usage : 0;
}

uint64_t logicalKeyId(int key, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers) {
  using namespace models::logical_key;
  // Qt reports the left and right modifiers as one key, so only the scan code can tell the sides
  // apart. Without one, as in a synthesised event, the left key is assumed.
  const bool right = rightSide(nativeScanCode);
  switch (key) {
    case Qt::Key_Shift: return right ? shiftRight : shiftLeft;
    case Qt::Key_Control: return right ? controlRight : controlLeft;
    case Qt::Key_Alt: return right ? altRight : altLeft;
    case Qt::Key_AltGr: return altRight;
    case Qt::Key_Meta: return right ? metaRight : metaLeft;
    case Qt::Key_Super_L: return superKey;
    default: break;
  }
  // Must run before the character range below, or keypad 5 would come out as the plain character
  // 0x35 instead of kSidedPlane + 0x235.
  if (modifiers.testFlag(Qt::KeypadModifier)) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return kSidedPlane + 0x230 + (key - Qt::Key_0);
    static const std::map<int, uint64_t> keypad = {{Qt::Key_Asterisk, 0x22A}, {Qt::Key_Plus, 0x22B},
                                                   {Qt::Key_Minus, 0x22D}, {Qt::Key_Period, 0x22E},
                                                   {Qt::Key_Slash, 0x22F}, {Qt::Key_Enter, 0x20D}};
    if (auto found = keypad.find(key); found != keypad.end()) return kSidedPlane + found->second;
  }
  // Qt's letter keys have the upper-case codes whether or not Shift is down. They are made
  // lower-case here, ahead of the next test, which would pass 'A' through as 0x41.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'a' + (key - Qt::Key_A);
  if (key >= 0x20 && key < 0x7F) return static_cast<uint64_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return kPlane + 0x801 + (key - Qt::Key_F1);
  static const std::map<int, uint64_t> others = {
      {Qt::Key_Backspace, 0x008}, {Qt::Key_Tab, 0x009}, {Qt::Key_Return, 0x00D}, {Qt::Key_Enter, 0x00D},
      {Qt::Key_Escape, 0x01B}, {Qt::Key_Delete, 0x07F}, {Qt::Key_CapsLock, 0x104}, {Qt::Key_Down, 0x301},
      {Qt::Key_Left, 0x302}, {Qt::Key_Right, 0x303}, {Qt::Key_Up, 0x304}, {Qt::Key_End, 0x305},
      {Qt::Key_Home, 0x306}, {Qt::Key_PageDown, 0x307}, {Qt::Key_PageUp, 0x308}, {Qt::Key_Clear, 0x401},
      {Qt::Key_Insert, 0x407}, {Qt::Key_Cancel, 0x504}, {Qt::Key_Execute, 0x506}, {Qt::Key_Help, 0x508},
      {Qt::Key_Pause, 0x509}, {Qt::Key_Select, 0x50C}, {Qt::Key_Print, 0x608}, {Qt::Key_Menu, 0xD2B},
      {Qt::Key_NumLock, 0x10A}, {Qt::Key_ScrollLock, 0x10C}};
  auto found = others.find(key);
  // A key without an entry still gets an id, from its Qt code. The mask keeps a negative int from
  // filling the upper 32 bits when it is widened.
  return found == others.end() ? kPlane + (static_cast<uint64_t>(key) & 0xFFFFFFFF) : kPlane + found->second;
}

std::optional<models::KeyEvent> keyEventFromQt(const QKeyEvent& event) {
  const bool press = event.type() == QEvent::KeyPress;
  // A held key thus gives one down, then repeats, and a single up at the real release.
  if (!press && event.isAutoRepeat()) return std::nullopt;
  models::KeyEvent key;
  key.kind = !press ? models::KeyEventKind::up
                    : event.isAutoRepeat() ? models::KeyEventKind::repeat : models::KeyEventKind::down;
  key.usbHid = usbHidUsage(event.nativeScanCode(), event.key(), event.modifiers());
  key.logicalKey = logicalKeyId(event.key(), event.nativeScanCode(), event.modifiers());
  const QString text = event.text();
  // Control characters are not passed as text: Ctrl+C may carry the character 0x03, so the event
  // gets no character and its label comes from the key's name, C.
  if (!text.isEmpty() && text.at(0).isPrint()) key.character = text.toStdString();
  key.label = text.isEmpty() || !text.at(0).isPrint() ? QKeySequence(event.key()).toString().toStdString()
                                                      : text.toStdString();
  // Qt counts in milliseconds; the event gets microseconds, so 1500 becomes 1500000.
  key.timeStamp = static_cast<int64_t>(event.timestamp()) * 1000;
  return key;
}

// Held buttons add up: left and right together give 3. Buttons beyond these five add nothing.
int buttonBits(Qt::MouseButtons buttons) {
  int bits = 0;
  if (buttons & Qt::LeftButton) bits |= 1;
  if (buttons & Qt::RightButton) bits |= 2;
  if (buttons & Qt::MiddleButton) bits |= 4;
  if (buttons & Qt::BackButton) bits |= 8;
  if (buttons & Qt::ForwardButton) bits |= 16;
  return bits;
}

}  // namespace remote_input
