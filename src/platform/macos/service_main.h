#pragma once
// The service program's start-up.
#include <string_view>

namespace libkestrio::platform {

// Applies the custom-client file (verified with the given key), sets up the log under
// "service" and serves "_service" on this thread until the endpoint cannot be set up. Answers
// the exit status: 1 when a folder of the configuration could be neither trusted nor moved
// aside.
int service_main(std::string_view custom_client_key);

// Logs the user name, runs the "_service" server and logs its failure.
void run_ipc_service();

}  // namespace libkestrio::platform
