#pragma once
// The local keyboard's layout type ("ISO" or "Not ISO"): asked for in a small dialog when a session with a
// peer that needs it starts and nothing is stored. On this platform the resolver answers "" for every peer,
// so the dialog is never offered; tests inject a resolver.
#include <QWidget>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {
class OverlayDialogManager;
}

namespace kb_layout_type_chooser {

inline constexpr const char* kIso = "ISO";
inline constexpr const char* kNotIso = "Not ISO";

// The process-wide mirror of the stored type; empty at first.
engine::Observable<std::string>& KBLayoutType();

using LocalPlatformResolver = std::function<std::string(const std::string& peerPlatform)>;
// The local platform's name when that peer needs the choice, else "".
std::string getLocalPlatformForKBLayoutType(const std::string& peerPlatform);
// Replaces the resolver (tests); an empty one brings back this platform's, which answers "".
void setLocalPlatformResolver(LocalPlatformResolver resolver);

QCoro::Task<> showKBLayoutTypeChooserIfNeeded(std::string peerPlatform, common::OverlayDialogManager* dialogManager);
void showKBLayoutTypeChooser(const std::string& localPlatform, common::OverlayDialogManager& dialogManager);

// Stores the type and reads it back; true when the stored value now equals it.
QCoro::Task<bool> chooseLayoutType(engine::Engine* window, std::string type);

// The two choosers side by side in a box 360 by 200.
QWidget* kbLayoutTypeChooser(engine::Engine& window);

}  // namespace kb_layout_type_chooser
