// The program started with --cm as a child, driven only through its "_cm" socket by the host side: it ends
// (status 0) once the host ends its only connection, and stays while a connection or a disconnected client
// remains.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string_view>

#include "cm_host_side.h"

namespace cm_test {
namespace {

class CmProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    host_ = std::make_unique<HostSide>(appName_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_.path());
    if (qEnvironmentVariableIsEmpty("NORVANE_SCREENS_DIR")) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("NORVANE_STANDIN_IPC_APP", QString::fromStdString(appName_));
    child_.setProcessEnvironment(env);
    child_.setProcessChannelMode(QProcess::MergedChannels);
    child_.start(NORVANE_PROGRAM, {"--cm"});
    ASSERT_TRUE(child_.waitForStarted(10000));
  }
  void TearDown() override {
    if (child_.state() != QProcess::NotRunning) {
      child_.kill();
      child_.waitForFinished(5000);
    }
    host_.reset();
  }

  // Reads the child's output until it holds the text the given number of times (at most 10 s).
  bool outputHolds(const QByteArray& text, int times = 1) {
    for (int i = 0; i < 100 && output_.count(text) < times; ++i) {
      child_.waitForReadyRead(100);
      output_ += child_.readAll();
    }
    return output_.count(text) >= times;
  }
  // The child's exit status once it ended within the bound; none while it runs.
  std::optional<int> exitWithin(int ms) {
    if (!child_.waitForFinished(ms)) return std::nullopt;
    output_ += child_.readAll();
    if (child_.exitStatus() != QProcess::NormalExit) return -1;
    return child_.exitCode();
  }
  // The child ends with status 0 because its last client tab went, not because the idle polls closed it.
  void expectEndForTheLastTab() {
    EXPECT_EQ(exitWithin(30000), 0) << output_.toStdString();
    EXPECT_TRUE(output_.contains("The last client tab has gone: closing the window")) << output_.toStdString();
    EXPECT_FALSE(output_.contains("closing the idle window")) << output_.toStdString();
  }
  // Opens a client and waits until the window took it (its tab raises the window).
  std::shared_ptr<HostConnection> open(int id, const std::string& name, int shown) {
    auto connection = host_->open(loginOf(id, name, true), 10s);
    EXPECT_TRUE(connection) << output_.toStdString();
    EXPECT_TRUE(outputHolds("on top", shown)) << output_.toStdString();
    return connection;
  }

  QTemporaryDir home_;
  std::string appName_ = uniqueAppName();
  std::unique_ptr<HostSide> host_;
  QProcess child_;
  QByteArray output_;
};

TEST_F(CmProcess, EndsWithZeroWhenItsOnlyConnectionEnds) {
  auto only = open(1, "Ann", 1);
  ASSERT_TRUE(only);
  only->close();
  expectEndForTheLastTab();
}

TEST_F(CmProcess, StaysWhileAnotherConnectionRemains) {
  auto first = open(1, "Ann", 1);
  auto second = open(2, "Bob", 2);
  ASSERT_TRUE(first && second);
  first->close();
  EXPECT_FALSE(exitWithin(2000)) << output_.toStdString();
  EXPECT_FALSE(second->ended());
  EXPECT_FALSE(second->take<data::Close>()) << "the remaining connection was closed";
  second->close();
  expectEndForTheLastTab();
}

TEST_F(CmProcess, ADisconnectedClientKeepsItsTabUntilItIsClosed) {
  auto client = open(1, "Ann", 1);
  ASSERT_TRUE(client);
  client->send(data::Disconnected{});
  EXPECT_FALSE(exitWithin(2500)) << output_.toStdString();
  client->close();
  expectEndForTheLastTab();
}

// The screens of the window as a person sees them, written under an X display when NORVANE_SCREENS_DIR names a
// folder, in the look the child's HOME chooses: <name>.png in the light look, <name>-dark.png in the dark one.
// CmScreens measures how the same screens read.
class CmProcessScreens : public CmProcess, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    dir_ = qEnvironmentVariable("NORVANE_SCREENS_DIR");
    if (dir_.isEmpty()) GTEST_SKIP() << "no screens asked for";
    if (dark()) {
      // The user's choice of the dark look among the local options, which the child keeps under its own name.
      const QString app = QString::fromStdString(appName_);
      const QString folder = home_.path() + "/Library/Preferences/com.norvane." + app;
      ASSERT_TRUE(QDir().mkpath(folder));
      QFile options(folder + "/" + app + "_local.toml");
      ASSERT_TRUE(options.open(QIODevice::WriteOnly));
      options.write("[options]\ntheme = \"dark\"\n");
    }
    CmProcess::SetUp();
  }
  bool dark() const { return std::string_view(GetParam()) == "dark"; }
  void grab(const QString& name) {
    QProcess grabber;
    const QString file = dir_ + "/" + name + (dark() ? "-dark" : "") + ".png";
    grabber.start(SCREEN_GRAB_PROGRAM, {file});
    EXPECT_TRUE(grabber.waitForFinished(10000));
    EXPECT_EQ(grabber.exitCode(), 0) << file.toStdString();
  }
  QString dir_;
};

// A login request, a connection accepted by the peer's password, and the peer's chat message.
TEST_P(CmProcessScreens, Screens) {
  auto request = host_->open(loginOf(5, "Ann"), 10s);
  ASSERT_TRUE(request) << output_.toStdString();
  ASSERT_TRUE(outputHolds("on top"));
  EXPECT_FALSE(exitWithin(1500));
  grab("cm-login-request");
  data::Login accepted = loginOf(5, "Ann", true);
  request->send(accepted);
  EXPECT_FALSE(exitWithin(3500));
  grab("cm-connected");
  // A message from the peer opens the side page with the client's chat.
  request->send(data::ChatMessage{"Hello, can you see my screen?"});
  EXPECT_FALSE(exitWithin(1500));
  grab("cm-chat");
}

// Three clients in the 300-pixel window: the newest is selected, its chip in view and marked; the tab-list
// button reaches the others.
TEST_P(CmProcessScreens, ThreeClientsScreen) {
  auto first = open(1, "Alexandra", 1);
  auto second = open(2, "Bartholomew", 2);
  auto third = open(3, "Cornelius", 3);
  ASSERT_TRUE(first && second && third);
  EXPECT_FALSE(exitWithin(2000));
  grab("cm-three-clients");
}

INSTANTIATE_TEST_SUITE_P(Looks, CmProcessScreens, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace cm_test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
