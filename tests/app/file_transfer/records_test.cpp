// The file-transfer records: the strict listing parse, the sort groups, the job status texts and both path styles.
#include "models/file_records.h"
#include "models/job_progress.h"
#include "models/job_state.h"
#include "utils/path_util.h"
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using models::EntryPtr;
using models::JobProgress;
using models::JobState;
using models::JobType;
using models::SortBy;
namespace PathUtil = utils::PathUtil;

// Builds an entry without touching the disk. In these tests kind 4 stands for a file, 0 for a
// directory and 3 for a drive.
EntryPtr make(const std::string& name, int64_t kind = 4, int64_t size = 0, int64_t modified = 0) {
  auto e = std::make_shared<models::Entry>();
  e->name = name;
  e->entryType = kind;
  e->size = size;
  e->modifiedTime = modified;
  return e;
}

std::vector<std::string> names(const std::vector<EntryPtr>& list) {
  std::vector<std::string> out;
  for (const EntryPtr& e : list) out.push_back(e->name);
  return out;
}

// Folders stay ahead of files in both directions of the name and size orders, so descending
// reverses each group and not the whole list: A, Z, a.txt, b.txt becomes Z, A, b.txt, a.txt.
// Sorting by time mixes the groups.
TEST(FileRecords, SortOrdersKeepFoldersAndDrivesAheadExceptByTime) {
  const std::vector<EntryPtr> mixed = {make("b.txt", 4, 10, 300), make("A", 0, 0, 100), make("a.txt", 4, 99, 200),
                                       make("Z", 1, 0, 400)};
  const std::vector<EntryPtr> types = {make("x.TXT"), make("Makefile"), make("y.pdf"), make("docs", 2)};
  const std::vector<EntryPtr> drives = {make("D:", 3), make("C:", 3)};
  struct Case {
    const char* what;
    const std::vector<EntryPtr>& list;
    SortBy sort;
    bool ascending;
    std::vector<std::string> expected;
  };
  // By size, ascending puts a.txt with 99 before b.txt with 10, and the folders go by name. By
  // time, ascending runs 400, 300, 200, 100. By type, the keys are makefile, pdf and txt: the case
  // of an extension is ignored, as a raw "TXT" would sort before "makefile".
  const Case cases[] = {
      {"name up", mixed, SortBy::name, true, {"A", "Z", "a.txt", "b.txt"}},
      {"name down", mixed, SortBy::name, false, {"Z", "A", "b.txt", "a.txt"}},
      {"size up: largest file first", mixed, SortBy::size, true, {"A", "Z", "a.txt", "b.txt"}},
      {"size down", mixed, SortBy::size, false, {"Z", "A", "b.txt", "a.txt"}},
      {"modified: one group, newest first", mixed, SortBy::modified, true, {"Z", "b.txt", "a.txt", "A"}},
      {"modified down", mixed, SortBy::modified, false, {"A", "a.txt", "b.txt", "Z"}},
      {"type: extension, Makefile is makefile", types, SortBy::type, true, {"docs", "Makefile", "y.pdf", "x.TXT"}},
      {"drives by name", drives, SortBy::name, true, {"C:", "D:"}},
      {"drives by size", drives, SortBy::size, true, {"C:", "D:"}},
      {"drives by type", drives, SortBy::type, false, {"D:", "C:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entries are shared pointers, so sorting in place would show up as a changed order of
    // names in the caller's list.
    const std::vector<std::string> before = names(c.list);
    EXPECT_EQ(names(models::sortList(c.list, c.sort, c.ascending)), c.expected);
    EXPECT_EQ(names(c.list), before) << "the input list stays";
  }
  EXPECT_EQ(models::sortByText(SortBy::modified), "Modified");
}

TEST(FileRecords, AListingParsesOnlyWithEveryKeyOfItsType) {
  // The doubled braces around the entry make "entries" a list holding one object.
  const nlohmann::json good = {{"id", 0}, {"path", "/p"},
                               {"entries", {{{"entry_type", 0}, {"modified_time", 5}, {"name", "d"}, {"size", 0}}}}};
  models::FileDirectory parsed = models::FileDirectory::fromJson(good);
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_TRUE(parsed.entries[0]->isDirectory());
  // The listing carries a name for each entry but no full path. Formatting joins the two, here
  // "/p" and "d" with a forward slash, because the argument says the style is not Windows.
  parsed.format(false);
  EXPECT_EQ(parsed.entries[0]->path, "/p/d");

  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
  };
  // Each row breaks a single key, so it fails for the reason it names. The fractional time matters
  // because the JSON library converts 1.5 to the integer 1 without complaint; the parse has to
  // check the type itself.
  const Case cases[] = {
      {"no size on one entry", [](nlohmann::json& j) { j["entries"][0].erase("size"); }},
      {"a text size", [](nlohmann::json& j) { j["entries"][0]["size"] = "3"; }},
      {"a fractional time", [](nlohmann::json& j) { j["entries"][0]["modified_time"] = 1.5; }},
      {"a numeric name", [](nlohmann::json& j) { j["entries"][0]["name"] = 7; }},
      {"no id", [](nlohmann::json& j) { j.erase("id"); }},
      {"a path that is not a text", [](nlohmann::json& j) { j["path"] = nullptr; }},
      {"entries that are not a list", [](nlohmann::json& j) { j["entries"] = "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row keeps one row's damage out of the next.
    nlohmann::json spoilt = good;
    c.spoil(spoilt);
    EXPECT_ANY_THROW(models::FileDirectory::fromJson(spoilt));
  }
}

TEST(FileRecords, PathsInBothStyles) {
  EXPECT_EQ(PathUtil::join("/home/a", "x", false), "/home/a/x");
  EXPECT_EQ(PathUtil::join("C:\\in", "x", true), "C:\\in\\x");
  EXPECT_EQ(PathUtil::join("/home/a", "/etc/passwd", false), "/etc/passwd") << "an absolute name replaces the base";
  // A root is its own parent in both styles, so walking upwards ends there instead of reaching an
  // empty path.
  EXPECT_EQ(PathUtil::dirname("/", false), "/");
  EXPECT_EQ(PathUtil::dirname("C:\\", true), "C:\\");
  EXPECT_EQ(PathUtil::dirname("/a/b", false), "/a");
  // The parent of a folder directly on a drive keeps its backslash: "C:\", not "C:".
  EXPECT_EQ(PathUtil::dirname("C:\\a", true), "C:\\");
  EXPECT_EQ(PathUtil::dirname("C:/a/b", true), "C:\\a") << "a slash reads as a separator on Windows";
  EXPECT_EQ(PathUtil::split("/a/b", false), (std::vector<std::string>{"/", "a", "b"}));
  EXPECT_EQ(PathUtil::split("C:\\a", true), (std::vector<std::string>{"C:\\", "a"}));
  // The part below the first folder is moved under the other side's folder with that side's
  // separator: "x/y" below "/home/a" becomes "x\y" below "D:\in".
  EXPECT_EQ(PathUtil::getOtherSidePath("/home/a", "/home/a/x/y", false, "D:\\in", true), "D:\\in\\x\\y");
  EXPECT_EQ(PathUtil::getOtherSidePath("C:\\data", "C:\\data\\sub\\leaf", true, "/tmp/in", false), "/tmp/in/sub/leaf");

  struct Case {
    std::string name;
    bool windows, unix;
  };
  // A colon is refused for Windows alone, a slash in both styles, a backslash for Windows alone.
  // The last name needs its length of 3 spelled out, since a string built from a plain literal
  // would stop at the zero byte and test just "a".
  for (const Case& c : {Case{"", false, false}, Case{"a:b", false, true}, Case{"a/b", false, false},
                        Case{"a\\b", false, true}, Case{"ok.txt", true, true}, Case{std::string("a\0b", 3), true, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathUtil::validName(c.name, true), c.windows);
    EXPECT_EQ(PathUtil::validName(c.name, false), c.unix);
  }
}

TEST(FileRecords, SelectionLeavesDrivesOutButSelectsThemAll) {
  models::SelectedItems selection(true);
  EntryPtr drive = make("C:", 3), file = make("f");
  selection.add(drive);
  EXPECT_EQ(selection.items.size(), 0u);
  selection.add(file);
  selection.add(file);
  EXPECT_EQ(selection.items.size(), 1u) << "the same object once";
  EXPECT_TRUE(selection.valid());
  // Selecting all replaces the earlier choice: the count is 2, not 3, as the file is gone. Drives
  // get in this way, and their presence makes the selection invalid.
  selection.selectAll({drive, make("D:", 3)});
  EXPECT_EQ(selection.items.size(), 2u);
  EXPECT_FALSE(selection.valid());
}

using FileRecordTexts = FileTransferTest;

// Needs the window for the texts but no session, so openSession is not called.
TEST_F(FileRecordTexts, StatusLinesOfTheJobList) {
  struct Case {
    JobProgress job;
    std::string status;
  };
  // With a report, fileNum counts from zero: 2 reads as "3/10" and 3 as "4/10". The paused job has
  // no report, so its 2 is shown as it is. A done job shows the full count whatever its fileNum.
  // Sizes go by 1024, so 524288 bytes are 512.00 KB.
  const Case cases[] = {
      {{.type = JobType::transfer, .state = JobState::inProgress, .hasReport = true, .fileNum = 2,
        .finishedSize = 524288, .totalSize = 1048576, .fileCount = 10},
       "3/10 files, 512.00 KB / 1.00 MB"},
      {{.type = JobType::transfer, .state = JobState::done, .hasReport = true, .fileNum = 2, .finishedSize = 524288,
        .totalSize = 1048576, .fileCount = 10},
       "Finished, 10/10 files, 1.00 MB"},
      {{.type = JobType::deleteDir, .state = JobState::error, .hasReport = true, .fileNum = 3, .fileCount = 10},
       "Error 4/10 files"},
      {{.type = JobType::transfer, .state = JobState::done, .fileCount = 1, .err = "skipped"}, "Skipped, 1/1 files"},
      {{.type = JobType::deleteFile, .state = JobState::error, .err = "cancel"}, "Cancel"},
      {{.type = JobType::transfer, .state = JobState::paused, .fileNum = 2, .fileCount = 5}, "2/5 files"},
  };
  for (const Case& c : cases) {
    // Works on a copy because asking for the status also changes a done job: its finishedSize goes
    // from 524288 up to the total of 1048576.
    JobProgress job = c.job;
    EXPECT_EQ(job.getStatus(window()), c.status);
    if (job.state == JobState::done) EXPECT_EQ(job.finishedSize, job.totalSize) << "a done job is whole";
  }
  struct Percent {
    int64_t finished, total;
    const char* text;
  };
  // A total of zero gives "0%" instead of a division by zero, and 2 of 3 is 66.67, which rounds up
  // to 67.
  for (const Percent& p : {Percent{0, 0, "0%"}, Percent{5, 0, "0%"}, Percent{37, 100, "37%"}, Percent{2, 3, "67%"},
                           Percent{100, 100, "100%"}}) {
    EXPECT_EQ((JobProgress{.finishedSize = p.finished, .totalSize = p.total}).percentText(), p.text);
  }
}

}  // namespace
}  // namespace file_transfer_test
