#pragma once
// The texts of a session's connection kind and fingerprint, and the copying of a fingerprint.
#include <string>

namespace engine {
class Engine;
}

namespace common {

// "Direct and encrypted connection" and its three siblings, translated; a "Relay" stream shows as "TCP" in
// brackets after it, an empty stream type shows nothing.
std::string getConnectionText(engine::Engine& window, bool secure, bool direct, const std::string& streamType);

// The fingerprint as a tab's tooltip shows it: "N/A" when empty; a longer one than 40 characters breaks
// after its 39th, the 40th giving way to the line break.
std::string fingerprintLines(const std::string& fingerprint);

// A fingerprint goes to the clipboard with a toast of it and "Copied"; an empty one only toasts
// "no fingerprints".
void onCopyFingerprint(engine::Engine& window, const std::string& fingerprint);

}  // namespace common
