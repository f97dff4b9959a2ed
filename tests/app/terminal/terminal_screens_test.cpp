// The terminal window drawn for the screenshots: two tabs of the stand-in peer, the selected one showing a
// coloured listing of the peer's home.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <cstdlib>

#include "common/overlay_host.h"
#include "desktop/pages/terminal_page.h"
#include "desktop/pages/terminal_tab_page.h"
#include "desktop/widgets/terminal/terminal_view.h"
#include "engine/engine.h"
#include "libkestrio/peer_terminals.h"
#include "libkestrio/simulated_peer.h"
#include "models/terminal_model.h"
#include "session_fixture.h"
#include "support/screenshot.h"

using namespace session_test;

namespace {

// Draws one picture of the terminal page with a real shell behind it. SetUp fixes the shell, its
// prompt and the contents of a temporary home before any terminal opens, so the listing has known
// entries. The test puts the page into the window, adds a second tab, types a listing into it and
// saves the window once the output is on the screen. TearDown deletes the page and lets the loop
// run before the base fixture takes the session environment away.
class TerminalScreens : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    setenv("SHELL", "/bin/sh", 1);
    setenv("PS1", "$ ", 1);
    control::simulatePeer({.framesPerSecond = 1, .width = 16, .height = 16});
    ASSERT_TRUE(home.isValid());
    for (const char* dir : {"projects", "photos"}) QDir(home.path()).mkdir(dir);
    for (const char* name : {"notes.txt", "build.sh", "archive.tar.gz"}) {
      QFile file(home.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // The execute bit lets ls colour this entry differently from the plain files.
      if (QString(name).endsWith(".sh")) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    kestrio::standin::control::setPeerHome(home.path().toStdString());
  }
  void TearDown() override {
    delete tabs;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  QTemporaryDir home;
  desktop::TerminalTabPage* tabs = nullptr;
};

TEST_F(TerminalScreens, TwoTabsWithAColouredListing) {
  QWidget* view = window().view();
  ASSERT_NE(view, nullptr);
  QWidget* covered = common::windowOverlay(window())->covered();
  tabs = new desktop::TerminalTabPage(window(), {{"id", "123456789"}, {"windowId", 0}});
  if (!covered->layout()) new QVBoxLayout(covered);
  covered->layout()->setContentsMargins(0, 0, 0, 0);
  covered->layout()->addWidget(tabs);
  view->resize(900, 520);
  view->show();
  tabs->addTabForCurrentPeer();
  desktop::TerminalPage* page = tabs->page("123456789_2");
  ASSERT_NE(page, nullptr);
  // Both are needed: an open terminal to take the keys and a ready view for the output to be
  // drawn.
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->model().opened() && page->model().viewReady(); }, 5s));
  QTest::keyClicks(page->view(), "ls -la --color=always");
  QTest::keyClick(page->view(), Qt::Key_Return);
  // The typed command does not contain this name, so a match can only come from the listing
  // itself.
  ASSERT_TRUE(test_support::pumpUntil(
      [&] { return page->model().terminal.screenText().find("archive.tar.gz") != std::string::npos; }, 5s));
  test_support::pumpFor(300ms);
  view->repaint();
  test_support::pumpFor(50ms);
  norvane_test::saveScreen(*view, "terminal-window");
}

}  // namespace
