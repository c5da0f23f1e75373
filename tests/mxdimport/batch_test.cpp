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
#include <functional>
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
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], "archive/2019/a.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(lines[1], "archive/2019/bad.mxd: failed: damaged at byte 0 (0x0): header, mark: not the drawing mark");
  EXPECT_EQ(lines[2], "archive/2019/deep/B.MXD: ok, 3 items (1 failed: 1 unsupported figure), 1 output");
  EXPECT_EQ(lines[3], "top.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(lines[4].rfind("4 inputs: 3 ok, 1 failed; 7 items (1 failed: 1 unsupported figure); ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], lines[1]) << "the failure again after the closing line";

  // Each line with the program and the input first.
  EXPECT_EQ(r.err,
            "mxdimport: archive/2019/bad.mxd: damaged at byte 0 (0x0): header, mark: not the drawing mark "
            "(reader: Invalid file format - mark is wrong; the plug-in: This file contains unsupported data and "
            "could not be read)\n"
            "mxdimport: archive/2019/deep/B.MXD: Unsupported figure type (HATCHLINE)\n");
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
  EXPECT_EQ(lines_of(r.out)[0], "in/part.mxd: ok, 2 items, 3 outputs");
  for (const char* format : {"dxf", "svg", "json"}) {
    SCOPED_TRACE(format);
    batch({"--quiet", "in/part.mxd", "-o", std::string("single.") + format});  // the same input name in the JSON
    EXPECT_EQ(read_file(path(std::string("out/part.") + format)), read_file(path(std::string("single.") + format)));
  }
}

// A shop's archive as it is: names of any bytes, links to drawings and to
// folders, a link whose drawing is gone, a hard-linked copy, two names that
// a case-blind disk takes for one. The batch runs to its end, each input
// with its own status, and fails only for what really failed.
TEST_F(BatchTest, AnArchiveOfOddNamesAndLinksRunsToTheEndWithEachInputsStatus) {
  const std::vector<std::string> odd = {"archive/sp ace.mxd", "archive/new\nline.mxd", "archive/ctl\x01\x7f.mxd",
                                        "archive/bad\xff\xfe.mxd"};
  for (const std::string& name : odd) put(name, good_drawing());
  put("archive/a.mxd", good_drawing());
  put("archive/Part.mxd", good_drawing());
  put("archive/PART.MXD", good_drawing());
  put("other/o.mxd", good_drawing());
  fs::create_hard_link(path("archive/a.mxd"), path("archive/hard.mxd"));
  fs::create_symlink("../other/o.mxd", path("archive/link.mxd"));
  fs::create_symlink("../other", path("archive/linked"));
  fs::create_symlink("gone.mxd", path("archive/dangling.mxd"));

  const Outcome r = batch({"-d", "out", "--quiet", "--report", "report.json", "archive", "other/o.mxd"});
  EXPECT_EQ(r.status, 1);  // the drawing behind the dangling link, and the two that collide
  const std::vector<std::string> lines = lines_of(r.out);
  const std::vector<std::string> expected = {
      "archive/PART.MXD: not written",
      "  output 'out/archive/PART.dxf' collides with the output of 'archive/Part.mxd'",
      "archive/Part.mxd: not written",
      "  output 'out/archive/Part.dxf' collides with the output of 'archive/PART.MXD'",
      "archive/a.mxd: ok, 2 items, 1 output",
      "archive/bad\xff\xfe.mxd: ok, 2 items, 1 output",
      "archive/ctl\\x01\\x7f.mxd: ok, 2 items, 1 output",
      "archive/dangling.mxd: failed: dangling link to 'gone.mxd'",
      "archive/hard.mxd: ok, 2 items, 1 output",
      "archive/link.mxd: ok, 2 items, 1 output",
      "archive/new\\nline.mxd: ok, 2 items, 1 output",
      "archive/sp ace.mxd: ok, 2 items, 1 output",
      "other/o.mxd: ok, 2 items, 1 output",
      // The closing line, then the failures again, a line each.
      "archive/PART.MXD: not written: output 'out/archive/PART.dxf' collides with the output of 'archive/Part.mxd'",
      "archive/Part.mxd: not written: output 'out/archive/Part.dxf' collides with the output of 'archive/PART.MXD'",
      "archive/dangling.mxd: failed: dangling link to 'gone.mxd'",
  };
  ASSERT_EQ(lines.size(), expected.size() + 1) << r.out;
  std::vector<std::string> but_the_closing_line = lines;
  but_the_closing_line.erase(but_the_closing_line.begin() + 13);
  EXPECT_EQ(but_the_closing_line, expected);
  EXPECT_EQ(lines[13].rfind("11 inputs: 8 ok, 1 failed, 2 not written; 16 items; ", 0), 0u) << lines[13];
  EXPECT_EQ(r.err,
            "mxdimport: archive/PART.MXD: not written: output 'out/archive/PART.dxf' collides with the output of "
            "'archive/Part.mxd'\n"
            "mxdimport: archive/Part.mxd: not written: output 'out/archive/Part.dxf' collides with the output of "
            "'archive/PART.MXD'\n"
            "mxdimport: archive/dangling.mxd: not read: dangling link to 'gone.mxd'\n");
  // Each drawing converted under each of its names, the same bytes as one by itself.
  const std::string one = read_file(path("out/archive/a.dxf"));
  ASSERT_NE(one.find("ENTITIES"), std::string::npos);
  for (const char* name : {"hard.dxf", "link.dxf", "sp ace.dxf", "new\nline.dxf", "ctl\x01\x7f.dxf", "bad\xff\xfe.dxf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(path("out/archive/") + name), one);
  }
  EXPECT_FALSE(fs::exists(path("out/archive/linked")));
  EXPECT_FALSE(fs::exists(path("out/archive/Part.dxf")));
  EXPECT_FALSE(fs::exists(path("out/archive/PART.dxf")));

  const Json report = Json::parse(read_file(path("report.json")));
  ASSERT_EQ(report["inputs"].size(), 11u);
  EXPECT_EQ(report["inputs"][0]["status"].string(), "not written");
  EXPECT_EQ(report["inputs"][5]["path"].string(), "archive/dangling.mxd");
  // A name that is not UTF-8 is shown, and kept byte for byte beside it.
  const Json& latin = report["inputs"][3];
  EXPECT_EQ(latin["path"].string(), "archive/bad\u00ff\u00fe.mxd");
  EXPECT_EQ(latin["path_bytes"].string(), "617263686976652f626164fffe2e6d7864");
  EXPECT_EQ(latin["outputs"][0]["path_bytes"].string(), "6f75742f617263686976652f626164fffe2e647866");
  EXPECT_TRUE(report["inputs"][2]["path_bytes"].is_null());
  EXPECT_EQ(report["inputs"][5]["status"].string(), "failed");
  EXPECT_EQ(report["totals"]["ok"].number(), 8);

  // Left out by name, they fail nothing.
  const Outcome again = batch({"-d", "out2", "--quiet", "--exclude", "dangling.mxd", "--exclude", "P*", "archive"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(lines_of(again.out).back().rfind("7 inputs: 7 ok; ", 0), 0u) << again.out;
  EXPECT_EQ(again.err, "");
}

TEST_F(BatchTest, LinkedFoldersAreEnteredWhenAskedAndALoopIsSkippedWithoutFailing) {
  put("in/a.mxd", good_drawing());
  put("other/o.mxd", good_drawing());
  fs::create_symlink("../other", path("in/linked"));
  fs::create_directories(path("in/sub"));
  fs::create_symlink("..", path("in/sub/up"));
  const Outcome r = batch({"-d", "out", "--quiet", "--follow-links", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "in/a.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(lines[1], "in/linked/o.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(lines[2], "in/sub/up: skipped: link loop (it leads back to 'in')");
  EXPECT_EQ(lines[3].rfind("3 inputs: 2 ok, 1 skipped; ", 0), 0u) << lines[3];
  EXPECT_EQ(r.err, "mxdimport: in/sub/up: skipped: link loop (it leads back to 'in')\n");
}

// find -print0 | mxdimport --files-from - -0, or a job array's share of
// a list: each name is an INPUT as if it were on the command line.
TEST_F(BatchTest, ListedInputsArePlacedAsIfNamedOnTheCommandLine) {
  put("archive/2019/a.mxd", good_drawing());
  put("archive/2020/new\nline.mxd", good_drawing());
  put("archive/folder/b.mxd", good_drawing());
  put("top.mxd", good_drawing());
  write_text("lines", "archive/2019/a.mxd\narchive/folder\n");
  std::ofstream(path("names"), std::ios::binary) << std::string("archive/2020/new\nline.mxd\0archive/2019/a.mxd\0", 44);
  write_text("empty", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_path;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"AnEmptyShare", {"--files-from", "empty"}, "", {}},
      {"Lines", {"--files-from", "lines"}, "",
       {"archive/2019/a.mxd: ok, 2 items, 1 output: out/a.dxf",
        "archive/folder/b.mxd: ok, 2 items, 1 output: out/folder/b.dxf"}},
      {"NulSeparatedFromStandardInput", {"--files-from", "-", "-0"}, "names",
       {"archive/2020/new\\nline.mxd: ok, 2 items, 1 output: out/new\\nline.dxf",
        "archive/2019/a.mxd: ok, 2 items, 1 output: out/a.dxf"}},
      {"AfterTheCommandLine", {"top.mxd", "--from0", "--files-from", "names"}, "",
       {"top.mxd: ok, 2 items, 1 output: out/top.dxf",
        "archive/2020/new\\nline.mxd: ok, 2 items, 1 output: out/new\\nline.dxf",
        "archive/2019/a.mxd: ok, 2 items, 1 output: out/a.dxf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("out"));
    Launch launch;
    launch.args = {"-d", "out", "-v"};  // which names the outputs
    for (const std::string& a : c.args) launch.args.push_back(a);
    launch.stdin_path = c.stdin_path.empty() ? "/dev/null" : path(c.stdin_path);
    launch.stdout_path = path(".stdout");
    launch.stderr_path = path(".stderr");
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const Outcome r = run(launch);
    fs::current_path(before);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), c.lines.size() + 1) << r.out;
    EXPECT_EQ(lines.back().rfind(std::to_string(c.lines.size()) + (c.lines.size() == 0 ? " inputs; " : " inputs: "), 0),
              0u)
        << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, c.lines);
  }
  EXPECT_TRUE(fs::is_regular_file(path("out/new\nline.dxf")));

  // A list that is not there stops the batch before any work.
  const Outcome missing = batch({"-d", "out3", "--files-from", "missing"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "mxdimport: --files-from missing: No such file or directory\nTry 'mxdimport --help'.\n");
  EXPECT_FALSE(fs::exists(path("out3")));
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
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0], "in/a_good.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(lines[1], "in/b_crash.mxd: crashed (signal 11)");
  EXPECT_EQ(lines[2], "in/c_hang.mxd: timeout");
  EXPECT_EQ(lines[3], "in/d_failed_item.mxd: ok, 3 items (1 failed: 1 unsupported figure), 1 output");
  EXPECT_EQ(lines[4].rfind("4 inputs: 2 ok, 1 crashed, 1 timeout; 5 items (1 failed: 1 unsupported figure); ", 0), 0u)
      << lines[4];
  EXPECT_EQ(lines[5], lines[1]);
  EXPECT_EQ(lines[6], lines[2]);
  // What the workers could not say themselves, the batch says for them.
  EXPECT_EQ(r.err,
            "mxdimport: in/b_crash.mxd: the worker crashed (signal 11, Segmentation fault)\n"
            "mxdimport: in/c_hang.mxd: stopped after 5 s (--timeout)\n");
  EXPECT_EQ(read_file(path("out/in/b_crash.dxf")), "old\n");
  EXPECT_EQ(read_file(path("out/in/c_hang.dxf")), "old\n");
  EXPECT_EQ(folder_entries(path("out/in")),
            (std::vector<std::string>{"a_good.dxf", "b_crash.dxf", "c_hang.dxf", "d_failed_item.dxf"}));

  const Json report = Json::parse(read_file(path("report.json")));
  EXPECT_EQ(report.keys(), (std::vector<std::string>{"program", "version", "plugin", "options", "operands", "started",
                                                     "ended", "inputs", "totals"}));
  const Json& inputs = report["inputs"];
  ASSERT_EQ(inputs.size(), 4u);
  const char* statuses[] = {"ok", "crashed (signal 11)", "timeout", "ok"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inputs[i].keys(),
              (std::vector<std::string>{"index", "path", "path_bytes", "size", "hash", "status", "read", "class",
                                        "reason", "seconds", "items", "counts", "failed_items", "extent_mm", "layers",
                                        "outputs", "messages"}));
    EXPECT_EQ(inputs[i]["index"].number(), static_cast<double>(i));
    ASSERT_EQ(inputs[i]["outputs"].size(), 1u);
    EXPECT_TRUE(inputs[i]["outputs"][0]["sheet"].is_null()) << "DXF has no sheet";
    EXPECT_EQ(inputs[i]["status"].string(), statuses[i]);
    EXPECT_EQ(inputs[i]["hash"].string().size(), 32u);
  }
  EXPECT_EQ(inputs[0]["path"].string(), "in/a_good.mxd");
  EXPECT_EQ(inputs[0]["outputs"][0]["path"].string(), "out/in/a_good.dxf");
  EXPECT_TRUE(inputs[0]["outputs"][0]["in_place"].boolean());
  EXPECT_TRUE(inputs[0]["read"].boolean());
  EXPECT_TRUE(inputs[1]["read"].is_null());
  EXPECT_TRUE(inputs[1]["reason"].is_null());
  EXPECT_FALSE(inputs[1]["outputs"][0]["in_place"].boolean()) << "the old file is not this input's";
  for (const char* unknown : {"items", "counts", "extent_mm", "layers", "messages"})
    EXPECT_TRUE(inputs[1][unknown].is_null()) << unknown << " of a worker that died";
  EXPECT_GE(inputs[2]["seconds"].number(), 5.0);
  const Json& failed = inputs[3]["failed_items"];
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["name"].string(), "wx2");
  EXPECT_EQ(failed[0]["kind"].string(), "curve");
  EXPECT_EQ(failed[0]["reason"].string(), "unsupported figure");
  EXPECT_EQ(inputs[3]["items"].number(), 3);
  ASSERT_EQ(inputs[3]["messages"].size(), 1u);
  EXPECT_EQ(inputs[3]["messages"][0]["text"].string(), "Unsupported figure type (HATCHLINE)\n");
  EXPECT_EQ(inputs[3]["messages"][0]["item"].string(), "wx2");  // the translator being driven
  const Json& counts = inputs[3]["counts"];
  EXPECT_EQ(counts["curves"].number() + counts["texts"].number() + counts["compounds"].number(), 3);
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
  EXPECT_EQ(lines[0], "in/a.mxd: up to date, 2 items, 2 outputs");
  EXPECT_EQ(lines[1], "in/b.mxd: ok, 3 items (1 failed: 1 unsupported figure), 2 outputs");
  EXPECT_EQ(lines[2], "in/c.mxd: ok, 2 items, 2 outputs");
  EXPECT_EQ(lines[3].rfind("3 inputs: 2 ok, 1 up to date; ", 0), 0u) << lines[3];

  // An output gone is written again, the other stays as it is.
  const std::string dxf = read_file(path("out/in/a.dxf"));
  const auto dxf_time = fs::last_write_time(path("out/in/a.dxf"));
  fs::remove(path("out/in/a.svg"));
  EXPECT_EQ(lines_of(batch({"-d", "out", "--format", "dxf,svg", "--update", "in"}).out)[0],
            "in/a.mxd: ok, 2 items, 2 outputs");
  EXPECT_TRUE(fs::exists(path("out/in/a.svg")));
  EXPECT_EQ(fs::last_write_time(path("out/in/a.dxf")), dxf_time);
  EXPECT_EQ(read_file(path("out/in/a.dxf")), dxf);
}

// A dry run plans the batch as a run does and says what each input would
// get, making neither OUTDIR nor the report nor any output.
TEST_F(BatchTest, DryRunSaysWhatEachInputWouldGetAndWritesNothing) {
  put("in/a.mxd", good_drawing());
  put("in/sub/B.MXD", good_drawing());
  const Outcome fresh = batch({"-d", "out", "--format", "dxf,svg", "-n", "--report", "out/report.json", "in"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.err, "");
  EXPECT_EQ(lines_of(fresh.out), (std::vector<std::string>{
                                     "in/a.mxd: would convert, 2 outputs: out/in/a.dxf, out/in/a.svg",
                                     "in/sub/B.MXD: would convert, 2 outputs: out/in/sub/B.dxf, out/in/sub/B.svg",
                                     "2 inputs: 2 would convert; nothing written (--dry-run)",
                                 }));
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"in"});

  // Against a run that was made: what is up to date, and an output that a
  // folder keeps out, as the run would say them.
  ASSERT_EQ(batch({"-d", "out", "--format", "dxf,svg", "--quiet", "in"}).status, 0);
  put("in/sub/B.MXD", good_drawing(20));  // changed since
  put("in/c.mxd", good_drawing());
  fs::create_directories(path("out/in/c.svg"));
  const auto before = fs::last_write_time(path("out/in/a.dxf"));
  const Outcome again = batch({"--update", "--dry-run", "-d", "out", "--format=dxf,svg", "in"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lines_of(again.out), (std::vector<std::string>{
                                     "in/a.mxd: up to date, 2 items, 2 outputs",
                                     "in/c.mxd: not written",
                                     "  cannot replace out/in/c.svg: it is a folder",
                                     "in/sub/B.MXD: would convert, 2 outputs: out/in/sub/B.dxf, out/in/sub/B.svg",
                                     "3 inputs: 1 up to date, 1 not written, 1 would convert; nothing written (--dry-run)",
                                     "in/c.mxd: not written: cannot replace out/in/c.svg: it is a folder",
                                 }));
  EXPECT_EQ(again.err, "mxdimport: in/c.mxd: not written: cannot replace out/in/c.svg: it is a folder\n");
  EXPECT_EQ(folder_entries(path("out/in")), (std::vector<std::string>{"a.dxf", "a.svg", "c.svg", "sub"}));
  EXPECT_EQ(fs::last_write_time(path("out/in/a.dxf")), before);

  // What a run would refuse, the dry run refuses the same way.
  put("other/a.mxd", good_drawing());
  const Outcome clash = batch({"-n", "-d", "new", "in/a.mxd", "other/a.mxd"});
  EXPECT_EQ(clash.status, 0);
  EXPECT_EQ(lines_of(clash.out), (std::vector<std::string>{
                                     "in/a.mxd: not written",
                                     "  output 'new/a.dxf' collides with the output of 'other/a.mxd'",
                                     "other/a.mxd: not written",
                                     "  output 'new/a.dxf' collides with the output of 'in/a.mxd'",
                                     "2 inputs: 2 not written; nothing written (--dry-run)",
                                     "in/a.mxd: not written: output 'new/a.dxf' collides with the output of 'other/a.mxd'",
                                     "other/a.mxd: not written: output 'new/a.dxf' collides with the output of 'in/a.mxd'",
                                 }));
  EXPECT_EQ(clash.err,
            "mxdimport: in/a.mxd: not written: output 'new/a.dxf' collides with the output of 'other/a.mxd'\n"
            "mxdimport: other/a.mxd: not written: output 'new/a.dxf' collides with the output of 'in/a.mxd'\n");
  write_text("file", "x\n");
  const Outcome on_a_file = batch({"-n", "-d", "file", "in/a.mxd"});
  EXPECT_EQ(on_a_file.status, 2);
  EXPECT_EQ(on_a_file.err, "mxdimport: cannot write into file: Not a directory\nTry 'mxdimport --help'.\n");
  EXPECT_FALSE(fs::exists(path("new")));
}

// An option that shapes none of the formats of the batch is said once,
// before the work, and the batch goes on.
TEST_F(BatchTest, OptionThatShapesNoneOfTheFormatsIsOneWarning) {
  put("in/a.mxd", good_drawing());
  const Outcome r = batch({"-d", "out", "--format", "svg,dxf", "--paper=A4", "--quiet", "in/a.mxd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "mxdimport: warning: --paper has no effect on SVG or DXF\n");
  EXPECT_EQ(lines_of(r.out)[0], "in/a.mxd: ok, 2 items, 2 outputs");
  const Outcome shaped = batch({"-d", "out2", "--format", "svg,pdf", "--paper=A4", "--quiet", "in/a.mxd"});
  EXPECT_EQ(shaped.status, 0);
  EXPECT_EQ(shaped.err, "");
}

TEST_F(BatchTest, WhatFailsEveryInputFailsTheBatchBeforeItStarts) {
  put("in/a.mxd", good_drawing());
  write_text("file", "x\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      // An OUTDIR that cannot be made is the command's mistake.
      {"OutputFolderIsAFile", {"-d", "file", "in"}, 2, "cannot write into file: Not a directory\nTry 'mxdimport --help'."},
      {"OutputFolderBelowAFile", {"-d", "file/out", "in"}, 2,
       "cannot create folder file/out: Not a directory\nTry 'mxdimport --help'."},
      {"ReportIsAFolder", {"-d", "out", "--report", "in", "in"}, 1, "cannot replace in: Is a directory"},
      {"PluginMissing", {"-d", "out", "--plugin", "./none.so", "in"}, 1, "cannot load plug-in: ./none.so: cannot open shared object file: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = batch(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "mxdimport: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"file", "in"}));
}

// Twelve hatch lines and a line off the plane.
MxdBytes drawing_of_many_unsupported_figures() {
  MxdDrawing d;
  d.line({}, {0, 0, 1}, {1, 0, 0});
  for (int i = 0; i < 12; ++i) d.figure({.type = mxd::HATCHLINE});
  return d.build();
}

// Three lines off the plane that share one record number: three identical
// warnings while the file is read.
MxdBytes drawing_of_one_warning_three_times() {
  MxdDrawing d;
  for (int i = 0; i < 3; ++i) d.line({.record_num = 7}, {0, 0, 1}, {1, 0, 0});
  return d.build();
}

// A batch of every kind of end: every line on standard error begins with
// the program and the input it is about, identical messages come once with
// their count, -v prints each one each time and --quiet none.
TEST_F(BatchTest, EveryLineOnStandardErrorBeginsWithTheProgramAndTheInput) {
  put("in/a_good.mxd", drawing_of_many_unsupported_figures());
  put("in/b_broken.mxd", unreadable_drawing());
  put("in/c_clash.mxd", good_drawing());
  put("in/d_abort.mxd", drawing_of_one_warning_three_times());
  put("other/c_clash.mxd", good_drawing());  // its outputs are in/c_clash.mxd's
  put("e_too_big.mxd", MxdDrawing().layer(1, "OUTLINE", 1).line({.layer = 1}, {0, 0, 0}, {1000, 0, 0}).build());
  const std::vector<std::string> inputs = {"in/a_good.mxd", "in/b_broken.mxd", "in/c_clash.mxd", "in/d_abort.mxd",
                                           "other/c_clash.mxd", "e_too_big.mxd"};
  const auto with_args = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-d", "out", "--plugin", MISBEHAVING_PLUGIN, "--format", "dxf,pdf", "--paper", "A4",
                               "--scale", "1:1", "-j", "2", "--report", "report.json"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    return batch(args);
  };
  const auto lines_about = [&](const std::string& err, const std::string& input) {
    std::vector<std::string> about;
    for (const std::string& line : lines_of(err))
      if (line.rfind("mxdimport: " + input + ": ", 0) == 0) about.push_back(line.substr(input.size() + 13));
    return about;
  };
  for (const char* how : {"", "-v", "-q"}) {
    SCOPED_TRACE(how);
    const Outcome r = with_args(*how == 0 ? std::vector<std::string>{} : std::vector<std::string>{how});
    EXPECT_EQ(r.status, 1);
    std::size_t about_an_input = 0;
    for (const std::string& input : inputs) about_an_input += lines_about(r.err, input).size();
    EXPECT_EQ(about_an_input, lines_of(r.err).size()) << r.err;

    const std::vector<std::string> good = lines_about(r.err, "in/a_good.mxd");
    if (std::string(how) == "-q") {
      EXPECT_EQ(good, std::vector<std::string>{});
    } else if (std::string(how) == "-v") {
      ASSERT_EQ(good.size(), 14u) << r.err;
      EXPECT_EQ(good[0], "Warning: expecting zero in z axis (wx1)");
      EXPECT_EQ(good[12], "Unsupported figure type (HATCHLINE)");
      EXPECT_EQ(good[13].rfind("out/a_good.pdf drawn on A4 ", 0), 0u) << good[13];
    } else {
      EXPECT_EQ(good, (std::vector<std::string>{"Warning: expecting zero in z axis (wx1)",
                                                "Unsupported figure type (HATCHLINE) (12 times)"}));
    }
    // What the plug-in said before its worker died is kept.
    const std::vector<std::string> aborted = lines_about(r.err, "in/d_abort.mxd");
    ASSERT_FALSE(aborted.empty()) << r.err;
    EXPECT_EQ(aborted.back(), "the worker crashed (signal 6, Aborted)");
    if (std::string(how) == "") {
      EXPECT_EQ(aborted.front(), "Warning: expecting zero in z axis (wx7) (3 times)");
    }
    EXPECT_EQ(lines_about(r.err, "in/b_broken.mxd").size(), 1u) << r.err;
    EXPECT_EQ(lines_about(r.err, "in/c_clash.mxd"),
              std::vector<std::string>{"not written: output 'out/c_clash.dxf' collides with the output of "
                                       "'other/c_clash.mxd'"});
    const std::vector<std::string> pdf = lines_about(r.err, "e_too_big.mxd");
    ASSERT_EQ(pdf.size(), 1u) << r.err;
    EXPECT_EQ(pdf[0].rfind("out/e_too_big.pdf not written: the drawing is 1000 x 0 mm at 1:1 and does not fit", 0), 0u)
        << pdf[0];

    // The report keeps every message as the plug-in gave it, in order,
    // with the item it came from.
    const Json report = Json::parse(read_file(path("report.json")));
    const Json& messages = report["inputs"][0]["messages"];
    ASSERT_EQ(messages.size(), 13u);
    EXPECT_EQ(messages[0]["text"].string(), "Warning: expecting zero in z axis (wx1)\n");
    EXPECT_EQ(messages[0]["item"].string(), "wx1");  // the record it names, read before any item was made
    for (std::size_t i = 1; i < 13; ++i) {
      EXPECT_EQ(messages[i]["channel"].string(), "error");
      EXPECT_EQ(messages[i]["text"].string(), "Unsupported figure type (HATCHLINE)\n");
      EXPECT_EQ(messages[i]["item"].string(), "wx" + std::to_string(i + 1));  // the translator being driven
    }
  }
}

TEST_F(BatchTest, StrictExitsWithThreeWhenEverythingWasWrittenButAnItemFailed) {
  put("in/a.mxd", good_drawing());
  put("in/b.mxd", drawing_with_a_failed_item());
  // A failed item alone does not spoil the exit status; only --strict makes it count.
  EXPECT_EQ(batch({"-d", "out", "--quiet", "in/a.mxd", "in/b.mxd"}).status, 0);
  EXPECT_EQ(batch({"-d", "out", "--quiet", "--strict", "in/a.mxd", "in/b.mxd"}).status, 3);
  EXPECT_EQ(batch({"-d", "out", "--quiet", "--strict", "in/a.mxd"}).status, 0);
  put("in/bad.mxd", unreadable_drawing());
  // An input that could not be read gives 1 even though b.mxd has a failed item too: 3 is kept for
  // runs in which every input was written.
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
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "in/a_hog.mxd: out of memory");
  EXPECT_EQ(lines[1], "in/b.mxd: ok, 2 items, 1 output");
  EXPECT_EQ(lines[3], lines[0]);
  EXPECT_EQ(r.err, "mxdimport: in/a_hog.mxd: out of memory (the limit is 512 MB; --max-memory)\n");
}

// An interrupt stops the workers and still leaves a whole report, then the
// program ends of the same signal.
TEST_F(BatchTest, InterruptedBatchWritesItsReportAndDiesOfTheSignal) {
  put("in/a.mxd", good_drawing());
  put("in/b_hang.mxd", good_drawing());
  put("in/c.mxd", good_drawing());
  const Launch launch = watched({"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "-j", "1", "--report",
                                  path("report.json"), "--quiet", path("in")});
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  // a is done once its line is out; b then hangs until the signal.
  wait_until([&] { return read_file(path(".stdout")).find("a.mxd: ok") != std::string::npos; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child, SIGTERM);
  const Outcome r = mxdtest::finish(child, launch);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[1], path("in/b_hang.mxd") + ": interrupted");
  EXPECT_EQ(lines[2], "interrupted: 1 input not run");
  EXPECT_EQ(lines[3].rfind("3 inputs: 1 ok, 1 interrupted, 1 not run; ", 0), 0u) << lines[3];
  const Json report = Json::parse(read_file(path("report.json")));
  EXPECT_EQ(report["inputs"][0]["status"].string(), "ok");
  EXPECT_EQ(report["inputs"][1]["status"].string(), "interrupted");
  EXPECT_EQ(report["inputs"][2]["status"].string(), "not run");
  EXPECT_EQ(report["totals"]["not_run"].number(), 1);
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"in", "out", "report.json"}));
}

// Ctrl-C in a long batch: the inputs that never ran are one line, and the
// report still lists each of them.
TEST_F(BatchTest, InterruptWithAHundredInputsNotRunPrintsOneLine) {
  put("in/000_wait.mxd", good_drawing());
  for (int i = 1; i <= 100; ++i) put("in/" + std::to_string(1000 + i) + ".mxd", good_drawing());
  const Launch launch =
      watched({"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "-j", "1", "--report", path("report.json"), path("in")});
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(started(path("in/000_wait.mxd")));
  kill(child, SIGINT);
  const Outcome r = mxdtest::finish(child, launch);
  EXPECT_EQ(r.status, 128 + SIGINT);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], path("in/000_wait.mxd") + ": interrupted");
  EXPECT_EQ(lines[1], "interrupted: 100 inputs not run");
  EXPECT_EQ(lines[2].rfind("101 inputs: 1 interrupted, 100 not run; 0 items; ", 0), 0u) << lines[2];
  EXPECT_EQ(r.err, "");
  const Json report = Json::parse(read_file(path("report.json")));
  ASSERT_EQ(report["inputs"].size(), 101u);
  EXPECT_EQ(report["inputs"][100]["path"].string(), path("in/1100.mxd"));
  EXPECT_EQ(report["inputs"][100]["status"].string(), "not run");
  EXPECT_EQ(report["totals"]["not_run"].number(), 100);
}

// After the closing line each input that failed again, a line each, so
// that the end of a long run says what needs a look; at most twenty.
TEST_F(BatchTest, FailuresAreSaidAgainAfterTheClosingLineUpToTwenty) {
  put("in/a.mxd", good_drawing());
  for (int i = 10; i < 33; ++i) put("in/broken" + std::to_string(i) + ".mxd", unreadable_drawing());
  const std::string failed = ": failed: damaged at byte 0 (0x0): header, mark: not the drawing mark";
  for (const bool with_report : {false, true}) {
    SCOPED_TRACE(with_report);
    std::vector<std::string> args = {"-d", "out", "in"};
    if (with_report) args.insert(args.end(), {"--report", "report.json"});
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 24u + 1 + 20 + 1) << r.out;
    EXPECT_EQ(lines[0], "in/a.mxd: ok, 2 items, 1 output");
    EXPECT_EQ(lines[24].rfind("24 inputs: 1 ok, 23 failed; 2 items; ", 0), 0u) << lines[24];
    for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[25 + i], "in/broken" + std::to_string(10 + i) + ".mxd" + failed);
    EXPECT_EQ(lines[45], with_report ? "and 3 more; see the report" : "and 3 more; see above");
  }
  // Fewer than twenty are all said, and nothing follows them.
  fs::remove(path("in/broken10.mxd"));
  for (int i = 11; i < 32; ++i) fs::remove(path("in/broken" + std::to_string(i) + ".mxd"));
  const std::vector<std::string> lines = lines_of(batch({"-d", "out", "in"}).out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "in/broken32.mxd" + failed);
}

// A report of a line per input has each input's line as soon as it ends,
// and after an interrupt a line for each input that did not, then the
// totals: every line whole.
TEST_F(BatchTest, InterruptedBatchLeavesALineForEveryInputInItsJsonLines) {
  put("in/a.mxd", good_drawing());
  put("in/b_hang.mxd", good_drawing());
  constexpr int num_pending = 20;
  for (int i = 0; i < num_pending; ++i) put("in/c" + std::to_string(100 + i) + ".mxd", good_drawing());
  Launch launch;
  launch.args = {"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "-j", "1", "--report", path("report.jsonl"),
                 "--quiet", path("in")};
  launch.stdout_path = path(".stdout");
  launch.stderr_path = path(".stderr");
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  // a's line is there while b hangs.
  const auto lines_now = [&] { return lines_of(read_file(path("report.jsonl"))); };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       lines_now().size() < 2 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<std::string> before = lines_now();
  ASSERT_EQ(before.size(), 2u) << read_file(path(".stderr"));
  EXPECT_EQ(Json::parse(before[0])["record"].string(), "run");
  EXPECT_EQ(Json::parse(before[1])["index"].number(), 0);
  EXPECT_EQ(Json::parse(before[1])["status"].string(), "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child, SIGINT);
  const Outcome r = mxdtest::finish(child, launch);
  EXPECT_EQ(r.status, 128 + SIGINT);

  const std::vector<std::string> lines = lines_now();
  ASSERT_EQ(lines.size(), 2u + 1 + num_pending + 1);
  EXPECT_EQ(lines[0], before[0]);
  EXPECT_EQ(lines[1], before[1]);
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const Json line = Json::parse(lines[i]);
    EXPECT_EQ(line["record"].string(), "input");
    EXPECT_EQ(line["index"].number(), static_cast<double>(i - 1));
    EXPECT_EQ(line["status"].string(), i == 2 ? "interrupted" : "not run");
  }
  const Json end = Json::parse(lines.back());
  EXPECT_EQ(end["record"].string(), "end");
  EXPECT_EQ(end["totals"]["inputs"].number(), 2 + num_pending);
  EXPECT_EQ(end["totals"]["ok"].number(), 1);
  EXPECT_EQ(end["totals"]["interrupted"].number(), 1);
  EXPECT_EQ(end["totals"]["not_run"].number(), num_pending);
}

// Interrupted while a worker holds a finished temporary file (its second
// output waits on a FIFO nobody reads): the batch removes it.
TEST_F(BatchTest, InterruptedBatchRemovesWhatItsKilledWorkersLeft) {
  put("in/part.mxd", good_drawing());
  fs::create_directories(path("out"));
  write_text("out/part.dxf", "old\n");
  ASSERT_EQ(mkfifo(path("out/part.svg").c_str(), 0600), 0);
  const Launch launch = watched({"-d", path("out"), "--format", "dxf,svg", "--quiet", path("in/part.mxd")});
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  auto temporary_files = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(path("out"))) n += e.path().filename().string().rfind(".part.dxf.", 0) == 0;
    return n;
  };
  wait_until([&] { return temporary_files() != 0; });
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
  EXPECT_NE(seen.find(": not the drawing mark (reader: Invalid file format - mark is wrong; the plug-in: This file "
                      "contains unsupported data and could not be read)\r\n"),
            std::string::npos)
      << seen;
}

}  // namespace
