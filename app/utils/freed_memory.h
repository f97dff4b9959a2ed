#pragma once
// Giving memory that closed sessions freed back to the system.

namespace engine {
class Engine;
}

namespace utils {

// A second after the last call from this window (once what the closed session dropped has been deleted), asks
// the allocator to return the free memory it keeps.
void releaseFreedMemorySoon(engine::Engine& window);

}  // namespace utils
