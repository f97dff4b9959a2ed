#pragma once
// The core library, loaded at start when it is there, and its two plain entries; each call does
// nothing when the library is not loaded.
namespace launcher {

inline constexpr const char* kCoreLibraryName = "libkestrio.so";

// Loads the core with its symbols global, so the UI bridge finds them by name; without it the
// program goes on and the bridge's calls fail with their error texts. True when it is loaded.
bool loadCoreLibrary();

void callCoreMain();
void callOpenUntitledFile();

}  // namespace launcher
