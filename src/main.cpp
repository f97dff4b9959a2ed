// The background service: serves the shared configuration to verified local peers.
#include <cstdio>

#include "platform/macos/service_main.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "service: unknown argument '%s'\n", argv[1]);
    return 2;
  }
  libkestrio::platform::service_main(NORVANE_CUSTOM_CLIENT_KEY);
  return 0;
}
