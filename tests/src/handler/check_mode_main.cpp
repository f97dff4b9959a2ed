// The test program's main: with "--check-hwcodec-config" it is the check child, else the tests.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/paths.h"
#include "server/hwcodec_check.h"
#include "server/hwcodec_check_mode.h"

namespace {

// The tests steer the child through its environment: which application name to use and a
// file to note each start in.
int run_check_child() {
  if (const char* app = std::getenv("NORVANE_TEST_APP_NAME")) {
    tov_common::config::set_app_name(app);
  }
  if (const char* marker = std::getenv("NORVANE_TEST_CHECK_MARKER")) {
    std::ofstream(marker, std::ios::app) << getpid() << "\n";
  }
  return libkestrio::server::run_check_hwcodec_config_mode();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == libkestrio::server::kCheckHwcodecArgument) {
    return run_check_child();
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
