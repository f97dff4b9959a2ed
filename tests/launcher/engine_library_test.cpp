// The launcher and App run on one engine library: a port the launcher opens receives what App
// posts, and both sides find a window's engine through the same code.
#include <gtest/gtest.h>

#include <QWidget>
#include <dlfcn.h>

#include "engine/engine.h"
#include "engine/native_port_mailbox.h"
#include "engine/view_controller.h"
#include "generated_bridge/kestrio_impl_core.h"
#include "qt_test_support.h"

namespace {

// App as the dynamic linker sees it: a symbol looked up through it is App's own definition or,
// failing that, the one of a library it depends on.
void* appLibrary() {
  static void* handle = dlopen("libApp.so", RTLD_NOW | RTLD_NOLOAD);
  return handle;
}

NativePostFn postFunctionFromApp = nullptr;
void keepPostFunction(NativePostFn post) { postFunctionFromApp = post; }

TEST(OneEngineLibrary, AReplyPortTheLauncherOpensReceivesWhatAppPosts) {
  test_support::ensureQtApp();
  engine::PortMailbox mailbox;
  std::vector<std::string> received;
  engine::ReceivePort port(mailbox, [&](engine::PortValue value) { received.push_back(engine::describePortValue(value)); });
  // App's bridge hands the core the post function App links against.
  bridge::KestrioImplCore bridge(
      [](const char* name) -> void* {
        return std::string(name) == "store_vm_post_cobject" ? reinterpret_cast<void*>(&keepPostFunction) : nullptr;
      },
      mailbox);
  ASSERT_NE(postFunctionFromApp, nullptr);
  NativeMessage message{};
  message.kind = kNativeText;
  message.value.as_text = "from App";
  EXPECT_TRUE(postFunctionFromApp(port.id(), &message));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !received.empty(); }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].find("from App"), std::string::npos) << received[0];
}

TEST(OneEngineLibrary, BothSidesFindTheSameEngine) {
  test_support::ensureQtApp();
  ASSERT_NE(appLibrary(), nullptr) << dlerror();
  using EngineOf = engine::Engine* (*)(const QObject*);
  auto engineOfInApp = reinterpret_cast<EngineOf>(dlsym(appLibrary(), "_ZN6engine6Engine2ofEPK7QObject"));
  ASSERT_NE(engineOfInApp, nullptr);
  EXPECT_EQ(engineOfInApp, &engine::Engine::of);
  EXPECT_EQ(dlsym(appLibrary(), "native_port_post"), reinterpret_cast<void*>(&native_port_post));

  engine::ViewController controller(QStringList{}, [](engine::Engine*) {});
  auto inside = new QWidget(controller.view());
  EXPECT_EQ(engine::Engine::of(inside), &controller.engine());
  EXPECT_EQ(engineOfInApp(inside), &controller.engine());
}

}  // namespace
