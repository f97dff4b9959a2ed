// What the Display menu's choices send: view style, image quality and codec preference.
#include "common/dialog_manager.h"
#include "models/canvas_model.h"
#include "models/session_models.h"
#include "display_fixture.h"

using namespace toolbar_test;

namespace {

// The index of the first recorded call of operation after the call at index from; -1 when none.
long callAfter(const std::string& operation, long from) {
  const auto calls = standin::control::calls();
  // The search begins after `from`, so the call at that index is never returned. Passing -1
  // searches from the first call.
  for (long i = from + 1; i < static_cast<long>(calls.size()); ++i) {
    if (calls[static_cast<size_t>(i)].operation == operation) return i;
  }
  return -1;
}

long lastCall(const std::string& operation) {
  const auto calls = standin::control::calls();
  // The index is signed so that the loop can end below 0, also when no calls are recorded.
  for (long i = static_cast<long>(calls.size()) - 1; i >= 0; --i) {
    if (calls[static_cast<size_t>(i)].operation == operation) return i;
  }
  return -1;
}

TEST_F(DisplayMenuTest, AViewStyleIsSentThenTheViewRefits) {
  // From the second round on, the style differs from the one before, so the wait for the canvas
  // cannot pass on the last round's value.
  for (const std::string style : {"original", "custom", "adaptive"}) {
    SCOPED_TRACE(style);
    openDisplay();
    const size_t sent = count("session_set_view_style");
    choose("view:" + style);
    ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_view_style") == sent + 1; }));
    EXPECT_EQ(argsOf("session_set_view_style").back(), (nlohmann::json{sessionText(), style}));
    EXPECT_TRUE(test_support::pumpUntil([&] { return ffi->canvasModel->viewStyle.style == style; }))
        << "the view refits to the new style";
    // A read made before the send would have fetched the old style, so only one after the latest
    // send counts.
    EXPECT_GT(callAfter("session_get_view_style", lastCall("session_set_view_style")), 0)
        << "the refit reads the style after it was sent";
    closeMenusIfOpen();
  }
}

TEST_F(DisplayMenuTest, ImageQualityChoicesAndTheCustomDialog) {
  struct Case {
    const char* value;
    bool dialog;
  };
  for (const Case& c : {Case{"best", false}, Case{"low", false}, Case{"custom", true}}) {
    SCOPED_TRACE(c.value);
    openDisplay();
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry("imageQuality") != nullptr; }));
    openSubmenu("imageQuality");
    const size_t sent = count("session_set_image_quality");
    choose(std::string("quality:") + c.value);
    ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_image_quality") == sent + 1; }));
    EXPECT_EQ(argsOf("session_set_image_quality").back(), (nlohmann::json{sessionText(), c.value}));
    EXPECT_TRUE(test_support::pumpUntil([&] { return entry("view:original") == nullptr; })) << "the menu closes";
    // The wait itself is the result. For "custom" the dialog's slider must appear within 2 s, and
    // for the others the full 300 ms must pass without it.
    EXPECT_EQ(test_support::pumpUntil([&] { return shown("qualitySlider") != nullptr; }, c.dialog ? 2s : 300ms),
              c.dialog);
    if (c.dialog) ffi->dialogManager().dismissAll();
    // The menu is opened afresh, so the radio button shows the session's answer and not the state
    // left by the click.
    openDisplay();
    openSubmenu("imageQuality");
    auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry(std::string("quality:") + c.value));
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(radio->selected()) << "read back from the session";
    closeMenus();
  }
}

// One answer of the peer about its codecs, with the stored preference, and the codec entries the
// menu must then show in this order.
struct CodecCase {
  const char* name;
  const char* answer;
  const char* preference;
  std::vector<std::string> items;  // empty: no submenu
  const char* autoLabel = "";      // after the translation of "Auto"
  bool malformed = false;
};

TEST_F(DisplayMenuTest, TheCodecListFollowsWhatThePeerSupports) {
  // The codec in use, which the Auto entry names only while Auto is the preference: the first case
  // expects "Auto (VP9)", while a preference of h264 or an empty one leaves the bare word.
  ffi->qualityMonitorModel->updateQualityStatus({{"codec_format", "VP9"}});
  // VP9 is not a member of these answers, yet it is listed whenever the submenu is there: an
  // answer with only h265 gives auto, vp9 and h265. With every member false there is no choice to
  // offer, and the submenu is left out.
  const std::vector<CodecCase> cases = {
      {"only av1", R"({"vp8":false,"av1":true,"h264":false,"h265":false})", "auto", {"auto", "vp9", "av1"}, " (VP9)"},
      {"all", R"({"vp8":true,"av1":true,"h264":true,"h265":true})", "h264",
       {"auto", "vp8", "vp9", "av1", "h264", "h265"}},
      {"missing members count as false", R"({"h265":true})", "", {"auto", "vp9", "h265"}},
      {"all false", R"({"vp8":false,"av1":false,"h264":false,"h265":false})", "auto", {}},
      {"a member that is not a bool", R"({"vp8":"yes"})", "auto", {}, "", true},
      {"not an object", R"([true])", "auto", {}, "", true},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::UiLog log;
    // Both answers are set before the menu opens, because they decide what it is built from.
    standin::control::script("session_alternative_codecs", standin::Answer{c.answer});
    standin::control::script("session_get_option", standin::Answer{c.preference});
    openDisplay();
    // Without this pause a missing submenu could just mean that the answer had not come yet.
    test_support::pumpFor(50ms);
    if (c.items.empty()) {
      EXPECT_EQ(entry("codec"), nullptr);
      if (c.malformed) EXPECT_TRUE(test_support::pumpUntil([&] { return log.contains("Show Codec Preference err="); }));
      // Checked both ways: a malformed answer is logged, while a valid one with every codec false
      // hides the submenu silently.
      EXPECT_EQ(log.contains("Show Codec Preference err="), c.malformed);
      closeMenus();
      continue;
    }
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry("codec") != nullptr; }));
    openSubmenu("codec");
    EXPECT_EQ(shownEntries("codec:"), c.items);
    EXPECT_EQ(findAs<QLabel>(entry("codec:auto"))->text().toStdString(), tr("Auto") + c.autoLabel);
    EXPECT_EQ(findAs<QLabel>(entry("codec:vp9"))->text().toStdString(), "VP9");
    closeMenus();
  }
}

TEST_F(DisplayMenuTest, ACodecChoiceIsStoredThenApplied) {
  standin::control::script("session_alternative_codecs", standin::Answer{R"({"av1":true})"});
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("codec") != nullptr; }));
  openSubmenu("codec");
  choose("codec:av1");
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_change_prefer_codec") == 1; }));
  EXPECT_EQ(peerOptionWrites("codec-preference"), (std::vector<std::string>{"av1"}));
  const long stored = lastCall("session_peer_option");
  // If no change follows the store, callAfter gives -1, which is below any stored index, so the
  // wrong order fails here too.
  EXPECT_GT(callAfter("session_change_prefer_codec", stored), stored) << "applied after it was stored";
  // A second opening builds the entries again, so the selected radio button proves that the
  // preference went through the session.
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("codec") != nullptr; }));
  openSubmenu("codec");
  auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry("codec:av1"));
  ASSERT_NE(radio, nullptr);
  EXPECT_TRUE(radio->selected()) << "the stored preference is read back";
}

}  // namespace
