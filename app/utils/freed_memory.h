#pragma once
// Giving memory that closed sessions and finished account pulls freed back to the system.

namespace engine {
class Engine;
}

namespace utils {

// A second after the last call from this window (once what the closed session or the pull dropped has been
// deleted), asks the allocator to return the free memory it keeps.
void releaseFreedMemorySoon(engine::Engine& window);

}  // namespace utils
