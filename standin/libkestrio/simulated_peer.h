#pragma once
// A simulated peer behind every session the UI opens: it answers the session's start with the events a
// connected peer sends and then streams moving pictures of its displays, one held frame per display at most.
// Like a core, it draws the next tick's picture into other memory while the UI holds the last one, and draws
// into a released frame's memory again.
#include <cstdint>
#include <optional>
#include <utility>
#include <string>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

struct PeerSettings {
  int displays = 1;  // side by side, each width x height
  // Who the peer tells it is in its peer info.
  std::string username = "peer";
  std::string hostname = "simulated-peer";
  std::string platform = "Mac OS";
  std::string version = "1.4.6";
  int framesPerSecond = 30;
  int width = 1920;
  int height = 1080;
  // The core draws into the textures the UI registers and posts texture notices instead of frames.
  bool textureRender = false;
  std::string home;  // the peer's home directory; empty: $HOME
};

// Frames of every simulated session since the peer was last switched on or off.
struct PeerFrameCounts {
  uint64_t generated = 0;  // ticks of a shown display
  uint64_t delivered = 0;  // frames handed over with a notice
  uint64_t skipped = 0;    // ticks while the display's last frame was still held
};

// Called with every async and stream call once it is recorded.
void observeSimulatedPeer(Op operation, const RecordedCall& call);
// The name of the thread on which the peer draws its pictures.
inline constexpr const char* kSimulatedPeerThreadName = "simulated-peer";
// Off, its sessions and frame counts forgotten (control::reset).
void stopSimulatedPeer();
// Whether the sessions render into textures (main_get_use_texture_render): the peer's setting while on.
bool simulatedTextureRender();
// The settings while the peer is on.
std::optional<PeerSettings> simulatedPeerSettings();
// A new texture key for every call (get_next_texture_key).
int32_t nextTextureKey();

// The UI released a held frame: a refresh that waited for that display is answered now.
void simulatedFrameReleased();

namespace control {

// On with these settings for the sessions opened from now on; sessions already open keep their displays, sizes
// and frame rate.
void simulatePeer(PeerSettings settings = {});
PeerFrameCounts simulatedFrameCounts();
// The last characters the session's key events carried (at most kTypedTextLimit), as its picture shows them.
std::string simulatedTypedText(const std::string& sessionId);
// Where the session's pointer is on the peer (its marker, in display 0's coordinates); none before a move.
std::optional<std::pair<int, int>> simulatedPointer(const std::string& sessionId);

}  // namespace control
}  // namespace kestrio::standin
