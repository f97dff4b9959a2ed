/*
 * Keeps each time in its own atomic, so threads can record and read without a lock; the two values
 * do not form one consistent snapshot.
 */
#include "ipc/handler_input_times.h"

#include <atomic>

namespace libkestrio::ipc {
namespace {

std::atomic<std::int64_t> last_click{0};
std::atomic<std::int64_t> last_mouse_move{0};

}  // namespace

std::int64_t click_time() { return last_click.load(); }
std::int64_t mouse_move_time() { return last_mouse_move.load(); }
void record_click_time(std::int64_t time) { last_click.store(time); }
void record_mouse_move_time(std::int64_t time) { last_mouse_move.store(time); }

}  // namespace libkestrio::ipc
