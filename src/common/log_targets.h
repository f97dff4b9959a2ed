/*
 * Holds the target argument of TOV_LOG calls as shared constants, so source files that log to one
 * target, such as those of the ipc server, use exactly the same text.
 */
#pragma once
// The log targets of the service's modules.

namespace libkestrio {

inline constexpr const char* kIpcTarget = "libkestrio::ipc";
inline constexpr const char* kIpcFsTarget = "libkestrio::ipc::ipc_fs";
inline constexpr const char* kIpcAuthTarget = "libkestrio::ipc::ipc_auth";
inline constexpr const char* kCommonTarget = "libkestrio::common";
inline constexpr const char* kPlatformTarget = "libkestrio::platform::macos";
inline constexpr const char* kRendezvousTarget = "libkestrio::rendezvous_mediator";
inline constexpr const char* kAudioServiceTarget = "libkestrio::server::audio_service";

}  // namespace libkestrio
