/*
 * Chooses fixed text keys from the flags it is given and has translate word them, while stream
 * types and fingerprints go out untranslated; nothing is kept between calls.
 */
#include "common/connection_text.h"

#include <QClipboard>
#include <QGuiApplication>

#include "common/common.h"
#include "common/toast.h"

namespace common {

namespace {
constexpr size_t kFingerprintLine = 40;
}

std::string getConnectionText(engine::Engine& window, bool secure, bool direct, const std::string& streamType) {
  const char* key = secure ? (direct ? "Direct and encrypted connection" : "Relayed and encrypted connection")
                           : (direct ? "Direct and unencrypted connection" : "Relayed and unencrypted connection");
  // The key is translated before the stream type is added, so the lookup sees the plain key.
  std::string text = translate(window, key);
  if (streamType.empty()) return text;
  return text + " (" + (streamType == "Relay" ? std::string("TCP") : streamType) + ")";
}

std::string fingerprintLines(const std::string& fingerprint) {
  if (fingerprint.empty()) return "N/A";
  if (fingerprint.size() <= kFingerprintLine) return fingerprint;
  // With 49 characters the first line gets 39 and the second the 9 from index 40 on. The length
  // check above keeps that index in range.
  return fingerprint.substr(0, kFingerprintLine - 1) + "\n" + fingerprint.substr(kFingerprintLine);
}

void onCopyFingerprint(engine::Engine& window, const std::string& fingerprint) {
  if (fingerprint.empty()) {
    showToast(window, translate(window, "no fingerprints"));
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(fingerprint));
  showToast(window, fingerprint + "\n" + translate(window, "Copied"));
}

}  // namespace common
