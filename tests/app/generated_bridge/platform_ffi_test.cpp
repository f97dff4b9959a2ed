// PlatformFFI: the binding sequence per app type, global event dispatch and frame access.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <mutex>

#include "bridge_test_support.h"
#include "models/core_library.h"
#include "models/native_model.h"

namespace bridge_test {
namespace {

using kestrio::standin::Failure;
using models::PlatformFFI;
using nlohmann::json;

// Captures the log lines of the Qt message handler while it lives.
class LogCapture {
 public:
  // Empties the shared list before the handler goes in, so a capture starts without the lines of
  // an earlier one. While it is installed, log lines are only stored: handle does not pass them on
  // to the previous handler.
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  // Static because Qt takes a plain function pointer as its handler, which cannot carry an object.
  // Captures alive at the same time would therefore share this list, and building the second would
  // empty it for the first.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  // rfind with position 0 can match only at the start of the line, so this is a prefix test; text
  // further inside a line does not count.
  bool has(const std::string& start) const {
    for (const auto& line : lines()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // Returns the first captured line with this prefix, or an empty string when there is none.
  std::string find(const std::string& start) const {
    for (const auto& line : lines()) {
      if (line.rfind(start, 0) == 0) return line;
    }
    return {};
  }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines().push_back(text.toStdString()); }
  QtMessageHandler previous_;
};

// The fixed answers for documents directory, device name and hardware identifier, in that order.
// With false the first one throws when it is called, not when the struct is built, so the error
// comes up inside init.
PlatformFFI::DevicePlatform device(bool withDocuments = true) {
  return {[withDocuments]() -> std::string {
            if (!withDocuments) throw std::runtime_error("no documents");
            return "/Users/u/Documents";
          },
          [] { return std::string("Studio Mac"); }, [] { return std::string("HW-GUID-1"); }};
}

// The core's recorded operations in call order, counted from the last control::reset().
std::vector<std::string> operationsCalled() {
  std::vector<std::string> names;
  for (const auto& call : control::calls()) names.push_back(call.operation);
  return names;
}

// The comma expression empties the recorder while the constructor arguments are evaluated, so the
// calls recorded later belong to this binding. Each new Binding resets the same shared recorder,
// which matters when a test builds two.
struct Binding {
  explicit Binding(PlatformFFI::DevicePlatform platform = device(),
                   bridge::SymbolLookup lookup = bridge::symbolLookupIn(RTLD_DEFAULT))
      : ffi((control::reset(), std::move(platform)), std::move(lookup)) {}
  PlatformFFI ffi;
};

TEST(PlatformFFIInit, CallsTheCoreInTheOrderOfEachAppType) {
  struct Case {
    std::string appType;
    PlatformFFI::WindowFacts facts;
    std::string streamArgument;
    std::vector<std::string> calls;
  };
  // The four calls that end the sequence for every app type; what varies between types comes
  // before them.
  const std::vector<std::string> handOver = {"main_device_id", "main_device_name", "main_set_home_dir", "main_init"};
  // Takes the list by value, so appending the shared tail changes only this copy and handOver can
  // be reused for each case.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), handOver.begin(), handOver.end());
    return first;
  };
  // Only "remote" puts its window number into the stream argument: 3 gives "remote,3", while 4 for
  // "file transfer" and 5 for "view camera" leave the plain type name. "main" and "cm" each add
  // one call, before the stream for the former and after it for the latter.
  const Case cases[] = {
      {"main", {}, "main", with({"main_start_ipc_url_server", "start_global_event_stream"})},
      {"cm", {true, std::nullopt}, "cm", with({"start_global_event_stream", "cm_init"})},
      {"remote", {false, 3}, "remote,3", with({"start_global_event_stream"})},
      {"file transfer", {false, 4}, "file transfer", with({"start_global_event_stream"})},
      {"view camera", {false, 5}, "view camera", with({"start_global_event_stream"})},
      {"port forward", {}, "port forward", with({"start_global_event_stream"})},
      {"terminal", {}, "terminal", with({"start_global_event_stream"})},
  };
  for (const Case& c : cases) {
    // A new binding per case clears the recorder, so the exact comparison and each at(0) below see
    // this case's calls alone.
    Binding binding;
    // The facts have to be in place before init, which builds the stream argument from them.
    binding.ffi.setWindowFacts(c.facts);
    await(binding.ffi.init(c.appType));
    EXPECT_EQ(operationsCalled(), c.calls) << c.appType;
    EXPECT_EQ(control::callsOf("start_global_event_stream").at(0).values(), json::array({c.streamArgument}));
    EXPECT_EQ(control::callsOf("main_device_id").at(0).values(), json::array({"HW-GUID-1"}));
    EXPECT_EQ(control::callsOf("main_device_name").at(0).values(), json::array({"Studio Mac"}));
    EXPECT_EQ(control::callsOf("main_set_home_dir").at(0).values(), json::array({""}));
    EXPECT_EQ(control::callsOf("main_init").at(0).values(), json::array({"/Users/u/Documents", ""}));
    EXPECT_EQ(binding.ffi.isMain(), c.appType == "main");
  }
}

// main_device_name is the second of the four closing calls, so the event stream is already open
// when it fails, and the two calls after it never happen. The error ends in the log: awaiting init
// does not throw.
TEST(PlatformFFIInit, AFailingStepIsLoggedAndSkipsTheRest) {
  LogCapture log;
  Binding binding;
  // Scripted after the binding is built, because building it calls control::reset().
  control::script("main_device_name", Failure{"E", "name refused", nullptr});
  await(binding.ffi.init("main"));
  EXPECT_TRUE(log.has("initialize failed: E: name refused"));
  EXPECT_TRUE(control::callsOf("main_set_home_dir").empty());
  EXPECT_TRUE(control::callsOf("main_init").empty());
  EXPECT_EQ(control::callsOf("start_global_event_stream").size(), 1u);
}

// One missing symbol is enough to refuse the whole core: although the other symbols can still be
// found, no operation is called. init itself completes and logs the reason, and asking for the
// facade afterwards throws an error with that same text.
TEST(PlatformFFIInit, WithoutSessionGetRgbaNothingIsBound) {
  LogCapture log;
  HidingLookup symbols;
  symbols.hide("session_get_rgba");
  Binding binding(device(), symbols.lookup());
  await(binding.ffi.init("main"));
  // One plain line saying where the core was looked for, without a call stack.
  const std::string line = log.find("initialize failed: ");
  EXPECT_EQ(line.rfind("initialize failed: The core library libkestrio.so could not be loaded. It was looked for in: ", 0), 0u)
      << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  EXPECT_TRUE(control::calls().empty());
  try {
    binding.ffi.ffiBind();
    ADD_FAILURE() << "a window without its core has no facade";
  } catch (const models::CoreLibraryMissing& error) {
    EXPECT_EQ(line, std::string("initialize failed: ") + error.what());
  }
  // Frame access answers with no frame when nothing is bound, where ffiBind throws.
  EXPECT_EQ(binding.ffi.getRgba(QUuid::createUuid(), 0, 4), std::nullopt);
}

// Asking too early is a std::logic_error, whether or not the core could be loaded; nothing has
// been looked up through init yet.
TEST(PlatformFFIInit, BeforeInitTheFacadeIsAnError) {
  Binding binding;
  EXPECT_THROW(binding.ffi.ffiBind(), std::logic_error);
}

// The documents directory is the one platform answer shown here whose failure does not stop init.
// The exception is logged, the empty text takes its place, and the sequence still reaches
// main_init, whose first argument is then "" instead of the path.
TEST(PlatformFFIInit, WithoutDocumentsDirectoryGoesOnWithTheEmptyText) {
  LogCapture log;
  Binding binding(device(false));
  await(binding.ffi.init("remote"));
  EXPECT_TRUE(log.has("Failed to get documents directory: no documents"));
  EXPECT_EQ(log.find("_appType:"), "_appType:remote,info2-name:Studio Mac,dir:");
  EXPECT_EQ(control::callsOf("main_init").at(0).values(), json::array({"", ""}));
  EXPECT_TRUE(log.has("initializing FFI remote"));
}

// The identifier is handed to the core by main_device_id during init, so it is in use while these
// lines are written. Every captured line is searched, not only the one starting with "_appType:".
TEST(PlatformFFIInit, TheStartUpLineLeavesTheHardwareIdentifierOut) {
  LogCapture log;
  Binding binding;
  await(binding.ffi.init("main"));
  for (const auto& line : LogCapture::lines()) EXPECT_EQ(line.find("HW-GUID-1"), std::string::npos) << line;
}

// A bound "main" window whose handlers and fallback write into one list, so a test can check both
// who received an event and in which order. The fallback is set before init opens the stream.
class GlobalEvents : public testing::Test {
 protected:
  void SetUp() override {
    binding_.ffi.setEventCallback([this](const json& event) -> QCoro::Task<> {
      // The "-" stands for an event without a name, so {"value":1} appears as "fallback:-".
      seen.push_back("fallback:" + event.value("name", std::string("-")));
      co_return;
    });
    await(binding_.ffi.init("main"));
  }
  // Makes a handler that notes its tag and the event name. The tag is captured by value because
  // the handler outlives this call.
  PlatformFFI::EventHandler recorder(const std::string& tag) {
    return [this, tag](const json& event) -> QCoro::Task<> {
      seen.push_back(tag + ":" + event.value("name", std::string()));
      co_return;
    };
  }
  // The 1 says that one stream took the event. ASSERT_EQ returns from push alone, so a failure is
  // reported but the test body goes on.
  void push(const std::string& text) { ASSERT_EQ(control::pushGlobalEvent("main", text), 1u); }
  // Events are handled while the event loop runs, not inside push, so a test must wait here before
  // reading seen. It stops as soon as count entries exist, or gives false after two seconds.
  bool saw(size_t count) {
    return runUntil([&] { return seen.size() >= count; }, 2s);
  }

  Binding binding_;
  PlatformFFI& ffi = binding_.ffi;
  std::vector<std::string> seen;
};

// Three events give four entries, since the first one has two handlers. Handlers are keyed by
// event name plus a second name, which lets both register for the same event.
TEST_F(GlobalEvents, HandlersRunInRegistrationOrderAndOthersGoToTheFallback) {
  EXPECT_TRUE(ffi.registerEventHandler("callback_query_onlines", "recent peer", recorder("recent")));
  EXPECT_TRUE(ffi.registerEventHandler("callback_query_onlines", "AllPeersLoader", recorder("all")));
  push(R"({"name":"callback_query_onlines","onlines":"1"})");
  push(R"({"name":"peer_info"})");
  push(R"({"value":1})");
  ASSERT_TRUE(saw(4));
  EXPECT_EQ(seen, (std::vector<std::string>{"recent:callback_query_onlines", "all:callback_query_onlines",
                                            "fallback:peer_info", "fallback:-"}));
}

// A second registration under the same pair of names is refused and leaves the first in force.
// With replace it takes over the old position, so "replaced" still runs before "second".
TEST_F(GlobalEvents, RegisteringTwiceNeedsReplaceWhichKeepsThePlace) {
  EXPECT_TRUE(ffi.registerEventHandler("theme", "first", recorder("first")));
  EXPECT_TRUE(ffi.registerEventHandler("theme", "second", recorder("second")));
  EXPECT_FALSE(ffi.registerEventHandler("theme", "first", recorder("ignored")));
  EXPECT_TRUE(ffi.registerEventHandler("theme", "first", recorder("replaced"), true));
  push(R"({"name":"theme"})");
  ASSERT_TRUE(saw(2));
  EXPECT_EQ(seen, (std::vector<std::string>{"replaced:theme", "second:theme"}));
}

// Removing the last handler of an event must not leave an empty group that swallows it: the event
// goes to the fallback again. Removing a pair that was never registered does nothing.
TEST_F(GlobalEvents, AnEmptiedHandlerMapPassesToTheFallback) {
  ffi.registerEventHandler("language", "language", recorder("language"));
  ffi.unregisterEventHandler("language", "language");
  ffi.unregisterEventHandler("never", "registered");
  push(R"({"name":"language"})");
  ASSERT_TRUE(saw(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"fallback:language"}));
}

TEST_F(GlobalEvents, ABadItemIsLoggedAndDroppedAndTheNextOnesAreHandled) {
  LogCapture log;
  // The co_return is never reached, but it makes the lambda a coroutine, so the exception is kept
  // in the task and comes out where the task is awaited.
  ffi.registerEventHandler("native_ui", "native_ui", [](const json&) -> QCoro::Task<> {
    throw std::runtime_error("handler broke");
    co_return;
  });
  // Three different failures: text that does not parse, valid JSON that is no object, and a
  // handler that throws. The last does not fall through to the fallback, so only "after" is seen.
  push("not json");
  push("[1,2]");
  push(R"({"name":"native_ui"})");
  push(R"({"name":"after"})");
  ASSERT_TRUE(saw(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"fallback:after"}));
  size_t failures = 0;
  for (const auto& line : LogCapture::lines()) failures += line.rfind("json.decode fail(): ", 0) == 0;
  EXPECT_EQ(failures, 3u);
}

// Called directly, tryHandle awaits the handlers and tells whether there were any for the name. An
// unknown or absent name gives false and does not call the fallback, which would have added an
// entry to seen.
TEST_F(GlobalEvents, TryHandleRunsAGroupByName) {
  ffi.registerEventHandler("load_group_peers", "group peer", recorder("group"));
  EXPECT_TRUE(await(ffi.tryHandle({{"name", "load_group_peers"}})));
  EXPECT_FALSE(await(ffi.tryHandle({{"name", "nobody"}})));
  EXPECT_FALSE(await(ffi.tryHandle(json::object())));
  EXPECT_EQ(seen, (std::vector<std::string>{"group:load_group_peers"}));
}

TEST(PlatformFFIWindows, EachWindowHasItsOwnBindingAndEvents) {
  Binding first;
  // Both bindings are built before either init, because the constructor resets the shared control
  // state.
  Binding second(device(), bridge::symbolLookupIn(RTLD_DEFAULT));
  second.ffi.setWindowFacts({false, 3});
  std::vector<std::string> seenFirst, seenSecond;
  first.ffi.setEventCallback([&](const json& e) -> QCoro::Task<> { seenFirst.push_back(e["name"].get<std::string>()); co_return; });
  second.ffi.setEventCallback([&](const json& e) -> QCoro::Task<> { seenSecond.push_back(e["name"].get<std::string>()); co_return; });
  await(first.ffi.init("main"));
  await(second.ffi.init("remote"));
  // Each push names the stream argument its window opened with, "main" or "remote,3", and must
  // reach that one window only.
  EXPECT_EQ(control::pushGlobalEvent("main", R"({"name":"a"})"), 1u);
  EXPECT_EQ(control::pushGlobalEvent("remote,3", R"({"name":"b"})"), 1u);
  ASSERT_TRUE(runUntil([&] { return seenFirst.size() == 1 && seenSecond.size() == 1; }));
  EXPECT_EQ(seenFirst, std::vector<std::string>{"a"});
  EXPECT_EQ(seenSecond, std::vector<std::string>{"b"});
}

// Goes through a frame's life: nothing stored, stored and viewed, given back. The view points at
// the core's own buffer, as the equal addresses show, so it must not be read after nextRgba.
TEST(PlatformFFIFrames, TheFrameIsLentInPlaceUntilNextRgba) {
  Binding binding;
  await(binding.ffi.init("remote"));
  const QUuid session = QUuid::createUuid();
  const std::string id = uuidText(session);
  EXPECT_EQ(binding.ffi.getRgbaSize(session, 0), 0u);
  EXPECT_EQ(binding.ffi.getRgba(session, 0, 0), std::nullopt);

  control::setFrame(id, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(binding.ffi.getRgbaSize(session, 1), 8u);
  const auto view = binding.ffi.getRgba(session, 1, 8);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->data(), control::frameAddress(id, 1));
  EXPECT_EQ(view->size(), 8u);
  EXPECT_EQ((*view)[7], 8);

  binding.ffi.nextRgba(session, 1);
  EXPECT_EQ(control::callsOf("session_next_rgba").at(0).values(), json::array({id, 1}));
  // The same request that succeeded above finds nothing once the frame has been given back.
  EXPECT_EQ(binding.ffi.getRgba(session, 1, 8), std::nullopt);
}

// The numbers must arrive unchanged, with 0 passed on as a value like any other. The translation
// comes back as the text that went in, and an unknown method name gives false.
TEST(PlatformFFIFrames, TexturesAndTranslationReachTheCore) {
  Binding binding;
  await(binding.ffi.init("remote"));
  const QUuid session = QUuid::createUuid();
  binding.ffi.registerGpuTexture(session, 2, 0xfeed);
  binding.ffi.registerPixelbufferTexture(session, 2, 0);
  EXPECT_EQ(control::callsOf("session_register_gpu_texture").at(0).values(), json::array({uuidText(session), 2, 0xfeed}));
  EXPECT_EQ(control::callsOf("session_register_pixelbuffer_texture").at(0).values(), json::array({uuidText(session), 2, 0}));
  EXPECT_EQ(binding.ffi.translate("Connect", "de_DE"), "Connect");
  EXPECT_FALSE(await(binding.ffi.invokeMethod("any", json::object())));
}

}  // namespace
}  // namespace bridge_test
