/*
 * Carries an update from a release page address to the install box. handleUpdate asks the core for
 * the package's file name and opens the progress dialog, whose bar requests the download; the
 * core's event brings an id, and with it the bar polls until all bytes are there. It then requests
 * the preparation, and the event that ends it opens the install box or the error dialog. Copies of
 * UpdateInfo share the id and the cancel hook through pointers, while the extracting flag belongs
 * to the window and drives both dialog and bar.
 */
#include "desktop/widgets/update_progress.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/launch_url.h"
#include "common/msg_box.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/native_model.h"
#include "models/platform_model.h"

namespace update_progress {
namespace {

using namespace std::chrono_literals;

// Paces both the polling of a download and the checks after a cancel, so ten checks wait about 3
// seconds in all.
constexpr auto kQueryPeriod = 300ms;
constexpr int kCancelChecks = 10;
constexpr int kMaxFailures = 3;
constexpr int kBarHeight = 20;
constexpr int kCountDownSeconds = 5;
constexpr const char* kErrorType = "custom-nocancel-nook-hasclose";
constexpr const char* kFailedTip = "download-new-version-failed-tip";

using models::core;

void log(const std::string& line) { qDebug().noquote() << QString::fromStdString(line); }

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The event handlers must return a task; those here finish their work at once and return this
// empty one.
QCoro::Task<> noWork() { co_return; }

void dismissAll(engine::Engine& window) { common::windowDialogManager(window).dismissAll(); }

// Runs the download's Cancel: the bar stops polling, the core cancels, and the dialog closes once the core has
// forgotten the downloader (or after ten checks).
QCoro::Task<> cancelDownload(engine::Engine& window, UpdateInfo info, std::function<void()> close) {
  auto alive = engine::guard(window);
  (*info.onCanceled)();
  // Read at the time of the cancel, not when the dialog opens, because the bar fills the shared
  // string only when the download event arrives.
  const std::string id = *info.downloadId;
  const std::string cancelKey = "cancel-downloader";
  const std::string dataKey = "download-data-" + id;
  co_await alive(core(window).mainSetCommon(cancelKey, id));
  for (int check = 0; check < kCancelChecks; ++check) {
    co_await alive(engine::delay(kQueryPeriod));
    const std::string answer = co_await alive(core(window).mainGetCommon(dataKey));
    // Any other answer, progress data included, means the downloader may still be there and uses
    // up one check.
    if (answer == kDownloaderNotFound) break;
  }
  close();
}

void showProgressDialog(engine::Engine& window, const UpdateInfo& info) {
  engine::Engine* w = &window;
  // Created outside the builder, so each build and each copy of the cancel action sees the same
  // flag. It is not set back: a second press on Cancel does nothing.
  auto cancelling = std::make_shared<bool>(false);
  auto shown = common::windowDialogManager(window).show<bool>([w, info, cancelling](const common::DialogScope<bool>& scope) {
    // Decides both the title and the buttons: during the preparation the dialog has no Cancel.
    const bool extracting = isExtracting(*w).get();
    auto cancel = [w, info, cancelling, scope] {
      if (*cancelling) return;
      *cancelling = true;
      engine::spawn(cancelDownload(*w, info, [scope] { scope.close(); }));
    };
    const std::string title =
        extracting ? scope.translate("Preparing for installation ...")
                   : scope.translate("Downloading {" + common::appName(*w) + "}");
    return common::customAlertDialog(scope.ui(), {
        .title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(QString::fromStdString(title)); },
        .content =
            [&](engine::ViewBuilder& ui) {
              // The bar's copy of info points to the same id and cancel hook as the copy held by
              // the Cancel action; that is how Cancel reaches the bar's timer.
              ui.make("progress", [&] { return new UpdateProgress(*w, info); });
            },
        .actions = extracting ? common::BuildPart()
                              : common::BuildPart([&](engine::ViewBuilder& ui) {
                                  common::dialogButton(ui, *w, "Cancel", cancel, {.isOutline = true}, "cancel");
                                }),
        .maxContentWidth = 500,
    });
  });
  (void)shown;
}

// The box whose OK counts down from five and then installs by itself.
void updateMsgBox(engine::Engine& window, const std::string& downloadUrl) {
  const std::string app = common::appName(window);
  models::FFI& ffi = models::globalFFI(window);
  engine::Engine* w = &window;
  common::msgBox(window, ffi.sessionId, "custom-nocancel", "{" + app + "} Update", "{" + app + "}-to-update-tip", "",
                 ffi.dialogManager(),
                 {.onSubmit =
                      [w, downloadUrl] {
                        log("Downloaded, update to new version now");
                        engine::spawn(core(*w).mainSetCommon("update-me", downloadUrl));
                      },
                  .submitTimeout = kCountDownSeconds});
}

// The dialog shows a general tip, not the error itself, which goes to the log in onError. Download
// opens the release page in place of the in-app update.
void showErrorDialog(engine::Engine& window, const std::string& releasePageUrl, bool isExtractDmg) {
  engine::Engine* w = &window;
  auto shown = common::windowDialogManager(window).show<bool>(
      [w, releasePageUrl, isExtractDmg](const common::DialogScope<bool>& scope) {
        auto close = [w] { dismissAll(*w); };
        return common::customAlertDialog(scope.ui(), {
            .content =
                [&](engine::ViewBuilder& ui) {
                  ui.make({}, [&] { return common::msgboxContent(*w, kErrorType, "Error", kFailedTip); });
                },
            .actions =
                [&](engine::ViewBuilder& ui) {
                  common::dialogButton(ui, *w, "Download", [w, releasePageUrl] {
                    common::launchWebLink(*w, releasePageUrl);
                    dismissAll(*w);
                  }, {}, "download");
                  // Retry is offered only for a failed download. It runs the whole flow again from
                  // the release page address, with a fresh UpdateInfo and so a new download id.
                  if (!isExtractDmg) {
                    common::dialogButton(ui, *w, "Retry", [w, releasePageUrl] {
                      dismissAll(*w);
                      handleUpdate(*w, releasePageUrl);
                    }, {}, "retry");
                  }
                  common::dialogButton(ui, *w, "Close", close, {}, "close");
                },
            .maxContentWidth = 500,
            .onCancel = close,
        });
      },
      {.tag = kErrorDialogTag});
  (void)shown;
}

}  // namespace

engine::Observable<bool>& isExtracting(engine::Engine& window) { return window.global<UpdateState>().isExtracting; }

// For example, ".../releases/tag/1.2.3" gives ".../releases/download/1.2.3".
std::string downloadAddress(const std::string& releasePageUrl) { return replaceAll(releasePageUrl, "tag", "download"); }

void handleUpdate(engine::Engine& window, const std::string& releasePageUrl) {
  // Clears what an earlier run may have left; otherwise the new dialog would open with the
  // preparation title and without Cancel.
  isExtracting(window).set(false);
  UpdateInfo info;
  info.releasePageUrl = releasePageUrl;
  info.downloadUrl = downloadAddress(releasePageUrl);
  // The version is what follows the last slash, "1.2.3" in ".../download/1.2.3". Without a slash,
  // npos + 1 wraps to 0 and the whole text is taken.
  const std::string version = info.downloadUrl.substr(info.downloadUrl.rfind('/') + 1);
  const std::string file = core(window).mainGetCommonSync("download-file-" + version);
  // The core answers with either a file name or "error:" and a reason; the 6 cut off below is the
  // length of that prefix. On an error no download starts.
  if (file.rfind("error:", 0) == 0) {
    models::FFI& ffi = models::globalFFI(window);
    common::msgBox(window, ffi.sessionId, kErrorType, "Error", file.substr(6), releasePageUrl, ffi.dialogManager());
    return;
  }
  // The package address is complete only now: ".../download/1.2.3" and "app.dmg" give
  // ".../download/1.2.3/app.dmg".
  info.downloadUrl += "/" + file;
  // Must come before the progress dialog is shown, which would otherwise be dismissed with the
  // others.
  dismissAll(window);
  showProgressDialog(window, info);
}

UpdateProgress::UpdateProgress(engine::Engine& window, UpdateInfo info) : window_(window), info_(std::move(info)) {
  // 8 in from both sides, 12 under the title.
  setContentsMargins(8, 12, 8, 0);
  // The top margin is added so that the painted area keeps the full bar height: 32 less 12 leaves
  // 20.
  setFixedHeight(kBarHeight + 12);
  setMinimumWidth(300);
  extracting_ = isExtracting(window_).listen([this] { followExtracting(); });
  // The download's Cancel may run after the bar has gone.
  *info_.onCanceled = [this, alive = engine::guard(this)] {
    if (alive) cancelQueryTimer();
  };
  // Both handlers go with the bar.
  auto& platform = models::platformFFI(window_);
  platform.registerEventHandler(kDownloadEvent, kDownloadEvent, [this](const nlohmann::json& event) {
    handleDownloadNewVersion(event);
    return noWork();
  }, true);
  // Sent after the download handler is in place, so that the event with the id finds its receiver.
  engine::spawn(core(window_).mainSetCommon("download-new-version", info_.downloadUrl));
  // The target is macOS: the downloaded package is always prepared before the install.
  platform.registerEventHandler(kExtractEvent, kExtractEvent, [this](const nlohmann::json& event) {
    handleExtractUpdateDmg(event);
    return noWork();
  }, true);
}

UpdateProgress::~UpdateProgress() {
  cancelQueryTimer();
  auto& platform = models::platformFFI(window_);
  platform.unregisterEventHandler(kDownloadEvent, kDownloadEvent);
  platform.unregisterEventHandler(kExtractEvent, kExtractEvent);
}

// The share of bytes received, such as 0.25 for 25 of 100. An unknown size gives 0, and a size of
// 0 gives 1 without dividing by it. The result is not limited to 1 here; paintEvent does that.
std::optional<double> UpdateProgress::value() const {
  if (isExtracting(window_).get()) return std::nullopt;
  if (!totalSize_) return 0.0;
  if (*totalSize_ == 0) return 1.0;
  return static_cast<double>(downloadedSize_) / static_cast<double>(*totalSize_);
}

// An event with an id means the download has begun, and polling starts. An id that is not a string
// is kept as its JSON text, so 7 becomes "7". Without an id the event is a failure, described by
// its error field or, lacking that, by the whole event.
void UpdateProgress::handleDownloadNewVersion(const nlohmann::json& event) {
  auto id = event.find("id");
  if (id != event.end()) {
    *info_.downloadId = id->is_string() ? id->get<std::string>() : id->dump();
    queryTimer_ = std::make_unique<engine::PeriodicTimer>(this, kQueryPeriod, [this] { updateDownloadData(); });
    return;
  }
  auto error = event.find("error");
  onError(error != event.end() ? (error->is_string() ? error->get<std::string>() : error->dump()) : event.dump());
}

// One poll, with three outcomes: an error ends the download, a complete download moves on to the
// preparation, and anything else repaints the bar.
void UpdateProgress::updateDownloadData() {
  const std::string answer = core(window_).mainGetCommonSync("download-data-" + *info_.downloadId);
  std::string error;
  if (answer.rfind("error:", 0) == 0) {
    error = answer.substr(6);
  } else {
    try {
      const nlohmann::json data = nlohmann::json::parse(answer);
      // Valid JSON can also be a bare number or a list; throwing here makes such an answer count
      // as a failure like unreadable text.
      if (!data.is_object()) throw std::runtime_error("not a JSON object: " + answer);
      for (const auto& [key, value] : data.items()) {
        // A total size that is not an integer, such as null, is passed over and the earlier one
        // stays. A downloaded size of null or text throws instead and counts as a failure.
        if (key == "total_size" && value.is_number_integer()) totalSize_ = value.get<int64_t>();
        if (key == "downloaded_size") downloadedSize_ = value.get<int64_t>();
        if (key == "error" && !value.is_null()) error = value.is_string() ? value.get<std::string>() : value.dump();
      }
    } catch (const std::exception& failure) {
      // Counted over the bar's whole life, not reset by a good answer. The first three failures
      // are only logged; the fourth exceeds kMaxFailures and becomes an error.
      ++failureCount_;
      log("Failed to get download data " + info_.downloadUrl + ", error " + failure.what());
      if (failureCount_ > kMaxFailures) error = failure.what();
    }
  }
  // Checked before completeness, so a download that reports an error is not prepared even if all
  // its bytes arrived.
  if (!error.empty()) {
    onError(error);
    return;
  }
  if (totalSize_ && downloadedSize_ >= *totalSize_) {
    // Polling stops before the downloader is removed, since a later poll would get "Downloader not
    // found" and report it as an error.
    cancelQueryTimer();
    engine::spawn(core(window_).mainSetCommon("remove-downloader", *info_.downloadId));
    // With a total of 0 the completeness test above holds at once, so the empty file is turned
    // away here, before any preparation.
    if (*totalSize_ == 0) {
      onError("The download file size is 0.");
      return;
    }
    update();
    engine::spawn(core(window_).mainSetCommon("extract-update-dmg", info_.downloadUrl));
    // Setting the flag notifies followExtracting, which starts the sweep; from then on value() has
    // no number.
    isExtracting(window_).set(true);
    return;
  }
  update();
}

void UpdateProgress::handleExtractUpdateDmg(const nlohmann::json& event) {
  // Cleared for success and failure alike, which stops the sweep before a box is shown. A missing,
  // null or empty err means success.
  isExtracting(window_).set(false);
  auto err = event.find("err");
  const std::string error =
      err == event.end() || err->is_null() ? "" : err->is_string() ? err->get<std::string>() : err->dump();
  if (!error.empty()) {
    onError(error, true);
    return;
  }
  updateMsgBox(window_, info_.downloadUrl);
}

void UpdateProgress::cancelQueryTimer() { queryTimer_.reset(); }

// Failures of the download and of the preparation both end here. The timer stops first, so no
// further poll can report the same failure again.
void UpdateProgress::onError(const std::string& error, bool isExtractDmg) {
  cancelQueryTimer();
  log(std::string(isExtractDmg ? "Extract" : "Download") + " new version error: " + error);
  dismissAll(window_);
  showErrorDialog(window_, info_.releasePageUrl, isExtractDmg);
}

void UpdateProgress::followExtracting() {
  if (isExtracting(window_).get()) {
    // A sweep already running is kept, so a repeated notice neither restarts it nor adds a second
    // timer.
    if (!sweepTimer_) {
      sweepTimer_ = std::make_unique<engine::PeriodicTimer>(this, 30ms, [this] {
        // Two steps of a hundred every 30 ms: one pass takes 50 ticks, about 1.5 seconds.
        sweep_ = (sweep_ + 2) % 100;
        update();
      });
    }
  } else {
    sweepTimer_.reset();
  }
  update();
}

void UpdateProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(contentsRect());
  const qreal radius = track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE0, 0xE0, 0xE0));
  p.drawRoundedRect(track, radius, radius);
  QPainterPath clip;
  clip.addRoundedRect(track, radius, radius);
  // Keeps the blue part inside the track's round ends, both for a fill narrower than the rounding
  // and for a sweeping piece that is partly outside.
  p.setClipPath(clip);
  p.setBrush(QColor(0x00, 0x71, 0xFF));
  const std::optional<double> current = value();
  if (!current) {
    const qreal width = track.width() * 0.3;
    // The piece starts just outside the left end and leaves at the right. On a track 200 wide it
    // is 60 wide, and its left edge is at -60 for step 0 and at 70 for step 50.
    const qreal left = track.left() + (track.width() + width) * sweep_ / 100.0 - width;
    p.drawRoundedRect(QRectF(left, track.top(), width, track.height()), radius, radius);
    return;
  }
  // The clamp keeps the fill within the track when more bytes are reported than the total.
  const qreal filled = track.width() * std::clamp(*current, 0.0, 1.0);
  if (filled > 0) p.drawRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), radius, radius);
}

}  // namespace update_progress
