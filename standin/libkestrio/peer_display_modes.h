#pragma once
// What the simulated peer tells of its displays' sizes: the sizes it supports, the original size (0 x 0 for
// a virtual display), a scale, and whether it switches a display to a requested size.
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

struct PeerDisplayModes {
  std::vector<std::pair<int, int>> supported;  // width, height
  int originalWidth = -1;
  int originalHeight = -1;
  // The display's width in logical pixels; 0 tells no scale.
  int scaledWidth = 0;
  // A requested size is applied and told back as the display's new size.
  bool applies = true;
};

// Adds the modes to the displays and resolutions of a "peer_info" event, while some are set.
void describeDisplayModes(nlohmann::json& peerInfo);
// session_change_resolution: an applying peer switches the display and tells the session.
void observeDisplayModes(Op operation, const RecordedCall& call);
// Forgotten (control::reset).
void forgetDisplayModes();

namespace control {
// For the sessions opened from now on.
void setPeerDisplayModes(PeerDisplayModes modes);
}  // namespace control

}  // namespace kestrio::standin
