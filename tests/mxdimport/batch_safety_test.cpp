// mxdimport -d as a hostile neighbour and an unlucky user would meet it:
// links planted in a shared OUTDIR, a report or an output that names an
// input, a batch killed outright, a standard output that takes nothing.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "json_value.h"
#include "mxdbuild/mxd_drawing.h"

namespace {

using mxdtest::Launch;
using mxdtest::lines_of;
using mxdtest::Outcome;
using mxdtest::read_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using mxdtest::good_drawing;

class BatchSafetyTest : public mxdtest::BatchFixture {
 protected:
  std::string put(const std::string& name, const MxdBytes& bytes = good_drawing()) {
    return BatchFixture::put(name, bytes);
  }

  // Processes still running whose command line names this test's folder.
  std::vector<pid_t> processes_here() const {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string cmdline = read_file(entry.path().string() + "/cmdline");
      std::string state = read_file(entry.path().string() + "/stat");
      const bool zombie = state.find(") Z ") != std::string::npos;
      if (!zombie && cmdline.find(dir_) != std::string::npos && std::stoi(name) != getpid())
        found.push_back(std::stoi(name));
    }
    return found;
  }
};

// The batch runs as a normal user; the links are planted by someone else
// (root, when the tests run as root) in a shared OUTDIR, sticky or not,
// before the run or while the worker waits with its outputs chosen. The
// file the link names, the user's own, stays byte for byte.
TEST_F(BatchSafetyTest, LinksPlantedInsideOutdirAreNeverWrittenThrough) {
  std::string why;
  const std::optional<uid_t> user = mxdtest::normal_user(why);
  if (!user) GTEST_SKIP() << why;
  const std::string program = program_for_everyone();
  const std::string plugin = path(".programs/") + fs::path(MISBEHAVING_PLUGIN).filename().string();
  fs::copy_file(MISBEHAVING_PLUGIN, plugin);
  const bool as_root = geteuid() == 0;

  enum class Plant { kOutputLink, kFolderLink };
  enum class When { kBefore, kDuring };
  struct Case {
    const char* name;
    mode_t outdir_mode;
    Plant plant;
    When when;
  };
  const Case cases[] = {
      {"StickyOutputLinkBefore", 01777, Plant::kOutputLink, When::kBefore},
      {"StickyOutputLinkDuring", 01777, Plant::kOutputLink, When::kDuring},
      {"StickyFolderLinkBefore", 01777, Plant::kFolderLink, When::kBefore},
      {"StickyFolderSwappedDuring", 01777, Plant::kFolderLink, When::kDuring},
      {"SharedOutputLinkBefore", 0777, Plant::kOutputLink, When::kBefore},
      {"SharedOutputLinkDuring", 0777, Plant::kOutputLink, When::kDuring},
      {"SharedFolderLinkBefore", 0777, Plant::kFolderLink, When::kBefore},
      {"SharedFolderSwappedDuring", 0777, Plant::kFolderLink, When::kDuring},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string here = c.name;
    fs::create_directories(path(here + "/in/sub"));
    fs::permissions(path(here), fs::perms::all);
    fs::permissions(path(here + "/in/sub"), fs::perms::all);  // for the plug-in's marker
    put(here + "/in/sub/a_wait.mxd");
    write_text(here + "/precious", "precious\n");
    fs::create_directories(path(here + "/elsewhere"));
    fs::create_directories(path(here + "/out/sub"));
    chmod(path(here + "/out").c_str(), c.outdir_mode);
    chmod(path(here + "/out/sub").c_str(), c.outdir_mode);
    if (as_root) {
      for (const char* mine : {"/precious", "/elsewhere", "/in"})
        ASSERT_EQ(lchown(path(here + mine).c_str(), *user, *user), 0);
    }
    const std::string output = path(here + "/out/sub/a_wait.dxf");
    const auto plant = [&] {
      if (c.plant == Plant::kOutputLink) {
        fs::create_symlink("../../precious", output);
      } else {
        fs::rename(path(here + "/out/sub"), path(here + "/out/sub.moved"));
        fs::create_symlink("../elsewhere", path(here + "/out/sub"));
      }
    };
    if (c.when == When::kBefore) {
      plant();
      write_text(here + "/in/sub/a_wait.mxd.go", "");
    }

    Launch launch;
    launch.program = program;
    launch.user = as_root ? user : std::nullopt;
    launch.args = {"-d", path(here + "/out"), "--plugin", plugin, "--quiet", path(here + "/in/sub")};
    launch.stdout_path = path(here + "/stdout");
    launch.stderr_path = path(here + "/stderr");
    const pid_t batch = mxdtest::start(launch);
    if (c.when == When::kDuring) {
      ASSERT_TRUE(started(path(here + "/in/sub/a_wait.mxd")));
      plant();
      write_text(here + "/in/sub/a_wait.mxd.go", "");
    }
    const Outcome r = mxdtest::finish(batch, launch);

    EXPECT_EQ(read_file(path(here + "/precious")), "precious\n");
    EXPECT_TRUE(fs::is_empty(path(here + "/elsewhere")));
    if (c.plant == Plant::kOutputLink && (c.outdir_mode & S_ISVTX) != 0 && as_root) {
      // Someone else's entry in a sticky folder is theirs to replace.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("a_wait.dxf: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Operation not permitted"), std::string::npos) << r.err;
      EXPECT_TRUE(fs::is_symlink(output));
    } else if (c.plant == Plant::kOutputLink) {
      // The link is replaced by the output itself.
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
      EXPECT_NE(read_file(output).find("ENTITIES"), std::string::npos);
    } else if (c.when == When::kBefore) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(lines_of(r.out)[0], path(here + "/in/sub/a_wait.mxd") + ": not written");
      EXPECT_NE(r.err.find("not written: '" + path(here + "/out/sub") + "' is a symbolic link"), std::string::npos)
          << r.err;
    } else {
      // The worker holds the folder it chose: the output lands there, in
      // the folder that was moved, not where the link points.
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::is_regular_file(path(here + "/out/sub.moved/a_wait.dxf")));
    }
  }
}

TEST_F(BatchSafetyTest, NoOutputOrReportReplacesAnInputADrawingOrEachOther) {
  put("a.mxd");
  put("b.mxd");
  put("q");
  put("q.dxf");  // an input, and what q's output would be named
  put("out/old.dxf");  // a drawing that only has the name of an output
  put("old.mxd");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"ForgottenReportNameTakesTheFirstInput", {"-d", "out", "--report", "a.mxd", "b.mxd"},
       "--report a.mxd is a WinMAX drawing, which the report would replace"},
      {"ReportIsAnInput", {"-d", "out", "--report", "b.mxd", "b.mxd"}, "--report b.mxd would replace the input 'b.mxd'"},
      {"ReportIsAnOutput", {"-d", "out", "--report", "out/a.dxf", "a.mxd"}, "--report out/a.dxf is also the output out/a.dxf"},
      {"ReportIsAnOutputByAnotherName", {"-d", "out", "--report", "./out/../out/A.DXF", "a.mxd"},
       "--report ./out/../out/A.DXF is also the output out/a.dxf"},
  };
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = read_file("a.mxd"), q = read_file("q.dxf");
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mxdimport: " + c.message + "\nTry 'mxdimport --help'.\n");
    EXPECT_EQ(read_file("a.mxd"), a);
    EXPECT_EQ(read_file("q.dxf"), q);
  }
  // An output that would replace an input or a drawing concerns its input
  // alone, which is not written; the others are.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string line;
    std::string message;
  } alone[] = {
      {"OutputIsAnotherInput", {"-d", ".", "q", "q.dxf", "a.mxd"}, "q: not written",
       "the output ./q.dxf would replace the input 'q.dxf'"},
      {"OutputIsADrawing", {"-d", "out", "old.mxd", "a.mxd"}, "old.mxd: not written",
       "the output out/old.dxf would replace the WinMAX drawing that is there"},
  };
  for (const auto& c : alone) {
    SCOPED_TRACE(c.name);
    const std::string q = read_file("q.dxf"), old = read_file("out/old.dxf");
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.out)[0], c.line);
    EXPECT_NE(r.out.find("a.mxd: ok"), std::string::npos) << r.out;
    const std::string input = c.line.substr(0, c.line.find(':'));
    EXPECT_NE(r.err.find("mxdimport: " + input + ": not written: " + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.out)[1], "  " + c.message);
    EXPECT_EQ(read_file("q.dxf"), q);
    EXPECT_EQ(read_file("out/old.dxf"), old);
  }
  // A report inside an OUTDIR that the batch makes is where it belongs;
  // inside OUTDIR it is the batch's own file, and a link there is replaced.
  const Outcome in_new = run({"-d", "new", "--report", "new/report.json", "--quiet", "a.mxd"});
  EXPECT_EQ(in_new.status, 0) << in_new.err;
  EXPECT_EQ(mxdtest::Json::parse(read_file("new/report.json"))["inputs"].size(), 1u);
  write_text("precious", "precious\n");
  fs::create_symlink("../precious", "new/linked.json");
  const Outcome linked = run({"-d", "new", "--report", "new/linked.json", "--quiet", "a.mxd"});
  fs::current_path(before);
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(read_file(path("precious")), "precious\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("new/linked.json"))));
}

// A link where an output goes is no output of the batch's, however new the
// file it names: --update converts the input and replaces the link.
TEST_F(BatchSafetyTest, UpdateTakesALinkedOutputForAMissingOne) {
  const std::string input = put("a.mxd");
  fs::create_directories(path("out"));
  write_text("newer", "newer\n");
  fs::last_write_time(path("newer"), fs::last_write_time(input) + std::chrono::hours(1));
  fs::create_symlink("../newer", path("out/a.dxf"));
  const Outcome r = run({"-d", path("out"), "--update", "--quiet", input});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out)[0], input + ": ok, 2 items, 1 output");
  EXPECT_EQ(read_file(path("newer")), "newer\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("out/a.dxf"))));
}

TEST_F(BatchSafetyTest, AFileWhereAFolderIsNeededFailsBothInputsAlone) {
  put("t/a.mxd");
  put("t/a.dxf/b.mxd");
  put("t/c.mxd");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const Outcome clash = run({"-d", "out", "--quiet", "t"});
  EXPECT_EQ(clash.status, 1);
  const std::vector<std::string> lines = lines_of(clash.out);
  ASSERT_EQ(lines.size(), 8u) << clash.out;
  EXPECT_EQ(lines[0], "t/a.dxf/b.mxd: not written");
  EXPECT_EQ(lines[1], "  folder 'out/t/a.dxf' collides with the output of 't/a.mxd'");
  EXPECT_EQ(lines[2], "t/a.mxd: not written");
  EXPECT_EQ(lines[3], "  output 'out/t/a.dxf' collides with the folder of 't/a.dxf/b.mxd'");
  EXPECT_EQ(lines[4], "t/c.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(clash.err,
            "mxdimport: t/a.dxf/b.mxd: not written: folder 'out/t/a.dxf' collides with the output of 't/a.mxd'\n"
            "mxdimport: t/a.mxd: not written: output 'out/t/a.dxf' collides with the folder of 't/a.dxf/b.mxd'\n");
  EXPECT_EQ(folder_entries("out/t"), (std::vector<std::string>{"c.dxf"}));

  // A folder already in OUTDIR where an output goes fails that input alone.
  fs::create_directories("out2/a.dxf");
  put("c.mxd");
  const Outcome r = run({"-d", "out2", "--quiet", "t/a.mxd", "c.mxd"});
  fs::current_path(before);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.out)[0], "t/a.mxd: not written");
  EXPECT_EQ(lines_of(r.out)[1], "  cannot replace out2/a.dxf: it is a folder");
  EXPECT_EQ(lines_of(r.out)[2], "c.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(r.err, "mxdimport: t/a.mxd: not written: cannot replace out2/a.dxf: it is a folder\n");
}

// SIGKILL leaves the batch no time to stop anything: its slots and workers
// end with it, and a worker that was reading renames nothing afterwards.
TEST_F(BatchSafetyTest, BatchKilledOutrightTakesItsWorkersWithIt) {
  const std::string input = put("in/a_wait.mxd");
  Launch launch;
  launch.args = {"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "--quiet", input};
  launch.stdout_path = path(".stdout");
  launch.stderr_path = path(".stderr");
  const pid_t batch = mxdtest::start(launch);
  ASSERT_TRUE(started(input));
  ASSERT_EQ(kill(batch, SIGKILL), 0);
  const Outcome r = mxdtest::finish(batch, launch);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  write_text("in/a_wait.mxd.go", "");

  std::vector<pid_t> left = processes_here();
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    left = processes_here();
  }
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the batch are still running";
  std::this_thread::sleep_for(300ms);
  // Neither an output nor a temporary file: only the lock it held.
  EXPECT_EQ(folder_entries(path("out")), (std::vector<std::string>{".mxdimport-manifest.lock"}));
}

// What went to standard output must have got there, as coreutils' tools
// check it.
TEST_F(BatchSafetyTest, AStandardOutputThatTakesNothingFailsTheRun) {
  const std::string input = put("a.mxd");
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool closed;  // else /dev/full
    std::string message;
  };
  const Case cases[] = {
      {"BatchToAFullDisk", {"-d", path("out1"), "--quiet", input}, false, "No space left on device"},
      {"BatchToAClosedOutput", {"-d", path("out2"), "--quiet", input}, true, "Bad file descriptor"},
      {"ModelToAClosedOutput", {"--quiet", input, "-o", "-"}, true, "Bad file descriptor"},
      {"SummaryToAFullDisk", {"--quiet", input}, false, "No space left on device"},
      {"PictureToAFullDisk", {"--quiet", input, "-o", "-", "--format", "svg"}, false, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.args = c.args;
    launch.stdout_closed = c.closed;
    launch.stdout_path = c.closed ? std::string() : "/dev/full";
    launch.collect_stdout = false;
    launch.stderr_path = path(".stderr");
    const Outcome r = run(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mxdimport: cannot write to standard output: " + c.message + "\n");
  }
  // A report that was to go there is refused before any work.
  Launch report;
  report.args = {"-d", path("out3"), "--report", "/dev/stdout", "--quiet", input};
  report.stdout_closed = true;
  report.stderr_path = path(".stderr");
  const Outcome r = run(report);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mxdimport: cannot write /dev/stdout: Bad file descriptor\n");
}

}  // namespace
