/*
 * Runs each operation in the same stages: record the call, choose a reply, and let the simulated
 * parts observe it. A script set in CoreState takes precedence over the built-in answers. Async
 * and stream calls send their reply to a port from the core thread, while sync calls return it
 * directly. The stages come in a different order for async and sync calls, which decides whether a
 * default answer can reflect the call itself.
 */
#include "libkestrio/core_calls.h"

#include "libkestrio/account_answers.h"
#include "libkestrio/core_operations.h"
#include "libkestrio/core_state.h"
#include "libkestrio/core_worker.h"
#include "libkestrio/default_answers.h"
#include "libkestrio/overloaded.h"
#include "libkestrio/peer_display_modes.h"
#include "libkestrio/peer_port_forwards.h"
#include "libkestrio/peer_files.h"
#include "libkestrio/peer_stores.h"
#include "libkestrio/peer_terminals.h"
#include "libkestrio/plugin_answers.h"
#include "libkestrio/session_registry.h"
#include "libkestrio/simulated_peer.h"

namespace kestrio::standin {

namespace {

RecordedCall recordCall(Op id, std::optional<int64_t> port, std::vector<nlohmann::json> args) {
  const CoreOperation& operation = coreOperation(id);
  RecordedCall call{operation.name, {}, port};
  // The arguments are paired with names by position; at() throws if there are more arguments than
  // names.
  for (size_t i = 0; i < args.size(); ++i) call.args.push_back({operation.argNames.at(i), std::move(args[i])});
  CoreState::instance().record(call);
  return call;
}

// The first message for a port: the script's, else for async calls the default answer.
std::optional<nlohmann::json> firstMessage(const CoreOperation& operation, const RecordedCall& call) {
  std::optional<Reply> script = CoreState::instance().scriptFor(operation.id);
  if (!script) {
    // Without a script, the port forwards are asked first, then the peer's files. A stream that
    // neither answers gets no first message, whereas an async call falls back to the default
    // answer.
    if (auto reply = portForwardReply(operation.id, call.args)) return reply;
    if (auto reply = peerFilesReply(operation.id, call.args)) return reply;
    if (operation.kind == CallKind::Stream) return std::nullopt;
    return successMessage(defaultAnswer(operation, call.args));
  }
  return std::visit(Overloaded{
                        [&](const Answer& answer) -> std::optional<nlohmann::json> {
                          observeAccountAnswer(operation.id, answer.value);
                          return successMessage(answer.value);
                        },
                        [](const Failure& failure) -> std::optional<nlohmann::json> {
                          return errorMessage(failure.code, failure.message, failure.details);
                        },
                        [](const RawReply& raw) -> std::optional<nlohmann::json> { return raw.message; },
                        [](const auto&) -> std::optional<nlohmann::json> { return std::nullopt; },
                    },
                    *script);
}

// The message is chosen now, on the caller's thread, and only its posting is deferred. The call
// must have a port, which callAsync() and callStream() supply.
void replyLater(Op id, const RecordedCall& call) {
  const CoreOperation& operation = coreOperation(id);
  std::optional<nlohmann::json> message = firstMessage(operation, call);
  if (!message) return;
  // The task owns copies of the message and result name, so it does not depend on this function's
  // locals when it runs.
  runOnCoreThread([port = *call.port, message = std::move(*message), result = std::string(operation.result)] {
    CoreState::instance().post(port, message, result);
  });
}

}  // namespace

void callAsync(Op id, int64_t port, std::vector<nlohmann::json> args) {
  RecordedCall call = recordCall(id, port, std::move(args));
  // Chosen before the observers run, so the answer describes the state before this call, and its
  // posting is queued ahead of any task they may queue.
  replyLater(id, call);
  observeSessionRegistry(id, call);
  observeSimulatedPeer(id, call);
  observeDisplayModes(id, call);
  observePeerStores(id, call);
  observePlugins(id, call);
  observePeerTerminals(id, call);
  // A scripted reply stands alone here: the simulated files do not act on the call as well.
  if (!CoreState::instance().isScripted(id)) observePeerFiles(id, call);
}

void callStream(Op id, int64_t port, std::vector<nlohmann::json> args) {
  RecordedCall call = recordCall(id, port, std::move(args));
  if (!call.args.empty() && call.args[0].value.is_string()) {
    // The port is registered under the first argument's text before the reply is queued. A stream
    // whose first argument is not text is recorded and answered, but not registered here.
    CoreState::instance().addStream(call.args[0].value.get<std::string>(), port);
  }
  replyLater(id, call);
  observeSimulatedPeer(id, call);
  observePeerStores(id, call);
}

WireSyncReturn callSync(Op id, std::vector<nlohmann::json> args) {
  const CoreOperation& operation = coreOperation(id);
  RecordedCall call = recordCall(id, std::nullopt, std::move(args));
  // Unlike in callAsync(), this comes before the answer is chosen, so a default answer can already
  // take account of the call.
  observeSessionRegistry(id, call);
  if (id == Op::session_register_pixelbuffer_texture) observeSimulatedPeer(id, call);
  std::optional<Reply> script = CoreState::instance().scriptFor(operation.id);
  if (!script) return newSyncReply(defaultAnswer(operation, call.args), true, operation.result);
  return std::visit(Overloaded{
                        [&](const Answer& answer) { return newSyncReply(answer.value, true, operation.result); },
                        [](const Failure& failure) { return newSyncReply(failure.message, false, ""); },
                        [](const RawReply& raw) {
                          return CoreState::instance().handOutSyncReply(std::make_unique<MessageTree>(raw.message));
                        },
                        [](const InvalidKindReply& invalid) { return newInvalidSyncReply(invalid.kind); },
                        [&](const Silence&) { return newSyncReply(nullptr, true, operation.result); },
                    },
                    *script);
}

}  // namespace kestrio::standin
