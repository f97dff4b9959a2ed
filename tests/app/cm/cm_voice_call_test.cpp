// The voice-call rows of the control panel over the real "_cm" socket: an incoming call answered, the input
// device menu opened by pressing "Audio input" (or a message box without devices), and the call stopped.
#include <QRadioButton>
#include <QTest>

#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/msg_box.h"
#include "models/model.h"
#include "cm_fixture.h"
#include "qt_test_support.h"

namespace cm_test {
namespace {

namespace standin = kestrio::standin;

// Fixture for the call tests. `inCall()` brings a client to the state in which the call row shows,
// `pressAudioInput()` asks for the device menu, and `devices()` tells whether that menu is open
// and what it offers.
class CmVoiceCallTest : public CmPageTest {
 protected:
  // A connected client in a voice call.
  std::shared_ptr<HostConnection> inCall(int id) {
    auto host = connect(loginOf(id, "Ann", true));
    // The null goes back to the test, whose own ASSERT stops it. ASSERT macros cannot be used in
    // this helper, since they need a function that returns void; that is also why the wait below
    // uses EXPECT.
    if (!host) return nullptr;
    host->send(data::StartVoiceCall{});
    EXPECT_TRUE(settle([&] { return button("Audio input") != nullptr; })) << "no voice-call row";
    return host;
  }
  std::vector<QRadioButton*> devices() {
    std::vector<QRadioButton*> shown;
    // Only visible buttons count, so an empty result means that no menu is open.
    for (QRadioButton* b : page_->findChildren<QRadioButton*>("audioDevice")) {
      if (b->isVisibleTo(page_.get())) shown.push_back(b);
    }
    return shown;
  }
  // Sends a real press and release to the button, unlike `click()`, which creates no mouse events.
  // A failed ASSERT here leaves only this helper, and the test goes on.
  void pressAudioInput() {
    QPushButton* audio = button("Audio input");
    ASSERT_TRUE(audio);
    QTest::mousePress(audio, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(audio, Qt::LeftButton, {}, QPoint(10, 10));
  }
};

TEST_F(CmVoiceCallTest, IncomingCallIsAnsweredAndStopped) {
  // The client logs in already accepted, so the "Accept" button found below belongs to the call
  // and not to a login request.
  auto host = connect(loginOf(30, "Ann", true));
  ASSERT_TRUE(host);
  host->send(data::VoiceCallIncoming{});
  ASSERT_TRUE(settle([&] { return button("Dismiss") != nullptr; }));
  ASSERT_TRUE(button("Accept"));
  button("Accept")->click();
  auto answer = received<data::VoiceCallResponse>(*host);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->value);

  host->send(data::StartVoiceCall{});
  ASSERT_TRUE(settle([&] { return button("Stop voice call") != nullptr; }));
  // Once the call has started, the buttons for answering must be gone and only stopping it
  // remains.
  EXPECT_FALSE(button("Dismiss"));
  button("Stop voice call")->click();
  EXPECT_TRUE(received<data::CloseVoiceCall>(*host));
}

TEST_F(CmVoiceCallTest, PressingAudioInputOffersTheDevicesAndStoresTheChoice) {
  // Eighty wide letters make the name far longer than the 220 pixels allowed for it, which forces
  // the cut checked below.
  const std::string longName(80, 'm');
  // With loopback reported as unsupported, the menu holds just the two scripted inputs, which the
  // count of 2 relies on.
  control::script("main_audio_support_loopback", standin::Answer{false});
  control::script("main_get_sound_inputs", standin::Answer{nlohmann::json::array({"Mic 1", longName})});
  control::script("get_voice_call_input_device", standin::Answer{"Mic 1"});
  auto host = inCall(31);
  ASSERT_TRUE(host);
  button("Audio input")->click();
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(devices().empty()) << "a click without a press opens nothing";

  pressAudioInput();
  ASSERT_TRUE(settle([&] { return devices().size() == 2; }));
  EXPECT_EQ(control::callsOf("get_voice_call_input_device").back().values(), nlohmann::json::array({true}));
  std::vector<QRadioButton*> shown = devices();
  EXPECT_EQ(shown[0]->text(), "Mic 1");
  EXPECT_TRUE(shown[0]->isChecked());
  EXPECT_FALSE(shown[1]->isChecked());
  EXPECT_TRUE(shown[1]->text().endsWith(QChar(0x2026))) << "a long name is cut";
  EXPECT_LE(shown[1]->fontMetrics().horizontalAdvance(shown[1]->text()), 220);
  EXPECT_EQ(shown[1]->height(), 18);

  // The click lands on the row around the radio button, so the whole row must act as the choice.
  QTest::mouseClick(shown[1]->parentWidget(), Qt::LeftButton);
  ASSERT_TRUE(settle([] { return !control::callsOf("set_voice_call_input_device").empty(); }));
  // The stored value is the full 80-letter name; the shortened text on the button is for display
  // only.
  EXPECT_EQ(control::callsOf("set_voice_call_input_device").back().values(), nlohmann::json::array({true, longName}));
  EXPECT_TRUE(settle([&] { return devices().empty(); })) << "the menu stays after the choice";
}

TEST_F(CmVoiceCallTest, WithoutDevicesAMessageBoxExplainsIt) {
  control::script("main_audio_support_loopback", standin::Answer{false});
  control::script("main_get_sound_inputs", standin::Answer{nlohmann::json::array()});
  auto host = inCall(32);
  ASSERT_TRUE(host);
  pressAudioInput();
  models::FFI& ffi = models::globalFFI(window());
  // The box is looked up by a tag built from its session, type, title, text and link. All five
  // must match those the window used, or the box would not be found even while it is open.
  const std::string tag = common::msgBoxTag(ffi.sessionId, "custom-nocancel-info", "Prompt", "no_audio_input_device_tip", "");
  EXPECT_TRUE(settle([&] { return ffi.dialogManager().existing(tag); })) << "no message box";
  EXPECT_TRUE(devices().empty());
}

TEST_F(CmVoiceCallTest, APressRightAfterTheRemotePeersClickOpensNothing) {
  control::script("main_get_sound_inputs", standin::Answer{nlohmann::json::array({"Mic 1"})});
  auto host = inCall(33);
  ASSERT_TRUE(host);
  // The host reports that the peer clicked 50 ms before the current time, close enough for the
  // press to be taken as the peer's and not the local user's.
  host->answerClickTime([](int64_t now) { return now - 50; });
  // The count is taken before the press, so that earlier queries for the devices do not matter; it
  // must be the same at the end.
  const size_t asked = control::callsOf("main_get_sound_inputs").size();
  pressAudioInput();
  // The clock stands until the host's answer is in.
  bool checked = false;
  // `checked` keeps the first success, so a later evaluation of the condition does not take
  // another message.
  ASSERT_TRUE(test_support::pumpUntil([&] { return checked = checked || host->take<data::ClickTime>().has_value(); }));
  test_support::pumpFor(std::chrono::milliseconds(50));
  // Moves the clock 300 ms in small steps, so any delayed opening of the menu would have happened
  // before the checks.
  for (int i = 0; i < 30; ++i) clock_->advance(std::chrono::milliseconds(10));
  test_support::pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(control::callsOf("main_get_sound_inputs").size(), asked);
  EXPECT_TRUE(devices().empty());
}

}  // namespace
}  // namespace cm_test
