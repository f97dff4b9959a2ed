// The stand-in core's sessions: options kept per peer, and what the simulated peer sends each kind of session.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge_test_support.h"
#include "libkestrio/simulated_peer.h"

namespace bridge_test {
namespace {

using nlohmann::json;

// Opens sessions through addSession and checks what the core keeps for a peer, what the simulated
// peer sends to each kind of session, and how open sessions are counted. The tests of stored
// settings write through one session, call control::restart() and read through a new session ID of
// the same peer, so the values must come from the peer's stored options and not from the old
// session. Where a second peer is opened, it shows that a setting stays with the peer it was
// written for.
struct Kind {
  // With every flag false the session is a plain remote one. The rdp case below sets portForward
  // along with rdp.
  bool fileTransfer = false, viewCamera = false, portForward = false, rdp = false, terminal = false;
};

// This only adds the session; a test that wants events must also call sessionStart with the
// returned ID.
QUuid addSession(Window& window, const std::string& peer, Kind kind = {}) {
  const QUuid session = QUuid::createUuid();
  // Five bools in a row would compile in any order, so callers name them through Kind and the
  // order is written once, here.
  window.impl->sessionAddSync(session, peer, kind.fileTransfer, kind.viewCamera, kind.portForward, kind.rdp,
                              kind.terminal, "", false, "", false, std::nullopt);
  return session;
}

TEST(StandInSessions, OptionsAreKeptPerPeerAndANewSessionStartsFromThem) {
  Window window;
  auto& impl = *window.impl;
  const QUuid first = addSession(window, "123456789");
  const QUuid other = addSession(window, "987654321");

  await(impl.sessionPeerOption(first, "os-username", "ann"));
  await(impl.sessionSetUiOption(first, "custom_scale_percent", "150"));
  await(impl.sessionSetViewStyle(first, "custom"));
  // Both getters must see what sessionPeerOption wrote, and so must the peer's own store, which is
  // asked by peer ID without a session.
  EXPECT_EQ(await(impl.sessionGetOption(first, "os-username")), "ann");
  EXPECT_EQ(await(impl.sessionGetPeerOption(first, "os-username")), "ann");
  EXPECT_EQ(impl.mainGetPeerOptionSync("123456789", "os-username"), "ann") << "the peer's own store";
  EXPECT_EQ(await(impl.sessionGetOption(other, "os-username")), std::nullopt) << "another peer is apart";
  EXPECT_EQ(await(impl.sessionGetViewStyle(other)), "original") << "another peer starts from the user default";

  control::restart();  // the files stay
  // The ID is new and only the peer is the same, so these values can reach the session only by way
  // of the peer.
  const QUuid again = addSession(window, "123456789");
  EXPECT_EQ(await(impl.sessionGetOption(again, "os-username")), "ann");
  EXPECT_EQ(await(impl.sessionGetUiOption(again, "custom_scale_percent")), "150");
  EXPECT_EQ(await(impl.sessionGetViewStyle(again)), "custom");

  EXPECT_EQ(await(impl.sessionGetOption(QUuid::createUuid(), "os-username")), std::nullopt)
      << "a session never added has no options";
}

TEST(StandInSessions, ASessionOptionTellsUnsetFromTheEmptyText) {
  Window window;
  auto& impl = *window.impl;
  const QUuid session = addSession(window, "123456789");
  // No value at all and an empty text are different answers. A plain option that was never written
  // gives nullopt, while a display option falls back to its user default, or to "" if it has none.
  EXPECT_EQ(await(impl.sessionGetOption(session, "auto-login")), std::nullopt) << "unset";
  EXPECT_EQ(await(impl.sessionGetOption(session, "touch-mode")), "") << "a display option without a user default";
  EXPECT_EQ(await(impl.sessionGetOption(session, "codec-preference")), "auto") << "a display option's user default";
  await(impl.sessionPeerOption(session, "auto-login", "Y"));
  // Writing "Y" first makes the empty write a real change. A store that took "" as a removal would
  // answer nullopt here, as it did before the first write.
  await(impl.sessionPeerOption(session, "auto-login", ""));
  EXPECT_EQ(await(impl.sessionGetOption(session, "auto-login")), "") << "written empty";
  EXPECT_EQ(await(impl.sessionGetPeerOption(session, "auto-login")), "");
  control::restart();  // the files stay
  const QUuid again = addSession(window, "123456789");
  EXPECT_EQ(await(impl.sessionGetOption(again, "auto-login")), "") << "kept empty across a restart";
}

TEST(StandInSessions, PictureSettingsFollowThePeerIntoItsNextSession) {
  Window window;
  auto& impl = *window.impl;
  const QUuid first = addSession(window, "123456789");
  const QUuid other = addSession(window, "987654321");
  EXPECT_EQ(await(impl.sessionGetScrollStyle(first)), "scrollauto");
  EXPECT_EQ(await(impl.sessionGetImageQuality(first)), "balanced") << "the user default";
  EXPECT_EQ(await(impl.sessionGetEdgeScrollEdgeThickness(first)), 100);

  await(impl.sessionSetScrollStyle(first, "scrolledge"));
  await(impl.sessionSetImageQuality(first, "low"));
  await(impl.sessionSetEdgeScrollEdgeThickness(first, 38));
  // The codec goes through the general option call, while the three settings above have setters of
  // their own; all four must come back after the restart.
  await(impl.sessionPeerOption(first, "codec-preference", "av1"));
  EXPECT_EQ(await(impl.sessionGetScrollStyle(other)), "scrollauto") << "another peer is apart";
  EXPECT_EQ(await(impl.sessionGetImageQuality(other)), "balanced");

  control::restart();
  const QUuid again = addSession(window, "123456789");
  // None of the values written above equals its default, so a restart that lost them would show:
  // 38 would read 100 again, and "low" would read "balanced".
  EXPECT_EQ(await(impl.sessionGetScrollStyle(again)), "scrolledge");
  EXPECT_EQ(await(impl.sessionGetImageQuality(again)), "low");
  EXPECT_EQ(await(impl.sessionGetEdgeScrollEdgeThickness(again)), 38);
  EXPECT_EQ(await(impl.sessionGetOption(again, "codec-preference")), "av1");
}

TEST(StandInSessions, TogglesFlipAndStartFromTheUserDefault) {
  Window window;
  auto& impl = *window.impl;
  const QUuid session = addSession(window, "123456789");
  struct Case {
    const char* key;
    bool initially;
  };
  // One toggle starts on and one off, so a flip is tested in both directions: the first goes true,
  // false, true and the second false, true, false.
  for (const Case& c : {Case{"enable-file-copy-paste", true}, Case{"terminal-persistent", false}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(await(impl.sessionGetToggleOption(session, c.key)), c.initially);
    await(impl.sessionToggleOption(session, c.key));
    // The flipped value is read through the synchronous getter and the others through the awaited
    // one, so the two must agree on the same state.
    EXPECT_EQ(impl.sessionGetToggleOptionSync(session, c.key), !c.initially);
    await(impl.sessionToggleOption(session, c.key));
    EXPECT_EQ(await(impl.sessionGetToggleOption(session, c.key)), c.initially);
  }
  // For a session never added the answer is nullopt and not false, so callers can tell "off" from
  // "no such session".
  EXPECT_EQ(await(impl.sessionGetToggleOption(QUuid::createUuid(), "view-only")), std::nullopt);
}

std::vector<std::string> eventNames(const std::vector<bridge::EventToUI>& items) {
  std::vector<std::string> names;
  for (const bridge::EventToUI& item : items) {
    // Items that are not events are skipped, so positions in the result count events only. An
    // event without a name still adds an empty text and keeps the later ones in place.
    if (const auto* event = item.as<bridge::EventToUI::Event>()) names.push_back(json::parse(event->field0).value("name", ""));
  }
  return names;
}

bool hasFrames(const std::vector<bridge::EventToUI>& items) {
  // as() gives a pointer that is null for another kind of item, and any_of takes it as the truth
  // value.
  return std::any_of(items.begin(), items.end(), [](const bridge::EventToUI& item) { return item.as<bridge::EventToUI::Rgba>(); });
}

TEST(StandInSessions, OnlyRemoteAndCameraSessionsGetPictures) {
  Window window;
  // The peer is switched on once, before the loop, so every session below starts with it already
  // there.
  control::simulatePeer({.framesPerSecond = 30, .width = 8, .height = 4});
  struct Case {
    const char* name;
    Kind kind;
    bool pictures;
  };
  const Case cases[] = {
      {"remote", {}, true},
      {"camera", {.viewCamera = true}, true},
      {"file transfer", {.fileTransfer = true}, false},
      {"terminal", {.terminal = true}, false},
      {"port forward", {.portForward = true}, false},
      {"rdp", {.portForward = true, .rdp = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QUuid session = addSession(window, "123456789", c.kind);
    StreamReader<bridge::EventToUI> reader(window.impl->sessionStart(session, "123456789"));
    const auto& first = reader.items(2);
    // Every kind of session is greeted by these two events in this order, even those that get no
    // pictures. at() throws if fewer events came, where [] would read past the end.
    EXPECT_EQ(eventNames(first).at(0), "peer_info");
    EXPECT_EQ(eventNames(first).at(1), "connection_ready");
    // A picture session's frames and waiting box come on their own time; the others get none for a while.
    const auto pictured = [&] {
      const std::vector<std::string> names = eventNames(reader.items(0));
      return hasFrames(reader.items(0)) && std::count(names.begin(), names.end(), "msgbox") > 0;
    };
    // For a kind without pictures the condition is never true, so the full 300 ms pass. At 30
    // frames a second that is about nine frame intervals, enough for a stray picture to show. A
    // picture session goes on as soon as both a frame and the box have come, within 5 seconds.
    runUntil([&] { return c.pictures && pictured(); }, c.pictures ? 5s : 300ms);
    const auto& items = reader.items(0);
    EXPECT_EQ(hasFrames(items), c.pictures);
    const std::vector<std::string> names = eventNames(items);
    EXPECT_EQ(std::count(names.begin(), names.end(), "msgbox") > 0, c.pictures) << "the waiting-for-image box";
    // Closing the session here keeps the cases apart, as they all use the same peer.
    await(window.impl->sessionClose(session));
  }
}

// The open sessions a peer has of a kind are counted from the sessions themselves, not from the recorded calls,
// which keep only the latest ones and none while recording is off.
TEST(StandInSessions, OpenSessionsAreCountedPastTheRecordedCalls) {
  Window window;
  auto& impl = *window.impl;
  const QUuid remote = addSession(window, "123456789");
  const QUuid files = addSession(window, "123456789", {.fileTransfer = true});
  addSession(window, "987654321");
  // The loop runs one time more than the record has room for, so the calls that added the sessions
  // have been pushed out of it.
  for (size_t i = 0; i <= control::kRecordedCallLimit; ++i) impl.mainGetOptionSync("enable-abr");
  EXPECT_EQ(impl.peerGetSessionsCount("123456789", 0), 1u) << "a remote session added before many other calls";
  // The second argument picks the kind: 0 counts remote sessions and 1 file transfers. The peer
  // has one of each, and the other peer's session is in neither count.
  EXPECT_EQ(impl.peerGetSessionsCount("123456789", 1), 1u);
  EXPECT_EQ(impl.peerGetSessionsCount("555555555", 0), 0u);

  control::setRecording(false);
  const QUuid second = addSession(window, "123456789");
  EXPECT_EQ(impl.peerGetSessionsCount("123456789", 0), 2u) << "a session added while recording is off";
  await(impl.sessionClose(remote));
  await(impl.sessionClose(files));
  // Two remote sessions less the one just closed leave one. The file transfer was closed too, so
  // its count drops to zero.
  EXPECT_EQ(impl.peerGetSessionsCount("123456789", 0), 1u) << "a session closed while recording is off";
  EXPECT_EQ(impl.peerGetSessionsCount("123456789", 1), 0u);
  // Recording is switched on again before the last close, and the count must still follow.
  control::setRecording(true);
  await(impl.sessionClose(second));
  EXPECT_EQ(impl.peerGetSessionsCount("123456789", 0), 0u);
}

}  // namespace
}  // namespace bridge_test
