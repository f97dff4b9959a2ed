#pragma once
// The hardware-codec check: the program's own executable run with "--check-hwcodec-config"
// as a supervised child, killed when it runs past its bound.
#include <chrono>
#include <string>

namespace libkestrio::server {

inline constexpr const char* kCheckHwcodecArgument = "--check-hwcodec-config";

// How the supervisor polls: every poll_interval, at most `polls` times, then SIGKILL.
struct HwcodecCheckTiming {
  std::chrono::milliseconds poll_interval{1000};
  int polls = 30;
  std::chrono::milliseconds pause_after_kill{30};
};

// Returns at once; starts the check thread at most once per process, and not at all when
// "enable-hwcodec" is "N" or a record has been received.
void start_hwcodec_check();

// The check thread's body: runs this program's executable as the child and supervises it.
void run_hwcodec_check_child();

// Runs `executable` with the single argument "--check-hwcodec-config" and supervises it.
void supervise_hwcodec_check(const std::string& executable, const HwcodecCheckTiming& timing = {});

// "exit status: 3", or "signal: 9 (SIGKILL)" with " (core dumped)" when it dumped core.
std::string exit_status_text(int wait_status);

}  // namespace libkestrio::server
