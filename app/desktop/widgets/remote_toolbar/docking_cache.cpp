/*
 * Keeps one docking entry per session in a map that the window holds as a global, keyed by the
 * session id's text. A write replaces the session's earlier entry; a read returns a copy, or
 * nothing for a session not yet written.
 */
#include "desktop/widgets/remote_toolbar/docking_cache.h"

#include <map>
#include <string>

#include "engine/engine.h"

namespace remote_toolbar {

namespace {

struct DockingBySession {
  std::map<std::string, ToolbarDockingOptions> entries;
};

std::string cacheKey(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace

void cacheToolbarDockingOptions(engine::Engine& window, ToolbarEdge edge, bool multiEdge, const QUuid& sessionId,
                                double fraction) {
  // The braces follow the field order of ToolbarDockingOptions, which differs from the parameter
  // order.
  window.global<DockingBySession>().entries[cacheKey(sessionId)] = {edge, fraction, multiEdge};
}

std::optional<ToolbarDockingOptions> cachedToolbarDockingOptions(engine::Engine& window, const QUuid& sessionId) {
  auto& entries = window.global<DockingBySession>().entries;
  auto it = entries.find(cacheKey(sessionId));
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

}  // namespace remote_toolbar
