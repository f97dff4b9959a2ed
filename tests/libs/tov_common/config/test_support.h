#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace config_test {

// The shared helpers, under the names the tests linking this library use.
using norvane_test::LogCapture;
using norvane_test::read_file;
using norvane_test::TempHome;

// Runs body in a forked child, so that process-wide state starts fresh; its test failures
// fail the calling test. The child is killed after timeout_seconds.
void run_in_child(const std::function<void()>& body, int timeout_seconds = 30);

// Same, with the child's user and group ids dropped to uid/gid before body runs.
void run_as_user(unsigned uid, unsigned gid, const std::function<void()>& body);

// Runs body in a forked child with its own HOME and the test machine identifier; the child
// ends once the key pair stores have finished writing.
void in_fresh_process(const std::function<void()>& body);

// A fixed machine identifier for the process (36 characters, as macOS reports it).
inline constexpr const char* kTestMachineId = "4C4C4544-0042-3910-8058-B5C04F4A3132";
void use_test_machine_id(const std::string& id = kTestMachineId);

void write_file(const std::filesystem::path& path, const std::string& text);
mode_t file_mode(const std::filesystem::path& path);

}  // namespace config_test
