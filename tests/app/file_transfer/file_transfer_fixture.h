#pragma once
// A file-transfer session on the simulated peer whose two panes show folders of a temporary root: the local
// pane "local", the remote pane "remote" (the peer's files are this machine's).
#include <QAbstractButton>
#include <QCheckBox>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "libkestrio/peer_files.h"
#include "libkestrio/simulated_peer.h"
#include "models/file_model.h"
#include "session_events_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace file_transfer_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kestrio::standin::PeerSettings;
using session_test::UiLog;
namespace control = kestrio::standin::control;

using norvane_test::paths_below;
using norvane_test::read_file;
using norvane_test::write_file;

class FileTransferTest : public session_test::SessionEventsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path localDir() const { return root.path() / "local"; }
  fs::path remoteDir() const { return root.path() / "remote"; }
  // Starts the session and waits until both panes show their folders (the remote one unless told not to).
  models::FFI& openSession(PeerSettings settings = {}, bool waitRemote = true);
  models::FileModel& files() { return *session_->fileModel; }
  models::FileController& local() { return *files().localController; }
  models::FileController& remote() { return *files().remoteController; }
  models::JobController& jobs() { return *files().jobController; }

  // Lists the pane's folder again and waits for it.
  void refreshPane(models::FileController& pane);
  models::EntryPtr entry(models::FileController& pane, const std::string& name);
  // Selects the named entries of the pane and sends them to the other pane, as the pane view does.
  void send(models::FileController& from, const std::vector<std::string>& names);
  bool waitJobs(const std::function<bool(const std::vector<models::JobProgress>&)>& done,
                std::chrono::milliseconds limit = 5s);
  bool allJobsEnded();
  std::vector<std::string> jobDisplays();

  // The open dialog with that object name, or null.
  QWidget* dialog(const QString& name);
  int dialogCount(const QString& name);
  QStringList buttonTexts(QWidget* dialog);
  // Clicks the dialog's button of that text with the mouse.
  void click(QWidget* dialog, const QString& text);
  void tick(QWidget* dialog);

  norvane_test::TempDir root{"norvane-ft"};
  std::shared_ptr<models::FFI> session_;
};

}  // namespace file_transfer_test
