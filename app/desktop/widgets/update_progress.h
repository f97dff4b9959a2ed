#pragma once
// The in-app update: the package's download through the core in a progress dialog of the main window,
// its preparation, the count-down box that hands the install to the core, and the one error dialog.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"
#include "engine/ui_tasks.h"

namespace engine {
class Engine;
}

namespace update_progress {

inline constexpr const char* kDownloadEvent = "download-new-version";
inline constexpr const char* kExtractEvent = "extract-update-dmg";
inline constexpr const char* kErrorDialogTag = "custom-nocancel-nook-hasclose-Error-Error";
inline constexpr const char* kDownloaderNotFound = "error:Downloader not found";

// The window's update state: true while the core prepares the downloaded package.
struct UpdateState {
  engine::Observable<bool> isExtracting{false};
};
engine::Observable<bool>& isExtracting(engine::Engine& window);

// Starts the whole flow for a release page address (".../releases/tag/<version>").
void handleUpdate(engine::Engine& window, const std::string& releasePageUrl);

// The package address of a release page address: every "tag" becomes "download".
std::string downloadAddress(const std::string& releasePageUrl);

// What the progress bar and the dialog's Cancel share.
struct UpdateInfo {
  std::string releasePageUrl;
  std::string downloadUrl;
  std::shared_ptr<std::string> downloadId = std::make_shared<std::string>();
  std::shared_ptr<std::function<void()>> onCanceled = std::make_shared<std::function<void()>>([] {});
};

// The bar: it starts the download, follows it every 300 ms, asks for the package's preparation and shows the
// install box or the error dialog; going away, it stops polling and gives up its event handlers.
class UpdateProgress : public QWidget {
 public:
  UpdateProgress(engine::Engine& window, UpdateInfo info);
  ~UpdateProgress() override;

  // The bar's value: none while indeterminate.
  std::optional<double> value() const;
  bool polling() const { return queryTimer_ != nullptr; }
  int failureCount() const { return failureCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void handleDownloadNewVersion(const nlohmann::json& event);
  void handleExtractUpdateDmg(const nlohmann::json& event);
  void updateDownloadData();
  void cancelQueryTimer();
  void onError(const std::string& error, bool isExtractDmg = false);
  void followExtracting();

  engine::Engine& window_;
  UpdateInfo info_;
  std::unique_ptr<engine::PeriodicTimer> queryTimer_;
  std::unique_ptr<engine::PeriodicTimer> sweepTimer_;
  int sweep_ = 0;
  engine::Subscription extracting_;
  std::optional<int64_t> totalSize_;
  int64_t downloadedSize_ = 0;
  int failureCount_ = 0;
};

}  // namespace update_progress
