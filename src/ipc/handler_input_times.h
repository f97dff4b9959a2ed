#pragma once
// The times of the last injected click and mouse move, 0 until recorded.
#include <cstdint>

namespace libkestrio::ipc {

std::int64_t click_time();
std::int64_t mouse_move_time();
void record_click_time(std::int64_t time);
void record_mouse_move_time(std::int64_t time);

}  // namespace libkestrio::ipc
