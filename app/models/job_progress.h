#pragma once
// One job of a file-transfer session's job list, and the texts the list shows for it.
#include <cstdint>
#include <string>

#include "models/job_state.h"

namespace engine {
class Engine;
}

namespace models {

enum class JobType { transfer, deleteFile, deleteDir };

struct JobProgress {
  JobType type = JobType::transfer;
  JobState state = JobState::none;
  bool hasReport = false;  // the core reported on it, or the user answered for it
  int64_t id = 0;
  int64_t fileNum = 0;  // the file worked on now or last, from 0
  double speed = 0.0;   // bytes per second
  int64_t finishedSize = 0;
  int64_t totalSize = 0;
  int64_t fileCount = 0;
  bool isRemote = false;  // the source lies on the remote side
  std::string jobName;    // the full path of the entry the job was made for
  std::string err;        // "cancel" and "skipped" have meanings

  // "37%", rounded to the nearest percent; "0%" without a total.
  std::string percentText() const;
  // "Cancel", "Skipped" or the state's text, translated.
  std::string display(engine::Engine& window) const;
  // The job list's status line; a done job's finished size becomes its total.
  std::string getStatus(engine::Engine& window);
  bool operator==(const JobProgress&) const = default;
};

}  // namespace models
