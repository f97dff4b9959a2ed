#pragma once
// The block of local pages against a controlling peer's pointer: while the pointer is over a guarded page and
// a peer moved the mouse within the last 120 ms, the page takes no pointer or keyboard input.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {

using RemoteBlock = std::shared_ptr<engine::Observable<bool>>;
using BlockCheck = std::function<QCoro::Task<bool>(engine::Engine&)>;

// The rule of canBeBlocked over the three answers: the session-level answer ("true", "false" or another
// text), the access mode and the "allow-remote-config-modification" option.
bool canBeBlockedBy(const std::string& sessionAnswer, const std::string& accessMode, const std::string& allowRemoteConfig);
// A peer's mouse time m blocks at wall-clock time t when t - m is less than 120 ms.
bool mouseTimeBlocks(int64_t nowMs, double mouseTimeMs);

QCoro::Task<bool> canBeBlocked(engine::Engine& window);
// With a check, the check decides first whether the block may be set at all.
QCoro::Task<> shouldBeBlocked(engine::Engine& window, RemoteBlock block, BlockCheck check);

// The child takes no pointer events and no keyboard focus while the block is true.
QWidget* preventMouseKeyBuilder(RemoteBlock block, QWidget* child);
// The guarded page: the pointer entering evaluates the block, leaving lifts it; with mask a black layer at
// 50 % opacity covers the page while it is blocked.
QWidget* buildRemoteBlock(engine::Engine& window, RemoteBlock block, QWidget* child, bool mask, BlockCheck use);

}  // namespace common
