#pragma once
// The core library's two plain entries; each call does nothing when the library is not loaded.
namespace launcher {
void callCoreMain();
void callOpenUntitledFile();
}  // namespace launcher
