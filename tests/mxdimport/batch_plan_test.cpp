// The plan of a batch and the worker's report to its parent, as functions.
#include <fcntl.h>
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

// Checks how a batch is planned and how a worker's result travels as bytes. plan_batch turns
// inputs, an output folder, formats and walk rules into jobs, each with its outputs or with a
// problem; the input lists that feed it are read by read_input_list and batch_inputs. The plan
// tests work inside a temporary folder made the current one, so relative names serve as inputs and
// appear in the expected lines. No drawing is converted, so the files hold only their own names.
// The last test encodes a filled WorkerResult, decodes it and then damages the bytes.
class BatchPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "batch_plan_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The current folder belongs to the whole process, so the old one is kept for TearDown to
    // return to.
    before_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the folder before deleting it; otherwise the next test would start in a folder that
    // is gone.
    fs::current_path(before_);
    fs::remove_all(dir_);
  }
  static void touch(const std::string& name) {
    // A name without a folder has an empty parent, which create_directories does not accept, so
    // "." is used for it.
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
  // b is made before a, yet the jobs are expected sorted by name, whatever order the folder lists
  // them in.
  touch("archive/2019/b.mxd");
  touch("archive/2019/a.MxD");
  touch("archive/2019/sub/c.mxd");
  touch("archive/2019/readme.txt");
  touch("archive/2019/.mxd");  // no name before the extension
  // The last part of a folder INPUT becomes a folder under "out", once the path is resolved:
  // "archive/2019/sub/.." is 2019 and gives out/2019/a.dxf. "archive/2019/." adds no folder and
  // gives out/a.dxf. A file INPUT drops its folders, and one that doesn't exist is planned all the
  // same.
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
  // One job for each drawing, not for each format: three drawings in two formats make three jobs
  // with two outputs each.
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].input, "archive/2019/a.MxD");
  // The outputs follow the order of the formats, the extension is replaced whatever its case, and
  // the slash of "o/" is not doubled.
  EXPECT_EQ(jobs[0].outputs, (std::vector<std::string>{"o/archive/2019/a.svg", "o/archive/2019/a.json"}));
}

// Each job as "input -> outputs" or "input: status: reason".
std::vector<std::string> described(const std::vector<mxd::BatchJob>& jobs) {
  std::vector<std::string> all;
  for (const mxd::BatchJob& job : jobs) {
    // A job with a problem is shown by its problem line alone, without any outputs it may hold.
    // The line comes from the program's own problem_line, so the comparisons check its wording
    // too.
    if (!job.problem.empty()) {
      all.push_back(mxd::problem_line(job));
      continue;
    }
    std::string line = job.input + " ->";
    for (const std::string& out : job.outputs) line += " " + out;
    all.push_back(line);
  }
  return all;
}

// As cp -r copies them: a linked drawing and a hard-linked one are each
// converted under their own name; a linked folder is entered only when
// asked, and a link back up never.
TEST_F(BatchPlanTest, LinksAreFollowedAsAskedAndNoLinkStopsThePlan) {
  touch("in/a.mxd");
  touch("elsewhere/b.mxd");
  touch("elsewhere/deep/c.mxd");
  // A link's target is relative to the folder that holds the link, here in/, not to the current
  // folder.
  fs::create_symlink("../elsewhere/b.mxd", "in/b.mxd");
  fs::create_hard_link("in/a.mxd", "in/hard.mxd");
  fs::create_symlink("../elsewhere", "in/linked");
  fs::create_directory("in/sub");
  // Leads from in/sub back to in, which makes a loop for a walk that began at in.
  fs::create_symlink("..", "in/sub/up");
  fs::create_symlink("nowhere.mxd", "in/dangling.mxd");
  fs::create_symlink("nowhere", "in/dangling-folder");  // not a drawing's name: nothing to say
  // A link to itself: following it fails with ELOOP, whose text appears in the expected reason.
  fs::create_symlink("self.mxd", "in/self.mxd");
  // Without follow_links the linked folders in/linked and in/sub/up give no job and no problem,
  // while links with a drawing's name are resolved even so.
  const std::vector<std::string> plain = {
      "in/a.mxd -> out/in/a.dxf",
      "in/b.mxd -> out/in/b.dxf",
      "in/dangling.mxd: not read: dangling link to 'nowhere.mxd'",
      "in/hard.mxd -> out/in/hard.dxf",
      "in/self.mxd: not read: cannot follow the link: Too many levels of symbolic links",
  };
  EXPECT_EQ(described(mxd::plan_batch({"in"}, "out", {Format::kDxf})), plain);

  mxd::WalkRules follow;
  follow.follow_links = true;
  const std::vector<std::string> followed = {
      "in/a.mxd -> out/in/a.dxf",
      "in/b.mxd -> out/in/b.dxf",
      "in/dangling.mxd: not read: dangling link to 'nowhere.mxd'",
      "in/hard.mxd -> out/in/hard.dxf",
      "in/linked/b.mxd -> out/in/linked/b.dxf",
      "in/linked/deep/c.mxd -> out/in/linked/deep/c.dxf",
      "in/self.mxd: not read: cannot follow the link: Too many levels of symbolic links",
      "in/sub/up: skipped: link loop (it leads back to 'in')",
  };
  EXPECT_EQ(described(mxd::plan_batch({"in"}, "out", {Format::kDxf}, follow)), followed);
  // The same folder by a second link is entered again; only the way down is a loop.
  fs::create_symlink("../../elsewhere", "in/sub/again");
  // Leads from elsewhere/deep back to elsewhere, so there is a loop below each link that reaches
  // elsewhere.
  fs::create_symlink("..", "elsewhere/deep/back");
  // The walk now starts at in/sub, so in/sub/up leads to a folder not yet on the way down and is
  // entered. The loop shows one level later, where in/sub/up/sub is the starting folder again.
  // elsewhere is reached twice, by again and by up/linked, and is converted both times.
  const std::vector<mxd::BatchJob> jobs = mxd::plan_batch({"in/sub"}, "out", {Format::kDxf}, follow);
  EXPECT_EQ(described(jobs), (std::vector<std::string>{
                                 "in/sub/again/b.mxd -> out/sub/again/b.dxf",
                                 "in/sub/again/deep/back: skipped: link loop (it leads back to 'in/sub/again')",
                                 "in/sub/again/deep/c.mxd -> out/sub/again/deep/c.dxf",
                                 "in/sub/up/a.mxd -> out/sub/up/a.dxf",
                                 "in/sub/up/b.mxd -> out/sub/up/b.dxf",
                                 "in/sub/up/dangling.mxd: not read: dangling link to 'nowhere.mxd'",
                                 "in/sub/up/hard.mxd -> out/sub/up/hard.dxf",
                                 "in/sub/up/linked/b.mxd -> out/sub/up/linked/b.dxf",
                                 "in/sub/up/linked/deep/back: skipped: link loop (it leads back to 'in/sub/up/linked')",
                                 "in/sub/up/linked/deep/c.mxd -> out/sub/up/linked/deep/c.dxf",
                                 "in/sub/up/self.mxd: not read: cannot follow the link: Too many levels of symbolic links",
                                 // not a link itself, but the folder the walk started from
                                 "in/sub/up/sub: skipped: folder loop (it leads back to 'in/sub')",
                             }));
  // A loop is only skipped, whereas the dangling link, jobs[5], counts as a failure.
  EXPECT_EQ(jobs[1].problem_status, mxd::JobStatus::kSkipped);
  EXPECT_EQ(jobs[5].problem_status, mxd::JobStatus::kFailed);
}

TEST_F(BatchPlanTest, InputsWhoseOutputsCollideAreEachNotWrittenAndTheRestKept) {
  touch("a/x.mxd");
  touch("b/X.MXD");
  touch("b/other.mxd");
  touch("c/y.mxd");
  fs::create_hard_link("c/y.mxd", "c/z.mxd");
  touch("t/a.mxd");
  // A folder with the name of an output: t/a.mxd needs out/t/a.dxf as a file, while this drawing
  // needs out/t/A.dxf as a folder, the same name but for case.
  touch("t/A.dxf/b.mxd");
  // Must exist for "x/../a/x.mxd" to lead anywhere, since the system looks up x before it goes
  // back up.
  fs::create_directory("x");
  // Neither side of a collision wins: both jobs get a problem that names the other, and the rest,
  // such as c/y.mxd, keep their outputs. Spellings of one path count as one input, so "./a/x.mxd"
  // adds no third party to ThreeWays. In OneNameTwiceIsOneInput the same drawing still has two
  // jobs, because as a file it goes to out/x.dxf and through folder a to out/a/x.dxf.
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<std::string> jobs;
  } cases[] = {
      {"CaseBlind", {"a/x.mxd", "b/X.MXD", "c/y.mxd"},
       {"a/x.mxd: not written: output 'out/x.dxf' collides with the output of 'b/X.MXD'",
        "b/X.MXD: not written: output 'out/X.dxf' collides with the output of 'a/x.mxd'", "c/y.mxd -> out/y.dxf"}},
      {"ThreeWays", {"a/x.mxd", "b/X.MXD", "./a/x.mxd"},
       {"a/x.mxd: not written: output 'out/x.dxf' collides with the output of 'b/X.MXD'",
        "b/X.MXD: not written: output 'out/X.dxf' collides with the output of 'a/x.mxd'"}},
      {"FoldersKeepTheirDrawingsApart", {"a", "b"}, {"a/x.mxd -> out/a/x.dxf", "b/X.MXD -> out/b/X.dxf", "b/other.mxd -> out/b/other.dxf"}},
      {"OneNameTwiceIsOneInput", {"a/x.mxd", "./a/x.mxd", "x/../a/x.mxd", "a", "a/"}, {"a/x.mxd -> out/x.dxf", "a/x.mxd -> out/a/x.dxf"}},
      {"HardLinksAreTwoNames", {"c/y.mxd", "c/z.mxd"}, {"c/y.mxd -> out/y.dxf", "c/z.mxd -> out/z.dxf"}},
      {"FileWhereAFolderIsNeeded", {"t", "c/y.mxd"},
       {"t/A.dxf/b.mxd: not written: folder 'out/t/A.dxf' collides with the output of 't/a.mxd'",
        "t/a.mxd: not written: output 'out/t/a.dxf' collides with the folder of 't/A.dxf/b.mxd'",
        "c/y.mxd -> out/y.dxf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(described(mxd::plan_batch(c.inputs, "out", {Format::kDxf})), c.jobs);
  }
  const std::vector<mxd::BatchJob> jobs = mxd::plan_batch({"a/x.mxd", "b/X.MXD"}, "out", {Format::kDxf, Format::kSvg});
  // Not kFailed, the status of inputs that can't be read: here the drawing itself may be fine and
  // only its output is refused.
  EXPECT_EQ(jobs[0].problem_status, mxd::JobStatus::kNotWritten);
  // The SVG outputs collide as well, but a job holds one problem, so only the first format is
  // named.
  EXPECT_EQ(jobs[0].problem, "output 'out/x.dxf' collides with the output of 'b/X.MXD'");  // the first that collides
}

// Which drawings of one tree each set of rules converts, in the order the
// rules are given.
TEST_F(BatchPlanTest, ExcludesAndIncludesFirstMatchDecides) {
  for (const char* name : {"in/a.mxd", "in/b_old.mxd", "in/B.MXD", "in/old/c.mxd", "in/old/keep.mxd",
                           "in/2019/old/d.mxd", "in/2019/e.mxd", "in/2019/x/y/f.mxd", "in/.hidden.mxd"})
    touch(name);
  struct Case {
    const char* name;
    std::vector<mxd::FilterRule> rules;
    std::vector<std::string> converted;
  };
  // The flag of a rule tells an include (true) from an exclude (false).
  const auto exclude = [](const char* p) { return mxd::FilterRule{false, p}; };
  const auto include = [](const char* p) { return mxd::FilterRule{true, p}; };
  // The names are in byte order, in which "." comes before digits, digits before capitals and
  // capitals before small letters.
  const std::vector<std::string> every = {"in/.hidden.mxd", "in/2019/e.mxd",   "in/2019/old/d.mxd", "in/2019/x/y/f.mxd",
                                          "in/B.MXD",       "in/a.mxd",        "in/b_old.mxd",      "in/old/c.mxd",
                                          "in/old/keep.mxd"};
  const Case cases[] = {
      {"NoRules", {}, every},
      {"NameAtAnyDepth", {exclude("*old*")},
       {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd",
        "in/old/c.mxd", "in/old/keep.mxd"}},
      {"CaseMatters", {exclude("*.mxd")}, {"in/B.MXD"}},
      {"StarCrossesNoFolder", {exclude("*/*.mxd")},
       {"in/.hidden.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd"}},
      {"SlashMeansTheWholePath", {exclude("old/*.mxd")},
       {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd"}},
      {"LeadingSlashIsTheTop", {exclude("/*.mxd")},
       {"in/2019/e.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/old/c.mxd", "in/old/keep.mxd"}},
      {"DoubleStarIsAnyFolders", {exclude("2019/**/*.mxd")}, {"in/.hidden.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd", "in/old/c.mxd", "in/old/keep.mxd"}},
      {"DoubleStarIsNoFolderToo", {exclude("**/old/*.mxd")},
       {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd"}},
      {"FolderPatternPrunes", {exclude("old/")}, {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd"}},
      {"FolderPatternWithAPath", {exclude("2019/old/")},
       {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd", "in/old/c.mxd", "in/old/keep.mxd"}},
      {"FilePatternsDoNotPrune", {exclude("old")}, every},
      {"FolderPatternsLeaveFiles", {exclude("*.mxd/")}, every},
      {"IncludeBeforeExclude", {include("keep.mxd"), exclude("old/*")},
       {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd", "in/old/keep.mxd"}},
      {"ExcludeBeforeIncludeWins", {exclude("old/*"), include("keep.mxd")},
       {"in/.hidden.mxd", "in/2019/e.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd"}},
      // Folders are entered, so that an include and then "everything else"
      // keeps only what was named, at any depth.
      {"OnlyWhatIsIncluded", {include("[a-e].mxd"), exclude("*")},
       {"in/2019/e.mxd", "in/2019/old/d.mxd", "in/a.mxd", "in/old/c.mxd"}},
      {"IncludedFolderBeforeAnExcludedOne", {include("2019/old/"), exclude("old/"), exclude("e.mxd")},
       {"in/.hidden.mxd", "in/2019/old/d.mxd", "in/2019/x/y/f.mxd", "in/B.MXD", "in/a.mxd", "in/b_old.mxd"}},
      {"QuestionMarkAndClasses", {exclude("?.[mM][xX][dD]")}, {"in/.hidden.mxd", "in/b_old.mxd", "in/old/keep.mxd"}},
      {"EscapedStar", {exclude("\\*.mxd")}, every},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mxd::WalkRules rules;
    rules.filters = c.rules;
    std::vector<std::string> converted;
    // A drawing that is filtered out leaves no job at all, not even one with a problem, so the
    // inputs of the jobs tell everything.
    for (const mxd::BatchJob& job : mxd::plan_batch({"in"}, "out", {Format::kDxf}, rules)) converted.push_back(job.input);
    EXPECT_EQ(converted, c.converted);
  }
  // A file named as an INPUT is never filtered; what a folder INPUT holds is
  // matched below it, not by the INPUT's own name.
  mxd::WalkRules rules;
  // in/a.mxd is planned although *.mxd matches it, because it was named itself. d.mxd was only
  // found inside in/2019/old and falls to the same pattern.
  rules.filters = {exclude("*.mxd"), exclude("2019/")};
  EXPECT_EQ(described(mxd::plan_batch({"in/a.mxd", "in/2019/old"}, "out", {Format::kDxf}, rules)),
            (std::vector<std::string>{"in/a.mxd -> out/a.dxf"}));
  // Both patterns fit the INPUT's own path, but its drawing is matched as plain "d.mxd", which
  // neither of them fits.
  rules.filters = {exclude("in/*"), exclude("old/")};
  EXPECT_EQ(described(mxd::plan_batch({"in/2019/old"}, "out", {Format::kDxf}, rules)),
            (std::vector<std::string>{"in/2019/old/d.mxd -> out/old/d.dxf"}));
}

// What a filter leaves out is not looked at, so it says nothing about it.
TEST_F(BatchPlanTest, ExcludedLinksAndFoldersAreNotLookedAt) {
  touch("in/a.mxd");
  fs::create_symlink("nowhere.mxd", "in/dangling.mxd");
  // The link leads to in itself, so entering it would report a loop.
  fs::create_symlink(".", "in/loop");
  mxd::WalkRules rules;
  // Without this the linked folder would be passed over anyway, and its filter would prove
  // nothing.
  rules.follow_links = true;
  rules.filters = {{false, "dangling.mxd"}, {false, "loop/"}};
  EXPECT_EQ(described(mxd::plan_batch({"in"}, "out", {Format::kDxf}, rules)),
            (std::vector<std::string>{"in/a.mxd -> out/in/a.dxf"}));
}

// Names with any byte but '/' and NUL are names: the plan keeps them as they are.
TEST_F(BatchPlanTest, OddNamesAreKeptByteForByte) {
  // Among these are a newline, an escape sequence and bytes that aren't valid UTF-8, so a plan
  // that took names for text would change or lose some of them.
  const std::vector<std::string> names = {"in/sp ace.mxd", "in/new\nline.mxd", "in/tab\tand\x1b[31m.mxd",
                                          "in/latin\xe9.mxd", "in/bad\xff\xfe.mxd"};
  for (const std::string& name : names) touch(name);
  mxd::WalkRules rules;
  // "?" has to match one byte, be it a newline or the lone \xe9, so both of these names are left
  // out.
  rules.filters = {{false, "new?line.mxd"}, {false, "latin?.mxd"}};
  std::vector<std::string> inputs;
  for (const mxd::BatchJob& job : mxd::plan_batch({"in"}, "out", {Format::kDxf}, rules)) inputs.push_back(job.input);
  EXPECT_EQ(inputs, (std::vector<std::string>{"in/bad\xff\xfe.mxd", "in/sp ace.mxd", "in/tab\tand\x1b[31m.mxd"}));
}

// A folder that cannot be opened, or one that can be listed but not
// entered, on the way: what would have been an input says why it is not,
// and the rest of the plan stands.
TEST_F(BatchPlanTest, FoldersThatCannotBeReadAreJobsThatFail) {
  fs::create_directories("in/closed");
  touch("in/a.mxd");
  touch("in/listed/x.mxd");
  touch("in/listed/notes.txt");
  fs::create_directories("in/listed/sub");
  fs::permissions("in/closed", fs::perms::none);
  // Read permission without execute: the names in the folder can be listed, but nothing in it can
  // be looked at or opened.
  fs::permissions("in/listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root reads any folder: look as nobody, who may enter the test's folder.
  const bool as_root = geteuid() == 0;
  if (as_root) {
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    // mkdtemp makes the folder for its owner alone, so without this the other user could not even
    // reach "in".
    fs::permissions(dir_, open_to_all);
    fs::permissions("in", open_to_all);
    // The group goes first, since the right to change it is lost with root's user id. Only the
    // effective ids change, so the process can become root again.
    ASSERT_EQ(setegid(65534), 0);
    ASSERT_EQ(seteuid(65534), 0);
  }
  const std::vector<mxd::BatchJob> jobs = mxd::plan_batch({"in"}, "out", {Format::kDxf});
  if (as_root) {
    // In the opposite order to the way down: the user first, which brings back the right to set
    // the group.
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
  }
  // Done before the results are compared, so that TearDown can delete these folders even when a
  // check fails.
  fs::permissions("in/closed", fs::perms::owner_all);
  fs::permissions("in/listed", fs::perms::owner_all);
  // notes.txt gets no job although it can't be looked at either: its name is not a drawing's. sub
  // is reported because what it holds can't be found out.
  EXPECT_EQ(described(jobs), (std::vector<std::string>{
                                 "in/a.mxd -> out/in/a.dxf",
                                 "in/closed: not read: cannot open the folder: Permission denied",
                                 "in/listed/sub: not read: Permission denied",
                                 "in/listed/x.mxd: not read: Permission denied",
                             }));
  // Stops the test here if the count is wrong, since jobs[1] would otherwise reach past the end.
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[1].problem_status, mxd::JobStatus::kFailed);
  EXPECT_TRUE(jobs[1].outputs.empty());
}

// The names of a list as --files-from reads them, or the refusal.
std::vector<std::string> listed(const std::string& bytes, bool nul_separated) {
  const std::string name = "list";
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before it is opened for reading.
  std::ofstream(name, std::ios::binary) << bytes;
  const int fd = open(name.c_str(), O_RDONLY);
  std::vector<std::string> names;
  try {
    names = mxd::read_input_list(fd, name, nul_separated);
  } catch (const mxd::UsageError& e) {
    // A refusal becomes the only entry of the result, so one comparison serves for the names and
    // for the error's text.
    names = {std::string("refused: ") + e.what()};
  }
  close(fd);
  return names;
}

TEST_F(BatchPlanTest, InputListsAreTakenAsFindAndXargsWriteThem) {
  // Linux allows a path 4096 bytes with its closing NUL, which leaves 4095 for the name.
  const std::string longest(4095, 'x');
  const struct {
    const char* name;
    // The texts with NULs inside are built with a length, because a plain literal would end at the
    // first NUL. The first is 12 bytes of name, two NULs, 5 bytes of name and a last NUL, 20 in
    // all; the empty name between the two NULs is dropped.
    std::string bytes;
    bool nul_separated;
    std::vector<std::string> names;
  } cases[] = {
      {"Lines", "a.mxd\nin/b c.mxd\n\n\nd\te.mxd\n", false, {"a.mxd", "in/b c.mxd", "d\te.mxd"}},
      {"LastLineWithoutItsEnd", "a.mxd\nb.mxd", false, {"a.mxd", "b.mxd"}},
      {"CarriageReturnsArePartOfTheName", "a.mxd\r\n", false, {"a.mxd\r"}},
      {"NulSeparated", std::string("new\nline.mxd\0\0b.mxd\0", 20), true, {"new\nline.mxd", "b.mxd"}},
      {"NoNames", "\n\n", false, {}},
      {"Nothing", "", true, {}},
      {"AsLongAsAPathMayBe", longest + "\n", false, {longest}},
      {"LongerThanAPath", "a.mxd\n" + longest + "y\n", false,
       {"refused: --files-from list: line 2 is longer than a path can be (4095 bytes)"}},
      {"LongerThanAPathWithoutAnEnd", std::string(1 << 20, 'x'), true,
       {"refused: --files-from list: name 1 is longer than a path can be (4095 bytes)"}},
      {"NulInALineList", std::string("a.mxd\nb\0c.mxd\n", 14), false,
       {"refused: --files-from list: line 2 holds a NUL byte (-0 reads a list of names that end with one)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.bytes, c.nul_separated), c.names);
  }
  // Names across the reads of the list, which go by 64 KiB.
  std::string many;
  std::vector<std::string> names;
  // 20000 names make 348,890 bytes, more than five reads of 64 KiB, so names can be cut by the end
  // of a read and have to be put together again.
  for (int i = 0; i < 20000; ++i) {
    names.push_back("archive/" + std::to_string(i) + ".mxd");
    many += names.back() + '\0';
  }
  EXPECT_EQ(listed(many, true), names);
}

TEST_F(BatchPlanTest, ListedInputsComeAfterThoseOfTheCommandLine) {
  std::ofstream("list") << "b.mxd\nc\n";
  mxd::Options options;
  options.inputs = {"a.mxd"};
  options.files_from = "list";
  // "c" is kept although it isn't a drawing's name: the list is taken as it stands, without a look
  // at the names.
  EXPECT_EQ(mxd::batch_inputs(options), (std::vector<std::string>{"a.mxd", "b.mxd", "c"}));
  fs::create_directory("folder");
  // The two fail at different points: "missing" can't be opened, whereas Linux opens a folder for
  // reading and refuses only the read itself.
  for (const char* list : {"missing", "folder"}) {
    SCOPED_TRACE(list);
    options.files_from = list;
    try {
      mxd::batch_inputs(options);
      ADD_FAILURE() << "accepted";
    } catch (const mxd::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "--files-from " + std::string(list) + ": " +
                                           (list[0] == 'm' ? "No such file or directory" : "Is a directory"));
    }
  }
}

TEST(DrawingName, EndsInMxdInAnyCase) {
  for (const char* yes : {"a.mxd", "a.MXD", "a.Mxd", "x.y.mxd"}) EXPECT_TRUE(mxd::is_drawing_name(yes)) << yes;
  // ".mxd" has nothing before its extension and "amxd" has no dot, so the last four letters alone
  // don't decide.
  for (const char* no : {".mxd", "mxd", "a.mxd.bak", "a.dxf", "amxd"}) EXPECT_FALSE(mxd::is_drawing_name(no)) << no;
}

TEST(WorkerResult, ReadsBackWholeAndRefusesAnythingLess) {
  // The fields get values unlike their defaults, even where no real result would combine them, so
  // that one lost on the way shows up below.
  mxd::WorkerResult r;
  r.status = mxd::JobStatus::kNotWritten;
  r.read = true;
  r.broken = true;
  r.num_items = 7;
  r.reason = "a.mxd: not written: it is a folder";
  mxd::DrawingFigures figures;
  figures.counts.num_curves = 5;
  figures.counts.num_by_curve_type = {1, 2, 0, 1};
  figures.counts.num_texts = 1;
  figures.counts.num_compounds = 1;
  // The first layer has an empty key and the second a name with a byte that isn't UTF-8, so both
  // forms of a key make the trip.
  figures.layers = {{mxd::LayerKey{}, 2, false, false}, {mxd::LayerKey{true, 3, "W\xc4NDE"}, 5, false, false}};
  figures.extent = mxd::PlaneExtent{-1.5, 0, 120, 80.25};
  r.figures = figures;
  r.failed_items = {{"wx2", "curve", "unsupported figure"}, {"wx5wx6", "text", "text without characters"}};
  // The length 21 takes in 11 characters, a NUL, 8 more characters and the literal's own closing
  // NUL. The text comes back whole only if it is sent with its length and not ended by a NUL.
  r.messages = {{"error", std::string("Unsupported\0 figure\n", 21), "wx2"}, {"output", ""}};
  r.broken_class = "cut short";
  r.broken_what = "cut short: 12 of at least 40 bytes";
  mxd::Sheet a3;
  a3.paper = "A3";
  a3.orientation = mxd::Orientation::kLandscape;
  a3.scale = 0.5;
  a3.width_mm = 420;
  a3.height_mm = 297;
  // The first place is empty on purpose: a missing sheet must keep its position and not move the
  // A3 sheet to the front.
  r.sheets = {std::nullopt, a3};
  mxd::LayerContours layer;
  layer.key.present = true;
  layer.key.number = 3;
  layer.key.name = mxd::SharedText("OUTLINE");
  layer.closed.push_back({9485.6, 381.2, {10, 0}, false, 1, 8, {}});
  mxd::OpenReport open;
  open.start = {1, 2};
  open.end = {3, 4};
  open.length = 5;
  // Only the end has a gap; at_start keeps its defaults and must come back as not found.
  open.at_end = {0.25, {3.25, 4}, true};
  open.num_pieces = 2;
  layer.open.push_back(open);
  layer.meetings.push_back({{7, 8}, 3});
  // More crossings are counted than listed, since the list stays empty: the count must travel by
  // itself and not be taken from the list's size.
  layer.num_crossings = 1001;
  r.contours.emplace();
  r.contours->join_tolerance = 0.2;
  r.contours->crossings_complete = false;
  r.contours->layers.push_back(layer);
  const std::string bytes = mxd::encode(r);
  const std::optional<mxd::WorkerResult> back = mxd::decode(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->status, r.status);
  EXPECT_TRUE(back->read);
  EXPECT_TRUE(back->broken);
  EXPECT_EQ(back->num_items, 7u);
  EXPECT_EQ(back->reason, r.reason);
  ASSERT_TRUE(back->figures.has_value());
  EXPECT_EQ(back->figures->counts.num_curves, 5u);
  EXPECT_EQ(back->figures->counts.num_by_curve_type, figures.counts.num_by_curve_type);
  EXPECT_EQ(back->figures->counts.num_compounds, 1u);
  ASSERT_EQ(back->figures->layers.size(), 2u);
  EXPECT_FALSE(back->figures->layers[0].key.present);
  EXPECT_TRUE(back->figures->layers[1].key == figures.layers[1].key);
  EXPECT_EQ(back->figures->layers[1].num_items, 5u);
  ASSERT_TRUE(back->figures->extent.has_value());
  EXPECT_EQ(back->figures->extent->min_x, -1.5);
  EXPECT_EQ(back->figures->extent->max_y, 80.25);
  ASSERT_EQ(back->failed_items.size(), 2u);
  EXPECT_EQ(back->failed_items[0].reason, "unsupported figure");
  EXPECT_EQ(back->failed_items[1].name, "wx5wx6");
  EXPECT_EQ(back->failed_items[1].kind, "text");
  EXPECT_EQ(back->failed_items[1].reason, "text without characters");
  ASSERT_EQ(back->messages.size(), 2u);
  EXPECT_EQ(back->messages[0].text, r.messages[0].text);
  EXPECT_EQ(back->messages[0].item, "wx2");
  EXPECT_EQ(back->messages[1].channel, "output");
  EXPECT_EQ(back->messages[1].item, "");
  EXPECT_EQ(back->broken_class, r.broken_class);
  EXPECT_EQ(back->broken_what, r.broken_what);
  ASSERT_EQ(back->sheets.size(), 2u);
  EXPECT_FALSE(back->sheets[0].has_value());
  ASSERT_TRUE(back->sheets[1].has_value());
  EXPECT_EQ(back->sheets[1]->paper, "A3");
  EXPECT_EQ(back->sheets[1]->orientation, mxd::Orientation::kLandscape);
  EXPECT_EQ(back->sheets[1]->scale, 0.5);
  ASSERT_TRUE(back->contours.has_value());
  // 0.2 has no exact binary form, yet plain equality holds, because the number must arrive with
  // the same bits.
  EXPECT_EQ(back->contours->join_tolerance, 0.2);
  EXPECT_FALSE(back->contours->crossings_complete);
  ASSERT_EQ(back->contours->layers.size(), 1u);
  const mxd::LayerContours& l = back->contours->layers[0];
  EXPECT_TRUE(l.key == layer.key);
  ASSERT_EQ(l.closed.size(), 1u);
  EXPECT_EQ(l.closed[0].area, 9485.6);
  EXPECT_FALSE(l.closed[0].anticlockwise);
  EXPECT_EQ(l.closed[0].depth, 1u);
  EXPECT_EQ(l.closed[0].num_pieces, 8u);
  ASSERT_EQ(l.open.size(), 1u);
  EXPECT_EQ(l.open[0].end.y, 4);
  EXPECT_FALSE(l.open[0].at_start.found);
  EXPECT_TRUE(l.open[0].at_end.found);
  EXPECT_EQ(l.open[0].at_end.size, 0.25);
  EXPECT_EQ(l.open[0].num_pieces, 2u);
  ASSERT_EQ(l.meetings.size(), 1u);
  EXPECT_EQ(l.meetings[0].num_pieces, 3u);
  EXPECT_TRUE(l.crossings.empty());
  EXPECT_EQ(l.num_crossings, 1001u);
  // Neither is sent when there is none.
  const std::optional<mxd::WorkerResult> plain = mxd::decode(mxd::encode(mxd::WorkerResult{}));
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->sheets.empty());
  EXPECT_FALSE(plain->contours.has_value());

  // What a worker that died half way leaves.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(mxd::decode(bytes.substr(0, n)).has_value()) << n;
  // One byte too many is refused too: decoding has to end exactly where the bytes do.
  EXPECT_FALSE(mxd::decode(bytes + "x").has_value());
  // Counts that the bytes after them cannot hold: of the layers, then of the failed items.
  // Status, read, broken, items, the figures' flag and seven counts; the
  // layers (four fields and the name's bytes each) and the extent's flag
  // and four numbers.
  constexpr std::size_t layers_count_at = 12 * 8;
  // 96 + 8 for the count + 32 for the layer without a name + 37 for the one with 5 bytes of name +
  // 8 + 32 for the extent gives 213. A change to the encoding before this point means working out
  // both offsets again.
  constexpr std::size_t failed_count_at = layers_count_at + 8 + (4 * 8) + (4 * 8 + 5) + 8 + 4 * 8;
  for (std::size_t at : {layers_count_at, failed_count_at}) {
    SCOPED_TRACE(at);
    std::string huge_count = bytes;
    // Both lists hold two entries, so a 2 in the lowest byte, which comes first, shows that the
    // offset really points at a count.
    ASSERT_EQ(huge_count[at], '\x02');
    // Sets the highest of the count's 8 bytes, which turns 2 into about 9 x 10^18, still positive
    // as a signed number. The decoder has to compare it with the bytes that are left before it
    // makes room for so many entries.
    huge_count[at + 7] = '\x7f';
    EXPECT_FALSE(mxd::decode(huge_count).has_value());
  }
}

}  // namespace
