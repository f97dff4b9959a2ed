#pragma once
// What the stand-in platform does beyond Qt, and the knobs that make it fail as a real system can.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace appkit {

enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

struct SimulatedMac {
  // Results the next association calls return, in order; 0 once the queue is empty.
  std::deque<int32_t> associationResults;
  std::vector<bool> associationCalls;
  bool mouseAndCursorAssociated = true;
  bool failMonitorInstall = false;
  bool failEventCreation = false;
  bool noScreens = false;
  AuthorizationStatus audioAuthorization = AuthorizationStatus::authorized;

  std::vector<std::string> logLines() const;
  void clearLog();
  void appendLog(std::string line);

 private:
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
};

// The process's simulated system.
SimulatedMac& simulatedMac();

}  // namespace appkit
