/*
 * Hands out one terminal session per peer and closes it when its last holder lets go. Both maps
 * are keyed by peer id and change together, with the registry entry following the session's life.
 * A getConnection call needs a matching releaseConnection, while the lookup methods leave the
 * counts alone.
 */
#include "models/terminal_connection_manager.h"

#include <QDebug>

#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/model.h"

namespace models {
namespace {

void log(const std::string& text) {
  qInfo().noquote() << QString::fromStdString("[TerminalConnectionManager] " + text);
}

}  // namespace

TerminalConnectionManager::Maps& TerminalConnectionManager::maps(engine::Engine& window) {
  return window.global<Maps>();
}

std::shared_ptr<FFI> TerminalConnectionManager::getConnection(engine::Engine& window, const std::string& peerId,
                                                              std::optional<std::string> password,
                                                              std::optional<bool> isSharedPassword,
                                                              std::optional<bool> forceRelay,
                                                              std::optional<std::string> connToken) {
  Maps& m = maps(window);
  auto it = m.connections.find(peerId);
  // A closed session is treated like a missing one: a new session takes its place in the map and
  // the count is set to 1.
  if (it == m.connections.end() || it->second->closed) {
    log("Creating new terminal connection for peer " + peerId);
    std::shared_ptr<FFI> session = FFI::create(window);
    StartOptions options;
    options.forceRelay = forceRelay;
    options.isSharedPassword = isSharedPassword;
    options.password = std::move(password);
    options.connToken = std::move(connToken);
    options.isTerminal = true;
    session->start(peerId, std::move(options));
    m.connections[peerId] = session;
    m.refCounts[peerId] = 1;
    window.registry().put<FFI>(session, registryTag(peerId));
    log("New connection created. Total connections: " + std::to_string(m.connections.size()));
    return session;
  }
  // The password, relay and token arguments have no effect here, since the session was already
  // started with those of an earlier call.
  const int count = m.refCounts[peerId] + 1;
  m.refCounts[peerId] = count;
  log("Reusing existing connection for peer " + peerId + ". Reference count: " + std::to_string(count));
  return it->second;
}

// With two tabs open the count is 2: the first release lowers it to 1, the second closes the
// session. A peer that is not stored is ignored.
void TerminalConnectionManager::releaseConnection(engine::Engine& window, const std::string& peerId) {
  Maps& m = maps(window);
  auto counted = m.refCounts.find(peerId);
  const int count = counted == m.refCounts.end() ? 0 : counted->second;
  log("Releasing connection for peer " + peerId + ". Current ref count: " + std::to_string(count));
  if (count > 1) {
    counted->second = count - 1;
    log("Connection still in use. New ref count: " + std::to_string(count - 1));
    return;
  }
  auto it = m.connections.find(peerId);
  if (it == m.connections.end()) return;
  log("Closing connection for peer " + peerId + " (last reference)");
  // This copy keeps the session alive once the map and the registry have dropped it, until close
  // is called.
  std::shared_ptr<FFI> session = it->second;
  m.connections.erase(it);
  m.refCounts.erase(peerId);
  window.registry().remove<FFI>(registryTag(peerId));
  // Closing is not waited for. The entries are gone by now, so a getConnection during the close
  // starts a new session instead of picking up this one.
  engine::spawn(session->close());
}

std::shared_ptr<FFI> TerminalConnectionManager::getExistingConnection(engine::Engine& window, const std::string& peerId) {
  Maps& m = maps(window);
  auto it = m.connections.find(peerId);
  return it == m.connections.end() ? nullptr : it->second;
}

// Can be false while getExistingConnection still returns a session, because a closed one stays
// stored until it is replaced or released.
bool TerminalConnectionManager::hasConnection(engine::Engine& window, const std::string& peerId) {
  std::shared_ptr<FFI> session = getExistingConnection(window, peerId);
  return session && !session->closed;
}

int TerminalConnectionManager::getTerminalCount(engine::Engine& window, const std::string& peerId) {
  Maps& m = maps(window);
  auto it = m.refCounts.find(peerId);
  return it == m.refCounts.end() ? 0 : it->second;
}

}  // namespace models
