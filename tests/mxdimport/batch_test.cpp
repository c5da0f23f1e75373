// mxdimport -d: folders of drawings converted by workers, one per input.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

using mxdtest::Json;
using mxdtest::Launch;
using mxdtest::lines_of;
using mxdtest::Outcome;
using mxdtest::read_file;
namespace fs = std::filesystem;

using mxdtest::drawing_with_a_failed_item;
using mxdtest::good_drawing;
using mxdtest::unreadable_drawing;

using BatchTest = mxdtest::BatchFixture;

TEST_F(BatchTest, FoldersAreMirroredAsCpCopiesThemAndEveryInputGetsItsLine) {
  put("archive/2019/a.mxd", good_drawing());
  put("archive/2019/deep/B.MXD", drawing_with_a_failed_item());
  put("archive/2019/bad.mxd", unreadable_drawing());
  write_text("archive/2019/notes.txt", "not a drawing\n");
  put("top.mxd", good_drawing());

  const Outcome r = batch({"-d", "out", "archive/2019/", "top.mxd"});
  EXPECT_EQ(r.status, 1);  // one input not read
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "archive/2019/a.mxd: ok -> out/2019/a.dxf (2 items, 0 failed)");
  EXPECT_EQ(lines[1], "archive/2019/bad.mxd: failed");
  EXPECT_EQ(lines[2], "archive/2019/deep/B.MXD: ok -> out/2019/deep/B.dxf (3 items, 1 failed)");
  EXPECT_EQ(lines[3], "top.mxd: ok -> out/top.dxf (2 items, 0 failed)");
  EXPECT_EQ(lines[4].rfind("4 inputs: 3 ok, 1 failed; 7 items, 1 failed; ", 0), 0u) << lines[4];

  // Each worker's messages as one block under its input's name.
  EXPECT_EQ(r.err,
            "archive/2019/bad.mxd:\n"
            "  This file contains unsupported data and could not be read\n"
            "  mxdimport: archive/2019/bad.mxd: the plug-in could not read the file\n"
            "archive/2019/deep/B.MXD:\n"
            "  Unsupported figure type (HATCHLINE)\n");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);  // no progress line off a terminal

  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(path("out")))
    written.push_back(fs::relative(e.path(), path("out")).string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{".mxdimport-manifest", ".mxdimport-manifest.lock", "2019", "2019/a.dxf",
                                               "2019/deep", "2019/deep/B.dxf", "top.dxf"}));
  const Outcome single = run({"--quiet", path("top.mxd"), "-o", path("single.dxf")});
  EXPECT_EQ(read_file(path("out/top.dxf")), read_file(path("single.dxf")));
}

TEST_F(BatchTest, SeveralFormatsComeFromOneReadAndMatchSingleRuns) {
  put("in/part.mxd", good_drawing());
  const Outcome r = batch({"-d", "out", "--format", "dxf,svg,json", "--quiet", "in/part.mxd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out)[0], "in/part.mxd: ok -> out/part.dxf, out/part.svg, out/part.json (2 items, 0 failed)");
  for (const char* format : {"dxf", "svg", "json"}) {
    SCOPED_TRACE(format);
    batch({"--quiet", "in/part.mxd", "-o", std::string("single.") + format});  // the same input name in the JSON
    EXPECT_EQ(read_file(path(std::string("out/part.") + format)), read_file(path(std::string("single.") + format)));
  }
}

TEST_F(BatchTest, InputsThatWouldWriteOneOutputAreRefusedBeforeAnyWork) {
  put("a/part.mxd", good_drawing());
  put("b/PART.MXD", good_drawing());
  put("c/other.mxd", good_drawing());
  fs::create_symlink("../c/other.mxd", path("a/link.mxd"));
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    std::string message;
  };
  const Case cases[] = {
      {"CaseBlindNames", {"a/part.mxd", "b/PART.MXD"},
       "'a/part.mxd' and 'b/PART.MXD' would both write out/PART.dxf (names are compared ignoring case)"},
      {"SameFileTwice", {"c/other.mxd", "./c/other.mxd"}, "'c/other.mxd' and './c/other.mxd' would both write out/other.dxf (names are compared ignoring case)"},
      {"SameFileByALinkInAFolder", {"a", "c/other.mxd"}, "'a/link.mxd' and 'c/other.mxd' are the same file"},
      {"FoldersOfOneName", {"a", "x/../a"}, "'a/link.mxd' and 'x/../a/link.mxd' would both write out/a/link.dxf (names are compared ignoring case)"},
  };
  fs::create_directory(path("x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-d", "out"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mxdimport: " + c.message + " (see mxdimport --help)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

TEST_F(BatchTest, CrashesAndHangsFailTheirInputAloneAndTheReportSaysSo) {
  put("in/a_good.mxd", good_drawing());
  put("in/b_crash.mxd", good_drawing());
  put("in/c_hang.mxd", good_drawing());
  put("in/d_failed_item.mxd", drawing_with_a_failed_item());
  fs::create_directories(path("out/in"));
  write_text("out/in/b_crash.dxf", "old\n");
  write_text("out/in/c_hang.dxf", "old\n");

  const Outcome r = batch({"-d", "out", "--plugin", MISBEHAVING_PLUGIN, "-j", "4", "--timeout", "5", "--report",
                           "report.json", "--quiet", "in"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "in/a_good.mxd: ok -> out/in/a_good.dxf (2 items, 0 failed)");
  EXPECT_EQ(lines[1], "in/b_crash.mxd: crashed (signal 11)");
  EXPECT_EQ(lines[2], "in/c_hang.mxd: timeout");
  EXPECT_EQ(lines[3], "in/d_failed_item.mxd: ok -> out/in/d_failed_item.dxf (3 items, 1 failed)");
  EXPECT_EQ(lines[4].rfind("4 inputs: 2 ok, 1 crashed, 1 timeout; 5 items, 1 failed; ", 0), 0u) << lines[4];
  // What the workers could not say themselves, the batch says for them.
  EXPECT_EQ(r.err,
            "in/b_crash.mxd:\n"
            "  mxdimport: in/b_crash.mxd: the worker crashed (signal 11, Segmentation fault)\n"
            "in/c_hang.mxd:\n"
            "  mxdimport: in/c_hang.mxd: stopped after 5 s (--timeout)\n");
  EXPECT_EQ(read_file(path("out/in/b_crash.dxf")), "old\n");
  EXPECT_EQ(read_file(path("out/in/c_hang.dxf")), "old\n");
  EXPECT_EQ(folder_entries(path("out/in")),
            (std::vector<std::string>{"a_good.dxf", "b_crash.dxf", "c_hang.dxf", "d_failed_item.dxf"}));

  const Json report = Json::parse(read_file(path("report.json")));
  EXPECT_EQ(report.keys(), (std::vector<std::string>{"inputs", "totals"}));
  const Json& inputs = report["inputs"];
  ASSERT_EQ(inputs.size(), 4u);
  const char* statuses[] = {"ok", "crashed (signal 11)", "timeout", "ok"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inputs[i].keys(), (std::vector<std::string>{"input", "outputs", "left_out", "status", "read", "reason",
                                                          "items", "failed_items", "messages", "seconds"}));
    EXPECT_EQ(inputs[i]["status"].string(), statuses[i]);
  }
  EXPECT_EQ(inputs[0]["input"].string(), "in/a_good.mxd");
  EXPECT_EQ(inputs[0]["outputs"][0].string(), "out/in/a_good.dxf");
  EXPECT_TRUE(inputs[0]["read"].boolean());
  EXPECT_TRUE(inputs[1]["read"].is_null());
  EXPECT_TRUE(inputs[1]["reason"].is_null());
  EXPECT_EQ(inputs[1]["outputs"].size(), 0u);
  EXPECT_GE(inputs[2]["seconds"].number(), 5.0);
  const Json& failed = inputs[3]["failed_items"];
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["name"].string(), "wx2");
  EXPECT_EQ(failed[0]["kind"].string(), "curve");
  EXPECT_EQ(inputs[3]["items"].number(), 3);
  ASSERT_EQ(inputs[3]["messages"].size(), 1u);
  EXPECT_EQ(inputs[3]["messages"][0]["text"].string(), "Unsupported figure type (HATCHLINE)\n");
  const Json& totals = report["totals"];
  EXPECT_EQ(totals["inputs"].number(), 4);
  EXPECT_EQ(totals["ok"].number(), 2);
  EXPECT_EQ(totals["crashed"].number(), 1);
  EXPECT_EQ(totals["timeout"].number(), 1);
  EXPECT_EQ(totals["failed"].number(), 0);
  EXPECT_EQ(totals["items"].number(), 5);
  EXPECT_EQ(totals["failed_items"].number(), 1);
}

// A worker killed while an output waits (here on a FIFO nobody reads) has
// finished another one into its temporary file: the parent removes it, and
// the old output stays.
TEST_F(BatchTest, AKilledWorkersTemporaryFilesAreRemovedByTheBatch) {
  put("in/part.mxd", good_drawing());
  fs::create_directories(path("out"));
  write_text("out/part.dxf", "old\n");
  ASSERT_EQ(mkfifo(path("out/part.svg").c_str(), 0600), 0);
  const Outcome r = batch({"-d", "out", "--format", "dxf,svg", "--timeout", "5", "--quiet", "in/part.mxd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.out)[0], "in/part.mxd: timeout");
  EXPECT_EQ(read_file(path("out/part.dxf")), "old\n");
  EXPECT_EQ(folder_entries(path("out")), (std::vector<std::string>{".mxdimport-manifest.lock", "part.dxf", "part.svg"}));
}

TEST_F(BatchTest, UpdateSkipsInputsWhoseOutputsAreUpToDate) {
  put("in/a.mxd", good_drawing());
  put("in/b.mxd", good_drawing());
  ASSERT_EQ(batch({"-d", "out", "--format", "dxf,svg", "in"}).status, 0);
  // b changes after its outputs were written; c is new.
  put("in/b.mxd", drawing_with_a_failed_item());
  put("in/c.mxd", good_drawing());
  const Outcome r = batch({"-d", "out", "--format", "dxf,svg", "--update", "--quiet", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "in/a.mxd: up to date -> out/in/a.dxf, out/in/a.svg (2 items, 0 failed)");
  EXPECT_EQ(lines[1], "in/b.mxd: ok -> out/in/b.dxf, out/in/b.svg (3 items, 1 failed)");
  EXPECT_EQ(lines[2], "in/c.mxd: ok -> out/in/c.dxf, out/in/c.svg (2 items, 0 failed)");
  EXPECT_EQ(lines[3].rfind("3 inputs: 2 ok, 1 up to date; ", 0), 0u) << lines[3];

  // An output gone is written again, the other stays as it is.
  const std::string dxf = read_file(path("out/in/a.dxf"));
  const auto dxf_time = fs::last_write_time(path("out/in/a.dxf"));
  fs::remove(path("out/in/a.svg"));
  EXPECT_EQ(lines_of(batch({"-d", "out", "--format", "dxf,svg", "--update", "in"}).out)[0],
            "in/a.mxd: ok -> out/in/a.dxf, out/in/a.svg (2 items, 0 failed)");
  EXPECT_TRUE(fs::exists(path("out/in/a.svg")));
  EXPECT_EQ(fs::last_write_time(path("out/in/a.dxf")), dxf_time);
  EXPECT_EQ(read_file(path("out/in/a.dxf")), dxf);
}

TEST_F(BatchTest, WhatFailsEveryInputFailsTheBatchBeforeItStarts) {
  put("in/a.mxd", good_drawing());
  write_text("file", "x\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"OutputFolderIsAFile", {"-d", "file", "in"}, "cannot write into file: Not a directory"},
      {"OutputFolderBelowAFile", {"-d", "file/out", "in"}, "cannot create folder file/out: Not a directory"},
      {"ReportIsAFolder", {"-d", "out", "--report", "in", "in"}, "cannot replace in: Is a directory"},
      {"PluginMissing", {"-d", "out", "--plugin", "./none.so", "in"}, "cannot load plug-in: ./none.so: cannot open shared object file: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mxdimport: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"file", "in"}));
}

TEST_F(BatchTest, StrictExitsWithThreeWhenEverythingWasWrittenButAnItemFailed) {
  put("in/a.mxd", good_drawing());
  put("in/b.mxd", drawing_with_a_failed_item());
  EXPECT_EQ(batch({"-d", "out", "--quiet", "in/a.mxd", "in/b.mxd"}).status, 0);
  EXPECT_EQ(batch({"-d", "out", "--quiet", "--strict", "in/a.mxd", "in/b.mxd"}).status, 3);
  EXPECT_EQ(batch({"-d", "out", "--quiet", "--strict", "in/a.mxd"}).status, 0);
  put("in/bad.mxd", unreadable_drawing());
  EXPECT_EQ(batch({"-d", "out", "--quiet", "--strict", "in/b.mxd", "in/bad.mxd"}).status, 1);
}

TEST_F(BatchTest, OutOfMemoryFailsThatInputAlone) {
#ifdef WMX_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
  put("in/a_hog.mxd", good_drawing());
  put("in/b.mxd", good_drawing());
  const Outcome r =
      batch({"-d", "out", "--plugin", MISBEHAVING_PLUGIN, "--max-memory", "512", "--quiet", "in/a_hog.mxd", "in/b.mxd"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "in/a_hog.mxd: out of memory");
  EXPECT_EQ(lines[1], "in/b.mxd: ok -> out/b.dxf (2 items, 0 failed)");
  EXPECT_EQ(r.err, "in/a_hog.mxd:\n  mxdimport: in/a_hog.mxd: out of memory (the limit is 512 MB; --max-memory)\n");
}

// An interrupt stops the workers and still leaves a whole report, then the
// program ends of the same signal.
TEST_F(BatchTest, InterruptedBatchWritesItsReportAndDiesOfTheSignal) {
  put("in/a.mxd", good_drawing());
  put("in/b_hang.mxd", good_drawing());
  put("in/c.mxd", good_drawing());
  Launch launch;
  launch.args = {"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "-j", "1", "--report", path("report.json"),
                 "--quiet", path("in")};
  launch.stdout_path = path(".stdout");
  launch.stderr_path = path(".stderr");
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  // a is done once its line is out; b then hangs until the signal.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       read_file(path(".stdout")).find("a.mxd: ok") == std::string::npos && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child, SIGTERM);
  const Outcome r = mxdtest::finish(child, launch);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[1], path("in/b_hang.mxd") + ": interrupted");
  EXPECT_EQ(lines[2], path("in/c.mxd") + ": not run");
  const Json report = Json::parse(read_file(path("report.json")));
  EXPECT_EQ(report["inputs"][0]["status"].string(), "ok");
  EXPECT_EQ(report["inputs"][1]["status"].string(), "interrupted");
  EXPECT_EQ(report["inputs"][2]["status"].string(), "not run");
  EXPECT_EQ(report["totals"]["not_run"].number(), 1);
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"in", "out", "report.json"}));
}

// Interrupted while a worker holds a finished temporary file (its second
// output waits on a FIFO nobody reads): the batch removes it.
TEST_F(BatchTest, InterruptedBatchRemovesWhatItsKilledWorkersLeft) {
  put("in/part.mxd", good_drawing());
  fs::create_directories(path("out"));
  write_text("out/part.dxf", "old\n");
  ASSERT_EQ(mkfifo(path("out/part.svg").c_str(), 0600), 0);
  Launch launch;
  launch.args = {"-d", path("out"), "--format", "dxf,svg", "--quiet", path("in/part.mxd")};
  launch.stdout_path = path(".stdout");
  launch.stderr_path = path(".stderr");
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  auto temporary_files = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(path("out"))) n += e.path().filename().string().rfind(".part.dxf.", 0) == 0;
    return n;
  };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       temporary_files() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(temporary_files(), 1u);
  kill(child, SIGINT);
  const Outcome r = mxdtest::finish(child, launch);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(lines_of(r.out)[0], path("in/part.mxd") + ": interrupted");
  EXPECT_EQ(read_file(path("out/part.dxf")), "old\n");
  EXPECT_EQ(folder_entries(path("out")), (std::vector<std::string>{".mxdimport-manifest.lock", "part.dxf", "part.svg"}));
}

// On a terminal a progress line shows and is cleared before other lines.
TEST_F(BatchTest, ProgressLineShowsOnlyOnATerminal) {
  put("in/a.mxd", good_drawing());
  put("in/b.mxd", unreadable_drawing());
  int terminal = -1, follower = -1;
  if (openpty(&terminal, &follower, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string tty = ttyname(follower);
  Launch launch;
  launch.args = {"-d", path("out"), path("in")};
  launch.stderr_path = tty;
  launch.collect_stderr = false;  // the terminal is read here
  std::string seen;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
  });
  const Outcome r = run(launch);
  close(follower);
  reader.join();
  close(terminal);
  EXPECT_EQ(r.status, 1);
  const std::string::size_type last = seen.rfind(" done, ");
  ASSERT_NE(last, std::string::npos) << seen;
  EXPECT_NE(seen.find("\r\x1b[K", last), std::string::npos) << "the last progress line stays: " << seen;
  EXPECT_NE(seen.find("  This file contains unsupported data and could not be read\r\n"), std::string::npos) << seen;
}

}  // namespace
