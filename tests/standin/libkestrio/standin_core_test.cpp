// The stand-in core's defaults and its test control, seen through the real bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "bridge_test_support.h"
#include "libkestrio/core_operations.h"
#include "libkestrio/peer_text.h"
#include "libkestrio/simulated_peer.h"

namespace bridge_test {
namespace {

using kestrio::standin::Answer;
using nlohmann::json;
using testing::Truly;

// Whether a configuration file below HOME holds the text (the stores are the service's files).
bool aConfigurationFileHolds(const std::string& text) {
  control::waitForRecordWrites();
  QDirIterator files(QDir::homePath(), {"*.toml"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.c_str())) return true;
  }
  return false;
}

TEST(StandInDefaults, EveryOptionStoreKeepsWhatWasWritten) {
  Window window;
  auto& impl = *window.impl;
  EXPECT_EQ(impl.mainGetOptionSync("enable-abr"), "");
  await(impl.mainSetOption("enable-abr", "N"));
  EXPECT_EQ(impl.mainGetOptionSync("enable-abr"), "N");
  EXPECT_EQ(await(impl.mainGetOption("enable-abr")), "N");
  EXPECT_EQ(json::parse(await(impl.mainGetOptions()))["enable-abr"], "N");
  EXPECT_TRUE(aConfigurationFileHolds("enable-abr"));

  await(impl.mainSetLocalOption("lang", "de"));
  EXPECT_EQ(impl.mainGetLocalOption("lang"), "de");
  EXPECT_TRUE(aConfigurationFileHolds("lang"));
  EXPECT_EQ(impl.mainGetOptionSync("lang"), "");  // stores stay apart

  await(impl.mainSetPeerOption("123", "alias", "Desk"));
  EXPECT_EQ(impl.mainGetPeerOptionSync("123", "alias"), "Desk");
  EXPECT_EQ(impl.mainGetPeerOptionSync("456", "alias"), "");
  impl.mainSetPeerUiOptionSync("123", "wm_RemoteDesktop", "{}");
  EXPECT_EQ(impl.mainGetPeerUiOptionSync("123", "wm_RemoteDesktop"), "{}");

  await(impl.mainSetUserDefaultOption("view_style", "adaptive"));
  EXPECT_EQ(impl.mainGetUserDefaultOption("view_style"), "adaptive");
  await(impl.setLocalUiOption("peer-tab-index", "2"));
  EXPECT_EQ(impl.getLocalUiOption("peer-tab-index"), "2");
  await(impl.setLocalKbLayoutType("ISO"));
  EXPECT_EQ(impl.getLocalKbLayoutType(), "ISO");

  await(impl.mainSetOption("enable-abr", ""));
  EXPECT_EQ(impl.mainGetOptionSync("enable-abr"), "");
}

// The core's own record file of peer, peer UI and user-default options.
QString peerOptionsFile() {
  control::waitForRecordWrites();
  QDirIterator files(QDir::homePath(), {"*_peer_options.toml"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return files.hasNext() ? files.next() : QString();
}

struct stat statusOf(const QString& path) {
  control::waitForRecordWrites();
  struct stat status {};
  ::stat(path.toLocal8Bit().constData(), &status);
  return status;
}

ino_t inodeOf(const QString& path) { return statusOf(path).st_ino; }

TEST(StandInDefaults, PeerOptionsOutliveARestartInAFileOfTheirOwn) {
  Window window;
  auto& impl = *window.impl;
  const std::string oddPeer = "a.b \"c\"\n[d]";
  await(impl.mainSetPeerOption("123", "alias", "Desk"));
  await(impl.mainSetPeerOption(oddPeer, "view-style", "adaptive"));
  impl.mainSetPeerUiOptionSync("123", "wm_RemoteDesktop", R"({"x":1})");
  await(impl.mainSetUserDefaultOption("codec-preference", "vp9"));
  await(impl.mainSetPeerOption("123", "gone", "soon"));
  const QString file = peerOptionsFile();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(statusOf(file).st_mode & 0777, 0600u);

  // A change replaces the file whole and leaves nothing beside it.
  const ino_t before = inodeOf(file);
  await(impl.mainSetPeerOption("123", "gone", ""));
  EXPECT_NE(inodeOf(file), before);
  EXPECT_EQ(QFileInfo(file).dir().entryList({"*_peer_options*"}, QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});

  control::restart();
  EXPECT_EQ(impl.mainGetPeerOptionSync("123", "alias"), "Desk");
  EXPECT_EQ(impl.mainGetPeerOptionSync(oddPeer, "view-style"), "adaptive");
  EXPECT_EQ(impl.mainGetPeerOptionSync("123", "gone"), "");
  EXPECT_EQ(impl.mainGetPeerUiOptionSync("123", "wm_RemoteDesktop"), R"({"x":1})");
  EXPECT_EQ(impl.mainGetUserDefaultOption("codec-preference"), "vp9");
  EXPECT_EQ(impl.mainGetPeerOptionSync("456", "alias"), "");
  // Unchanged writes leave the file as it is.
  const ino_t settled = inodeOf(file);
  await(impl.mainSetPeerOption("123", "alias", "Desk"));
  EXPECT_EQ(inodeOf(file), settled);
}

TEST(StandInDefaults, TranslateAnswersEnglish) {
  Window window;
  struct Case {
    std::string key;
    std::string text;
  };
  const Case cases[] = {
      {"Connect", "Connect"},
      {"Remote Desktop", "Remote Desktop"},
      {"install_daemon_tip", "Install the background service to accept connections at start-up."},
      {"enable-hwcodec_tip", "Enable hwcodec tip"},
      {"whitelist_sep", "Separated by commas, semicolons, spaces or new lines"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(window.impl->translate(c.key, "fr_FR"), c.text) << c.key;
  EXPECT_EQ(window.impl->translate("enable-2fa-desc", "en").rfind("Scan the QR code", 0), 0u);
}

TEST(StandInDefaults, AKeyWithoutTextIsToldOnceAndTextsAreNot) {
  Window window;
  // Told once per process: every run of the test asks with a key of its own.
  static int runs = 0;
  const std::string run = std::to_string(++runs);
  const std::string key = "told-once_probe-" + run;
  // Capitalised keys too: words run together, or joined with a capital inside.
  const std::string camel = "ToldOnceProbe" + std::string(static_cast<size_t>(runs), 'x');
  const std::string joined = "told_Capital_probe-" + run;
  testing::internal::CaptureStderr();
  EXPECT_EQ(window.impl->translate(key, "en"), "Told once probe " + run);
  EXPECT_EQ(window.impl->translate(key, "en"), "Told once probe " + run);
  window.impl->translate(camel, "en");
  window.impl->translate(joined, "en");
  window.impl->translate("install_daemon_tip", "en");
  window.impl->translate("Connect", "en");
  window.impl->translate("ScrollAuto", "en");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "untranslated: " + key + "\nuntranslated: " + camel + "\nuntranslated: " + joined + "\n");
}

TEST(StandInDefaults, DeviceFactsAndNeutralValues) {
  Window window;
  auto& impl = *window.impl;
  EXPECT_EQ(await(impl.mainGetMyId()), "100000001");
  await(impl.mainDeviceName("Studio Mac"));
  EXPECT_EQ(json::parse(impl.mainGetLoginDeviceInfo())["name"], "Studio Mac");
  EXPECT_EQ(impl.mainGetAppNameSync(), "Norvane");

  EXPECT_EQ(impl.mainSupportedPrivacyModeImpls(), "[]");
  EXPECT_EQ(await(impl.cmGetClientsState()), "[]");
  EXPECT_TRUE(json::parse(impl.installInstallOptions()).is_object());
  EXPECT_EQ(await(impl.mainGetError()), "");
  EXPECT_FALSE(impl.isCustomClient());
  EXPECT_EQ(impl.getDoubleClickTime(), 500) << "the usual double-click interval";
  EXPECT_EQ(await(impl.cmGetClickTime()), 0.0);
  EXPECT_TRUE(await(impl.mainGetSoundInputs()).empty());
  EXPECT_EQ(await(impl.sessionGetOption(QUuid::createUuid(), "touch-mode")), std::nullopt);
  EXPECT_EQ(await(impl.sessionGetCustomImageQuality(QUuid::createUuid())), std::nullopt);
}

TEST(StandInDefaults, TheUiHandlesKeysUnlessAnotherInputSourceIsStored) {
  Window window;
  auto& impl = *window.impl;
  impl.mainInitInputSource();
  EXPECT_EQ(impl.mainGetInputSource(), "Input source 2");
  EXPECT_EQ(json::parse(impl.mainSupportedInputSource()),
            json::parse(R"([["Input source 1", "Input source 1"], ["Input source 2", "Input source 2"]])"));
  await(impl.mainSetInputSource(QUuid::createUuid(), "Input source 1"));
  EXPECT_EQ(impl.mainGetInputSource(), "Input source 1");
  EXPECT_EQ(impl.mainGetLocalOption("input-source"), "Input source 1") << "a local option, as the core keeps it";
  control::restart();
  EXPECT_EQ(impl.mainGetInputSource(), "Input source 1") << "the choice outlives a restart";
}

// The recent peers of the load event the stand-in sends on main_load_recent_peers.
json recentPeers(Window& window) {
  StreamReader<std::string> events(window.impl->startGlobalEventStream("main"));
  await(window.impl->mainLoadRecentPeers());
  const std::vector<std::string>& items = events.items(1);
  return items.empty() ? json() : json::parse(json::parse(items.back())["peers"].get<std::string>());
}

TEST(StandInDefaults, AnOpenedSessionPutsItsPeerFirstAmongTheRecentOnesAcrossARestart) {
  Window window;
  auto& impl = *window.impl;
  EXPECT_EQ(recentPeers(window), json::array());
  await(impl.mainSetPeerOption("987654321", "alias", "Desk"));
  for (const char* id : {"123456789", "987654321", "123456789"}) {
    const QUuid session = QUuid::createUuid();
    impl.sessionAddSync(session, id, false, false, false, false, false, "", false, "", false, std::nullopt);
    StreamReader<bridge::EventToUI> stream(impl.sessionStart(session, id));
    runUntil([&] { return !control::callsOf("session_start").empty(); }, 20ms);
  }
  const json expected = json::parse(R"([{"id": "123456789"}, {"id": "987654321", "alias": "Desk"}])");
  EXPECT_EQ(recentPeers(window), expected);
  EXPECT_EQ(await(impl.mainGetLastRemoteId()), "123456789");
  control::restart();
  EXPECT_EQ(recentPeers(window), expected) << "kept in the record file";
  EXPECT_EQ(await(impl.mainGetLastRemoteId()), "123456789");
  await(impl.mainRemovePeer("123456789"));
  control::restart();
  EXPECT_EQ(recentPeers(window), json::parse(R"([{"id": "987654321", "alias": "Desk"}])"));
  control::reset();
  EXPECT_EQ(recentPeers(window), json::array());
  EXPECT_EQ(await(impl.mainGetLastRemoteId()), "");
}

TEST(StandInDefaults, UserDefaultsAnswerTheCoresDefaultsUntilStored) {
  Window window;
  auto& impl = *window.impl;
  const std::pair<const char*, const char*> defaults[] = {
      {"view_style", "original"}, {"scroll_style", "scrollauto"}, {"image_quality", "balanced"},
      {"codec-preference", "auto"}, {"enable-file-copy-paste", "Y"}, {"show_remote_cursor", ""}};
  for (const auto& [key, value] : defaults) EXPECT_EQ(impl.mainGetUserDefaultOption(key), value) << key;
  await(impl.mainSetUserDefaultOption("view_style", "adaptive"));
  await(impl.mainSetUserDefaultOption("enable-file-copy-paste", "N"));
  EXPECT_EQ(impl.mainGetUserDefaultOption("view_style"), "adaptive");
  EXPECT_EQ(impl.mainGetUserDefaultOption("enable-file-copy-paste"), "N");
}

TEST(StandInControl, RecordsCallsInOrderAndKeepsScriptsUntilReset) {
  Window window;
  auto& impl = *window.impl;
  (void)impl.mainGetOptionSync("a");
  (void)impl.mainSetOption("b", "c");
  (void)impl.isIncomingOnly();
  const auto calls = control::calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].operation, "main_get_option_sync");
  EXPECT_EQ(calls[1].args.at(1).name, "value");
  EXPECT_EQ(calls[2].operation, "is_incoming_only");

  control::script("is_incoming_only", Answer{true});
  EXPECT_TRUE(impl.isIncomingOnly());
  EXPECT_TRUE(impl.isIncomingOnly());
  control::reset();
  EXPECT_FALSE(impl.isIncomingOnly());
  EXPECT_EQ(control::calls().size(), 1u);
}

TEST(StandInControl, ScriptsNameOperationsOfTheTable) {
  Window window;
  control::script(kestrio::standin::Op::main_get_app_name_sync, Answer{"Scripted"});
  EXPECT_EQ(window.impl->mainGetAppNameSync(), "Scripted");
  // A misspelt name would otherwise never answer and the test would pass for the wrong reason.
  EXPECT_THROW(control::script("main_get_app_nam_sync", Answer{"x"}), std::invalid_argument);
  EXPECT_THROW(control::callsOf("main_get_app_nam_sync"), std::invalid_argument);
  EXPECT_EQ(control::callsOf("main_get_app_name_sync").size(), 1u);
  EXPECT_TRUE(control::callsOf(control::kCoreMainEntry).empty());
  EXPECT_EQ(kestrio::standin::coreOperation(kestrio::standin::Op::translate).name, std::string("translate"));
  control::reset();
}

TEST(StandInControl, GlobalEventsReachOnlyTheStreamsOfTheirWindow) {
  Window window;
  StreamReader<std::string> main(window.impl->startGlobalEventStream("main"));
  StreamReader<std::string> remote(window.impl->startGlobalEventStream("remote,3"));
  EXPECT_EQ(control::pushGlobalEvent("remote,3", R"({"name":"theme"})"), 1u);
  EXPECT_EQ(control::pushGlobalEvent("remote,4", R"({"name":"theme"})"), 0u);
  EXPECT_EQ(remote.items(1), std::vector<std::string>{R"({"name":"theme"})"});
  runUntil([] { return false; }, 20ms);
  EXPECT_TRUE(main.items(0).empty());
}

TEST(StandInControl, FramesStayUntilNextRgba) {
  Window window;
  const QUuid session = QUuid::createUuid();
  const std::string id = uuidText(session);
  control::setFrame(id, 0, std::vector<uint8_t>(16, 7));
  EXPECT_EQ(window.impl->sessionGetRgbaSize(session, 0), 16u);
  EXPECT_EQ(window.impl->sessionGetRgbaSize(session, 1), 0u);
  EXPECT_NE(session_get_rgba(id.c_str(), 0), nullptr);
  window.impl->sessionNextRgba(session, 0);
  EXPECT_EQ(session_get_rgba(id.c_str(), 0), nullptr);
  EXPECT_EQ(window.impl->sessionGetRgbaSize(session, 0), 0u);
}

// Nothing ticks display 1 here (only display 0 is shown): its picture comes from the refresh alone.
TEST(StandInSimulatedPeer, ARefreshOfAHeldFrameIsAnsweredOnceTheFrameIsReleased) {
  Window window;
  control::simulatePeer({.displays = 2, .framesPerSecond = 1, .width = 8, .height = 4});
  const QUuid session = QUuid::createUuid();
  const std::string id = uuidText(session);
  StreamReader<bridge::EventToUI> reader(window.impl->sessionStart(session, "peer"));
  reader.items(7);  // the greeting
  control::setFrame(id, 1, std::vector<uint8_t>(8 * 4 * 4, 7));  // a picture the UI still holds
  await(window.impl->sessionRefresh(session, 1));
  runUntil([] { return false; }, 200ms);  // the peer sees the refresh while the picture is held
  const auto refreshed = [&] {
    const auto& items = reader.items(0);
    return std::find(items.begin(), items.end(), bridge::EventToUI::rgba(1)) != items.end();
  };
  EXPECT_FALSE(refreshed());
  window.impl->sessionNextRgba(session, 1);
  EXPECT_TRUE(runUntil(refreshed, 3s)) << "the refresh waited for the release, and was not dropped";
  EXPECT_NE(session_get_rgba(id.c_str(), 1), nullptr);
}

// The pointer moved to a display's origin, as the UI does when it shows a display: the typed-text band beside
// the marker keeps clear of the frame number, whose squares stay black or white.
// A session with the simulated peer showing one display of the size.
class SimulatedScreen {
 public:
  SimulatedScreen(Window& window, int width, int height)
      : window_(peerOn(window, width, height)), reader_(window.impl->sessionStart(session_, "peer")) {
    reader_.items(7);  // the greeting
  }
  // The pointer moved to the position (a JSON text) and the characters typed: the first picture drawn after
  // them, or null.
  const uint8_t* pictureAfter(const char* pointer, const std::string& typed = "") {
    await(window_.impl->sessionSendMouse(session_, pointer));
    for (char c : typed) await(window_.impl->sessionHandleUiKeyEvent(session_, std::string(1, c), 0, 0, true));
    // Pictures drawn before go by; each is released so that the next one comes.
    runUntil([&] {
      window_.impl->sessionNextRgba(session_, 0);
      return false;
    }, 300ms);
    runUntil([&] { return session_get_rgba(id_.c_str(), 0) != nullptr; }, 3s);
    return session_get_rgba(id_.c_str(), 0);
  }

 private:
  // The peer is on before the session starts.
  static Window& peerOn(Window& window, int width, int height) {
    control::simulatePeer({.displays = 1, .framesPerSecond = 30, .width = width, .height = height});
    return window;
  }
  Window& window_;
  const QUuid session_ = QUuid::createUuid();
  const std::string id_ = uuidText(session_);
  StreamReader<bridge::EventToUI> reader_;
};

TEST(StandInSimulatedPeer, ThePointerAtTheOriginLeavesTheFrameNumberReadable) {
  Window window;
  SimulatedScreen screen(window, 800, 200);
  const uint8_t* bgra = screen.pictureAfter(R"({"x":"0","y":"0"})");
  ASSERT_NE(bgra, nullptr);
  for (int bit = 0; bit < 24; ++bit) {
    const uint8_t* square = bgra + (24 * 800 + 16 + bit * 18 + 8) * 4;
    EXPECT_TRUE(square[0] == 0 || square[0] == 255) << "bit " << bit << " reads " << int(square[0]);
  }
}

// Keys typed with the pointer near the right edge: the band of typed text goes left of the marker, whole.
TEST(StandInSimulatedPeer, TextTypedNearTheRightEdgeIsShownWhole) {
  Window window;
  SimulatedScreen screen(window, 1000, 200);
  const uint8_t* bgra = screen.pictureAfter(R"({"x":"980","y":"120"})", "W");
  ASSERT_NE(bgra, nullptr);
  // The row through the glyph with the most light dots; left of the marker it holds the whole band.
  int row = -1, lit = 0;
  for (int y = 0; y < 200; ++y) {
    int light = 0;
    for (int x = 0; x < 1000; ++x) light += bgra[(y * 1000 + x) * 4] == 240;
    if (light > lit) std::tie(row, lit) = std::tuple(y, light);
  }
  ASSERT_GT(lit, 0) << "the typed letter is drawn";
  const int band = kestrio::standin::typedTextBandWidth();
  int inBand = 0;
  for (int x = 980 - 12 - band; x < 980 - 12; ++x) {
    const uint8_t value = bgra[(row * 1000 + x) * 4];
    inBand += value == 24 || value == 240;
  }
  EXPECT_EQ(inBand, band) << "the whole band stands left of the marker";
}

// A window closed while its last picture was still held: the core's copy goes with the session.
TEST(StandInSimulatedPeer, AClosedSessionLeavesNoHeldFrameBehind) {
  Window window;
  control::simulatePeer({.displays = 2, .framesPerSecond = 60, .width = 8, .height = 4});
  const QUuid session = QUuid::createUuid();
  const std::string id = uuidText(session);
  StreamReader<bridge::EventToUI> reader(window.impl->sessionStart(session, "peer"));
  const auto noticed = [&] {
    const auto& items = reader.items(0);
    return std::find(items.begin(), items.end(), bridge::EventToUI::rgba(0)) != items.end();
  };
  ASSERT_TRUE(runUntil(noticed, 3s));
  control::setFrame(id, 1, std::vector<uint8_t>(8 * 4 * 4, 7));
  ASSERT_NE(session_get_rgba(id.c_str(), 0), nullptr) << "never released";
  await(window.impl->sessionClose(session));
  runUntil([] { return false; }, 100ms);  // ticks after the close
  EXPECT_TRUE(runUntil([&] { return !session_get_rgba(id.c_str(), 0) && !session_get_rgba(id.c_str(), 1); }));
  EXPECT_EQ(session_get_rgba(id.c_str(), 0), nullptr);
  EXPECT_EQ(session_get_rgba(id.c_str(), 1), nullptr);
}

// The peer switched on anew serves the sessions opened after it: one open before keeps its screen.
TEST(StandInSimulatedPeer, ASessionKeepsTheScreenThePeerHadWhenItOpened) {
  Window window;
  control::simulatePeer({.framesPerSecond = 30, .width = 8, .height = 4});
  const QUuid before = QUuid::createUuid();
  StreamReader<bridge::EventToUI> beforeReader(window.impl->sessionStart(before, "peer"));
  beforeReader.items(7);
  control::simulatePeer({.framesPerSecond = 30, .width = 16, .height = 8});
  const QUuid after = QUuid::createUuid();
  StreamReader<bridge::EventToUI> afterReader(window.impl->sessionStart(after, "peer"));
  afterReader.items(7);
  const auto bothHeld = [&] {
    return window.impl->sessionGetRgbaSize(before, 0) > 0 && window.impl->sessionGetRgbaSize(after, 0) > 0;
  };
  for (int frame = 0; frame < 2; ++frame) {  // the second pictures are drawn after the switch
    ASSERT_TRUE(runUntil(bothHeld, 3s));
    EXPECT_EQ(window.impl->sessionGetRgbaSize(before, 0), 8u * 4 * 4);
    EXPECT_EQ(window.impl->sessionGetRgbaSize(after, 0), 16u * 8 * 4);
    window.impl->sessionNextRgba(before, 0);
    window.impl->sessionNextRgba(after, 0);
  }
}

// Lets the process map only a little more than it has mapped so far.
void limitAddressSpace(size_t moreBytes) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + moreBytes;
  const rlimit bound{limit, limit};
  setrlimit(RLIMIT_AS, &bound);
}

// Frames of 1 GiB in a process that may map 768 MiB more: each is dropped, the first drop is logged, and the
// peer's thread goes on ticking.
TEST(StandInSimulatedPeer, AFrameThatCannotBeMappedIsDroppedAndTheProcessGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose peer thread starts under the limit
  const auto loggedOnce = [](const std::string& err) {
    size_t count = 0;
    for (size_t at = err.find("could not be mapped"); at != std::string::npos; at = err.find("could not be mapped", at + 1)) {
      ++count;
    }
    return count == 1;
  };
  EXPECT_EXIT(
      {
        limitAddressSpace(size_t{768} << 20);
        Window window;
        control::simulatePeer({.framesPerSecond = 60, .width = 16384, .height = 16384});
        const QUuid session = QUuid::createUuid();
        StreamReader<bridge::EventToUI> reader(window.impl->sessionStart(session, "peer"));
        const bool ticked = runUntil([] { return control::simulatedFrameCounts().generated >= 10; }, 10s);
        std::_Exit(ticked && control::simulatedFrameCounts().delivered == 0 ? 0 : 3);
      },
      testing::ExitedWithCode(0), Truly(loggedOnce));
}

}  // namespace
}  // namespace bridge_test
