// The stand-in core's reset empties every kind of state a test can set, so tests pass in any order.
#include <gtest/gtest.h>

#include <functional>

#include "bridge_test_support.h"
#include "libkestrio/peer_stores.h"
#include "libkestrio/simulated_peer.h"

using namespace std::chrono_literals;

namespace bridge_test {
namespace {

using kestrio::standin::Answer;
namespace standin = kestrio::standin;

// Walks a table of cases, each a pair of lambdas that put one kind of state into the core and tell
// whether it is still there. For each case the test opens a Window, sets the state, asserts that
// the probe sees it, calls control::reset() and expects the same probe to come back false. The
// probe is asked before the reset as well, since one that is never true would pass even for a
// reset that does nothing.
struct ResetCase {
  const char* kind;
  // Sets the state through the core's calls or its control.
  std::function<void(bridge::KestrioImpl&)> set;
  // Whether the state is still as set.
  std::function<bool(bridge::KestrioImpl&)> isSet;
};

// The setter and the probe of a case run apart but must speak of the same session, so the held
// frame and view style cases share this ID.
const QUuid kSession = QUuid::createUuid();

// Whether a session started now hears from a peer.
bool greets(bridge::KestrioImpl& impl) {
  // A fresh ID each time keeps anything sent to an earlier session from counting. With no peer
  // switched on nothing arrives, and the answer is false only after the full 300 ms.
  StreamReader<bridge::EventToUI> reader(impl.sessionStart(QUuid::createUuid(), "peer"));
  return runUntil([&] { return !reader.items(0).empty(); }, 300ms);
}

// Each probe must be false in the core's default state and true after its setter. For example,
// "enable-abr" reads "" by default and "N" once set, so comparing with "N" tells the two apart.
std::vector<ResetCase> resetCases() {
  return {
      {"recorded calls", [](auto& impl) { (void)impl.isIncomingOnly(); },
       [](auto&) { return !control::callsOf("is_incoming_only").empty(); }},
      {"recording switched off", [](auto&) { control::setRecording(false); },
       [](auto& impl) {
         (void)impl.isOutgoingOnly();
         // The probe makes a call and then looks for it. An empty list means recording is still
         // off; after the reset the call is recorded and the probe turns false.
         return control::callsOf("is_outgoing_only").empty();
       }},
      {"scripted answers", [](auto&) { control::script("is_incoming_only", Answer{true}); },
       [](auto& impl) { return impl.isIncomingOnly(); }},
      {"held frames", [](auto&) { control::setFrame(uuidText(kSession), 0, std::vector<uint8_t>(16, 7)); },
       [](auto& impl) { return impl.sessionGetRgbaSize(kSession, 0) > 0; }},
      {"global options", [](auto& impl) { await(impl.mainSetOption("enable-abr", "N")); },
       [](auto& impl) { return impl.mainGetOptionSync("enable-abr") == "N"; }},
      {"local options", [](auto& impl) { await(impl.mainSetLocalOption("lang", "de")); },
       [](auto& impl) { return impl.mainGetLocalOption("lang") == "de"; }},
      {"local UI options", [](auto& impl) { await(impl.setLocalUiOption("peer-tab-index", "2")); },
       [](auto& impl) { return impl.getLocalUiOption("peer-tab-index") == "2"; }},
      {"peer options", [](auto& impl) { await(impl.mainSetPeerOption("123", "alias", "Desk")); },
       [](auto& impl) { return impl.mainGetPeerOptionSync("123", "alias") == "Desk"; }},
      {"the permanent password", [](auto& impl) { EXPECT_TRUE(await(impl.mainSetPermanentPasswordWithResult("Abcdefg1"))); },
       [](auto& impl) { return impl.mainGetCommonSync("local-permanent-password-set") == "true"; }},
      {"built-in options", [](auto&) { control::setBuiltinOption("hide-help-cards", "Y"); },
       [](auto& impl) { return impl.mainGetBuildinOption("hide-help-cards") == "Y"; }},
      {"device facts in memory", [](auto& impl) { await(impl.mainDeviceName("desk")); },
       [](auto& impl) { return impl.mainGetLoginDeviceInfo().find("desk") != std::string::npos; }},
      {"environment values", [](auto& impl) { impl.mainSetEnv("NORVANE_RESET_PROBE", "1"); },
       [](auto& impl) { return impl.mainGetEnv("NORVANE_RESET_PROBE") == "1"; }},
      {"session view styles", [](auto& impl) { await(impl.sessionSetViewStyle(kSession, "original")); },
       [](auto& impl) { return await(impl.sessionGetViewStyle(kSession)) == std::optional<std::string>("original"); }},
      {"stored peers", [](auto&) { control::setPeers({.favorites = {"123"}}); },
       [](auto&) { return !control::storedFavorites().empty(); }},
      {"update packages", [](auto&) { control::setUpdatePackage("9.9.9", "norvane-9.9.9.dmg"); },
       [](auto& impl) { return impl.mainGetCommonSync("download-file-9.9.9") == "norvane-9.9.9.dmg"; }},
      {"plug-in states", [](auto&) { control::setPluginEnabled("screen-notes", false); },
       [](auto& impl) { return !impl.pluginIsEnabled("screen-notes"); }},
      {"a change of ID under way", [](auto& impl) { await(impl.mainChangeId("987654321")); },
       [](auto& impl) { return await(impl.mainGetAsyncStatus()) == " "; }},
      {"the simulated peer and its frame counts",
       [](auto& impl) {
         // The peer is switched on before greets() starts a session with it. At 120 frames a
         // second the first one is due within about 8 ms.
         control::simulatePeer({.framesPerSecond = 120, .width = 8, .height = 4});
         EXPECT_TRUE(greets(impl));
         EXPECT_TRUE(runUntil([] { return standin::control::simulatedFrameCounts().generated > 0; }, 3s));
       },
       [](auto& impl) { return standin::control::simulatedFrameCounts().generated > 0 || greets(impl); }},
  };
}

TEST(StandInReset, EmptiesEveryKindOfStateATestCanSet) {
  for (const ResetCase& c : resetCases()) {
    SCOPED_TRACE(c.kind);
    Window window;
    c.set(*window.impl);
    ASSERT_TRUE(c.isSet(*window.impl)) << "the case sets nothing";
    // The window stays open across the reset, so the probe asks through the same impl that set the
    // state.
    control::reset();
    EXPECT_FALSE(c.isSet(*window.impl));
  }
  control::reset();
}

}  // namespace
}  // namespace bridge_test
