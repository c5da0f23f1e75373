// The plan of a batch and the worker's report to its parent, as functions.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_plan.h"
#include "command_line.h"
#include "worker_result.h"

namespace {

namespace fs = std::filesystem;
using mxd::Format;

class BatchPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "batch_plan_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    before_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(dir_);
  }
  static void touch(const std::string& name) {
    fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
    std::ofstream(name) << name;
  }
  static std::vector<std::string> outputs(const std::vector<mxd::BatchJob>& jobs) {
    std::vector<std::string> all;
    for (const mxd::BatchJob& job : jobs) all.insert(all.end(), job.outputs.begin(), job.outputs.end());
    return all;
  }
  std::string dir_;
  fs::path before_;
};

TEST_F(BatchPlanTest, FolderInputsAppearUnderTheirOwnNameAsWithCp) {
  touch("archive/2019/b.mxd");
  touch("archive/2019/a.MxD");
  touch("archive/2019/sub/c.mxd");
  touch("archive/2019/readme.txt");
  touch("archive/2019/.mxd");  // no name before the extension
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> outputs;
  } cases[] = {
      {"Folder", "archive/2019", {"out/2019/a.dxf", "out/2019/b.dxf", "out/2019/sub/c.dxf"}},
      {"TrailingSlash", "archive/2019//", {"out/2019/a.dxf", "out/2019/b.dxf", "out/2019/sub/c.dxf"}},
      {"DotIsTheContents", "archive/2019/.", {"out/a.dxf", "out/b.dxf", "out/sub/c.dxf"}},
      {"DotDotIsNamedForWhatItIs", "archive/2019/sub/..", {"out/2019/a.dxf", "out/2019/b.dxf", "out/2019/sub/c.dxf"}},
      {"FileGoesStraightIn", "archive/2019/sub/c.mxd", {"out/c.dxf"}},
      {"MissingFileStillGetsItsJob", "missing.MXD", {"out/missing.dxf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputs(mxd::plan_batch({c.input}, "out", {Format::kDxf})), c.outputs);
  }
  const std::vector<mxd::BatchJob> jobs = mxd::plan_batch({"archive"}, "o/", {Format::kSvg, Format::kJson});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].input, "archive/2019/a.MxD");
  EXPECT_EQ(jobs[0].outputs, (std::vector<std::string>{"o/archive/2019/a.svg", "o/archive/2019/a.json"}));
}

TEST_F(BatchPlanTest, LinkedDrawingsAreConvertedButLinkedFoldersNotEntered) {
  touch("in/a.mxd");
  touch("elsewhere/b.mxd");
  fs::create_symlink("../elsewhere/b.mxd", "in/b.mxd");
  fs::create_symlink("..", "in/up");
  fs::create_symlink("nowhere.mxd", "in/dangling.mxd");
  EXPECT_EQ(outputs(mxd::plan_batch({"in"}, "out", {Format::kDxf})),
            (std::vector<std::string>{"out/in/a.dxf", "out/in/b.dxf"}));
}

TEST_F(BatchPlanTest, CollisionsNameBothInputs) {
  touch("a/x.mxd");
  touch("b/X.MXD");
  touch("c/y.mxd");
  fs::create_hard_link("c/y.mxd", "c/z.mxd");
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    std::string message;
  } cases[] = {
      {"CaseBlind", {"a/x.mxd", "b/X.MXD"}, "'a/x.mxd' and 'b/X.MXD' would both write out/X.dxf (names are compared ignoring case)"},
      {"FoldersMergingIntoOne", {"a", "b/../a"}, "'a/x.mxd' and 'b/../a/x.mxd' would both write out/a/x.dxf (names are compared ignoring case)"},
      {"HardLinkIsTheSameFile", {"c/y.mxd", "c/z.mxd"}, "'c/y.mxd' and 'c/z.mxd' are the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      mxd::plan_batch(c.inputs, "out", {Format::kDxf});
      ADD_FAILURE() << "accepted";
    } catch (const mxd::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(mxd::plan_batch({"a", "b"}, "out", {Format::kDxf}).size(), 2u);  // out/a and out/b
}

TEST_F(BatchPlanTest, AFolderThatCannotBeReadIsAJobThatFails) {
  fs::create_directories("in/closed");
  touch("in/a.mxd");
  fs::permissions("in/closed", fs::perms::none);
  // Root reads any folder: look as nobody, who may enter the test's folder.
  const bool as_root = geteuid() == 0;
  if (as_root) {
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_, open_to_all);
    fs::permissions("in", open_to_all);
    ASSERT_EQ(setegid(65534), 0);
    ASSERT_EQ(seteuid(65534), 0);
  }
  const std::vector<mxd::BatchJob> jobs = mxd::plan_batch({"in"}, "out", {Format::kDxf});
  if (as_root) {
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
  }
  fs::permissions("in/closed", fs::perms::owner_all);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].input, "in/closed");
  EXPECT_EQ(jobs[1].problem, "cannot read folder 'in/closed': Permission denied");
  EXPECT_TRUE(jobs[1].outputs.empty());
}

TEST(DrawingName, EndsInMxdInAnyCase) {
  for (const char* yes : {"a.mxd", "a.MXD", "a.Mxd", "x.y.mxd"}) EXPECT_TRUE(mxd::is_drawing_name(yes)) << yes;
  for (const char* no : {".mxd", "mxd", "a.mxd.bak", "a.dxf", "amxd"}) EXPECT_FALSE(mxd::is_drawing_name(no)) << no;
}

TEST(WorkerResult, ReadsBackWholeAndRefusesAnythingLess) {
  mxd::WorkerResult r;
  r.status = mxd::JobStatus::kNotWritten;
  r.read = true;
  r.broken = true;
  r.num_items = 7;
  r.reason = "a.mxd: not written: it is a folder";
  r.failed_items = {{"wx2", "curve"}, {"wx5wx6", "text"}};
  r.messages = {{"error", std::string("Unsupported\0 figure\n", 21)}, {"output", ""}};
  const std::string bytes = mxd::encode(r);
  const std::optional<mxd::WorkerResult> back = mxd::decode(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->status, r.status);
  EXPECT_TRUE(back->read);
  EXPECT_TRUE(back->broken);
  EXPECT_EQ(back->num_items, 7u);
  EXPECT_EQ(back->reason, r.reason);
  ASSERT_EQ(back->failed_items.size(), 2u);
  EXPECT_EQ(back->failed_items[1].name, "wx5wx6");
  EXPECT_EQ(back->failed_items[1].kind, "text");
  ASSERT_EQ(back->messages.size(), 2u);
  EXPECT_EQ(back->messages[0].text, r.messages[0].text);
  EXPECT_EQ(back->messages[1].channel, "output");

  // What a worker that died half way leaves.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(mxd::decode(bytes.substr(0, n)).has_value()) << n;
  EXPECT_FALSE(mxd::decode(bytes + "x").has_value());
  std::string huge_count = bytes;
  huge_count[32] = '\xff';  // the count of failed items
  EXPECT_FALSE(mxd::decode(huge_count).has_value());
}

}  // namespace
