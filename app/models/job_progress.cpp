/*
 * Builds the texts a job list shows from the fields of one JobProgress. getStatus joins a file
 * count and sizes with the text from display, which falls back to JobStateDisplay when no special
 * err applies. Asking for the status of a done job also stores totalSize in finishedSize, so a
 * later percentText gives "100%" if there is a total.
 */
#include "models/job_progress.h"

#include <algorithm>

#include "common/common.h"
#include "common/formatting.h"

namespace models {

namespace {

// The separator is left out while the text is empty, so callers need not know whether a state text
// came first.
void append(std::string& text, const std::string& separator, const std::string& part) {
  if (!text.empty()) text += separator;
  text += part;
}

}  // namespace

// The namespace prefix is needed: a plain percentText here would find this member, which takes no
// arguments.
std::string JobProgress::percentText() const { return models::percentText(finishedSize, totalSize); }

std::string JobProgress::display(engine::Engine& window) const {
  if (type == JobType::transfer && state == JobState::done) {
    if (err == "cancel") return common::translate(window, "Cancel");
    if (err == "skipped") return common::translate(window, "Skipped");
  }
  if (type == JobType::deleteFile && err == "cancel") return common::translate(window, "Cancel");
  return JobStateDisplay::display(window, state);
}

std::string JobProgress::getStatus(engine::Engine& window) {
  // fileNum counts from 0, so a report on index 2 of 5 files shows "3/5 files"; before a report it
  // shows "0/5 files". The minimum below keeps the count from passing fileCount.
  const int64_t shown = hasReport ? fileNum + 1 : fileNum;
  int64_t count = std::min(shown, fileCount);
  if (state == JobState::done) {
    finishedSize = totalSize;
    count = fileCount;
  }
  const std::string files = std::to_string(count) + "/" + std::to_string(fileCount) + " files";
  const std::string total = totalSize < 1 ? "" : common::readableFileSize(static_cast<double>(totalSize));
  const std::string progress = totalSize < 1 || finishedSize < 1
                                   ? ""
                                   : common::readableFileSize(static_cast<double>(finishedSize)) + " / " +
                                         common::readableFileSize(static_cast<double>(totalSize));
  std::string text;
  switch (type) {
    case JobType::deleteFile: return display(window);
    case JobType::deleteDir:
      if (state == JobState::done || state == JobState::error) text = display(window);
      append(text, " ", files);
      if (!total.empty()) append(text, ", ", total);
      return text;
    case JobType::transfer:
      // A paused job has an empty state text, so its line starts with the file count.
      if (state != JobState::inProgress && state != JobState::none) text = display(window);
      append(text, ", ", files);
      if (state != JobState::inProgress && !total.empty()) append(text, ", ", total);
      if (state == JobState::inProgress && !progress.empty()) append(text, ", ", progress);
      return text;
  }
  return text;
}

}  // namespace models
