#pragma once
// The docking of each session's toolbar for the life of the window, so that a toolbar made again for the
// same session shows in place at once.
#include <QUuid>
#include <optional>

#include "desktop/widgets/remote_toolbar/docking.h"

namespace engine {
class Engine;
}

namespace remote_toolbar {

struct ToolbarDockingOptions {
  ToolbarEdge edge = ToolbarEdge::top;
  double fraction = 0.5;
  bool multiEdge = false;  // docking to any edge was on when the entry was written
};

void cacheToolbarDockingOptions(engine::Engine& window, ToolbarEdge edge, bool multiEdge, const QUuid& sessionId,
                                double fraction);
std::optional<ToolbarDockingOptions> cachedToolbarDockingOptions(engine::Engine& window, const QUuid& sessionId);

}  // namespace remote_toolbar
