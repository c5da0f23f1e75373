// mxdimport -d --update as a nightly job meets it: touched and restored
// drawings, changed options, a new program, deleted drawings, broken files
// that stay broken, a damaged manifest and a second batch on the same OUTDIR.
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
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
using namespace std::chrono_literals;

using mxdtest::drawing_with_a_failed_item;
using mxdtest::good_drawing;
using mxdtest::unreadable_drawing;

// When the file was last written, to the nanosecond.
std::pair<long long, long long> written_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, -1};
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

class UpdateTest : public mxdtest::BatchFixture {
 protected:
  Json manifest() const { return Json::parse(read_file(path("out/.mxdimport-manifest"))); }
  const Json* entry_of(const Json& m, const std::string& input) const {
    for (const Json& e : m["entries"].array())
      if (e["input"].string() == input) return &e;
    return nullptr;
  }
  // Moves a file's time by `by`, its content as it is.
  void touch(const std::string& name, std::chrono::seconds by) {
    fs::last_write_time(path(name), fs::last_write_time(path(name)) + by);
  }
};

TEST_F(UpdateTest, ATouchedInputWithTheSameContentIsNotConvertedAgain) {
  put("in/a.mxd", drawing_with_a_failed_item());
  ASSERT_EQ(batch({"-d", "out", "--format", "dxf,pdf", "--quiet", "--report", "first.json", "in"}).status, 0);
  const auto before = written_at(path("out/in/a.dxf"));
  touch("in/a.mxd", 60s);
  const Outcome r = batch({"-d", "out", "--format", "dxf,pdf", "--update", "--quiet", "--report", "report.json", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The figures are those of the run that wrote the output.
  EXPECT_EQ(lines_of(r.out)[0], "in/a.mxd: up to date, 3 items (1 failed: 1 unsupported figure), 2 outputs");
  EXPECT_EQ(written_at(path("out/in/a.dxf")), before);
  const Json first = Json::parse(read_file(path("first.json")))["inputs"][0];
  const Json report = Json::parse(read_file(path("report.json")));
  const Json& skipped = report["inputs"][0];
  EXPECT_EQ(skipped["status"].string(), "up to date");
  EXPECT_EQ(skipped["items"].number(), 3);
  EXPECT_EQ(skipped["failed_items"][0]["name"].string(), "wx2");
  EXPECT_EQ(first["status"].string(), "ok");
  for (const char* key : {"size", "hash", "items", "counts", "failed_items", "extent_mm", "layers", "outputs"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(mxdtest::same_json(skipped[key], first[key]));
  }
  EXPECT_FALSE(skipped["outputs"][1]["sheet"].is_null()) << "the PDF's sheet, kept";
  EXPECT_TRUE(skipped["messages"].is_null()) << "not read again, so no messages";
  // The new time is kept, so that the next run need not read the file again.
  const Json m = manifest();
  const Json& mtime = (*entry_of(m, "in/a.mxd"))["mtime"];
  EXPECT_EQ(std::make_pair(static_cast<long long>(mtime[0].number()), static_cast<long long>(mtime[1].number())),
            written_at(path("in/a.mxd")));
}

TEST_F(UpdateTest, AnOlderInputRestoredWithOtherContentIsConvertedAgain) {
  put("in/a.mxd", good_drawing(10));
  ASSERT_EQ(batch({"-d", "out", "--quiet", "in"}).status, 0);
  const std::string first = read_file(path("out/in/a.dxf"));
  // Restored from a backup: the same size, an older time, another drawing.
  const auto size = fs::file_size(path("in/a.mxd"));
  const auto old_time = fs::last_write_time(path("in/a.mxd")) - std::chrono::hours(24 * 30);
  put("in/a.mxd", good_drawing(20));
  ASSERT_EQ(fs::file_size(path("in/a.mxd")), size);
  fs::last_write_time(path("in/a.mxd"), old_time);

  const Outcome r = batch({"-d", "out", "--update", "--quiet", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out)[0], "in/a.mxd: ok, 2 items, 1 output");
  ASSERT_EQ(batch({"--quiet", "in/a.mxd", "-o", "single.dxf"}).status, 0);
  EXPECT_EQ(read_file(path("out/in/a.dxf")), read_file(path("single.dxf")));
  EXPECT_NE(read_file(path("out/in/a.dxf")), first);
}

// Each output keeps the options that shape its own format: a change for
// one format writes that format again and leaves the others.
TEST_F(UpdateTest, AChangedOptionWritesAgainOnlyTheOutputsItShapes) {
  put("in/a.mxd", good_drawing());
  ASSERT_EQ(batch({"-d", "out", "--format", "dxf,pdf,json", "--quiet", "in"}).status, 0);
  struct Step {
    const char* name;
    std::vector<std::string> options;
    std::vector<bool> written;  // dxf, pdf, json
    bool up_to_date;
  };
  const Step steps[] = {
      {"Unchanged", {}, {false, false, false}, true},
      {"PdfScale", {"--scale", "1:2"}, {false, true, false}, false},
      {"PdfScaleAgain", {"--scale", "1:2"}, {false, false, false}, true},
      {"DxfVersion", {"--scale", "1:2", "--dxf-version", "2000"}, {true, false, false}, false},
      {"Layers", {"--scale", "1:2", "--dxf-version", "2000", "--layers", "3"}, {true, true, false}, false},
      {"BackToTheDefaults", {}, {true, true, false}, false},
      {"PngOnlyOptionAndANewFormat", {"--size", "300", "--format", "dxf,pdf,json,png"}, {false, false, false}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::this_thread::sleep_for(20ms);  // a rewritten output gets another time
    const char* names[] = {"out/in/a.dxf", "out/in/a.pdf", "out/in/a.json"};
    std::pair<long long, long long> before[3];
    for (int i = 0; i < 3; ++i) before[i] = written_at(path(names[i]));
    std::vector<std::string> args = {"-d", "out", "--update", "--quiet"};
    if (std::find(step.options.begin(), step.options.end(), "--format") == step.options.end())
      args.insert(args.end(), {"--format", "dxf,pdf,json"});
    args.insert(args.end(), step.options.begin(), step.options.end());
    args.push_back("in");
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out)[0].find("in/a.mxd: up to date, ") == 0, step.up_to_date) << r.out;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(written_at(path(names[i])) != before[i], step.written[i]) << names[i];
  }
  EXPECT_TRUE(fs::exists(path("out/in/a.png")));
  // What each holds is what a run with those options alone writes.
  ASSERT_EQ(batch({"--quiet", "in/a.mxd", "-o", "single.dxf"}).status, 0);
  EXPECT_EQ(read_file(path("out/in/a.dxf")), read_file(path("single.dxf")));
}

TEST_F(UpdateTest, ANewProgramVersionConvertsEverythingAgain) {
  put("in/a.mxd", good_drawing());
  put("in/b.mxd", good_drawing(5));
  ASSERT_EQ(batch({"-d", "out", "--quiet", "in"}).status, 0);
  const Launch next = launch_of({"-d", "out", "--update", "--quiet", "in"}, MXDIMPORT_NEXT);
  ASSERT_NE(batch({"--version"}).out, batch(launch_of({"--version"}, MXDIMPORT_NEXT)).out);
  for (const char* expected : {"ok", "up to date"}) {
    const Outcome r = batch(next);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out)[0], std::string("in/a.mxd: ") + expected + ", 2 items, 1 output");
  }
  const std::string version_line = lines_of(batch(launch_of({"--version"}, MXDIMPORT_NEXT)).out)[0];
  EXPECT_EQ("mxdimport (velder) " + (*entry_of(manifest(), "in/b.mxd"))["outputs"][0]["program"].string(), version_line);
  // And the old program takes the outputs of the new one for another program's.
  EXPECT_EQ(lines_of(batch({"-d", "out", "--update", "--quiet", "in"}).out)[1].find("in/b.mxd: ok"), 0u);
}

// A broken file is not tried again while nothing has changed; it does not
// fail the nightly run for ever. A crash or a timeout is tried again.
TEST_F(UpdateTest, AnUnchangedBrokenInputIsStillBrokenAndFailsNoRun) {
  put("in/a.mxd", good_drawing());
  put("in/bad.mxd", unreadable_drawing());
  const Outcome first = batch({"-d", "out", "in"});
  EXPECT_EQ(first.status, 1);
  const Outcome r = batch({"-d", "out", "--update", "--report", "report.json", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // What is wrong, and the reason, are those the run that found it gave.
  const std::string what = "damaged at byte 0 (0x0): header, mark: not the drawing mark";
  const std::string reason = what + " (reader: Invalid file format - mark is wrong)";
  EXPECT_EQ(lines[1], "in/bad.mxd: still broken: " + what);
  EXPECT_EQ(lines[2].rfind("2 inputs: 1 up to date, 1 still broken; ", 0), 0u) << lines[2];
  EXPECT_EQ(r.err, "mxdimport: in/bad.mxd: " + reason + "\n");
  const Json report = Json::parse(read_file(path("report.json")));
  EXPECT_EQ(report["inputs"][1]["status"].string(), "still broken");
  EXPECT_EQ(report["inputs"][1]["class"].string(), "damaged");
  EXPECT_EQ(report["inputs"][1]["reason"].string(), reason);
  EXPECT_EQ(report["totals"]["still_broken"].number(), 1);

  // A strict run is no different, and a changed file is tried again.
  EXPECT_EQ(batch({"-d", "out", "--update", "--strict", "--quiet", "in"}).status, 0);
  put("in/bad.mxd", drawing_with_a_failed_item());
  EXPECT_EQ(lines_of(batch({"-d", "out", "--update", "--quiet", "in"}).out)[1],
            "in/bad.mxd: ok, 3 items (1 failed: 1 unsupported figure), 1 output");

  put("in/c_crash.mxd", good_drawing());
  for (int run = 0; run < 2; ++run) {
    const Outcome crash = batch({"-d", "out", "--update", "--quiet", "--plugin", MISBEHAVING_PLUGIN, "in"});
    EXPECT_EQ(crash.status, 1);
    EXPECT_EQ(lines_of(crash.out)[2], "in/c_crash.mxd: crashed (signal 11)");
  }
}

TEST_F(UpdateTest, DeleteRemovesTheOutputsOfGoneInputsAndNothingElse) {
  put("in/a.mxd", good_drawing());
  put("in/sub/b.mxd", good_drawing());
  put("in/deep/er/c.mxd", good_drawing());
  put("in/d.mxd", good_drawing());
  put("in/e.mxd", good_drawing());
  put("other/f.mxd", good_drawing());
  ASSERT_EQ(batch({"-d", "out", "--format", "dxf,svg", "--quiet", "in", "other"}).status, 0);
  for (const char* gone : {"in/sub/b.mxd", "in/deep/er/c.mxd", "in/d.mxd", "in/e.mxd", "other/f.mxd"})
    fs::remove(path(gone));
  write_text("out/in/sub/notes.txt", "mine\n");  // beside an output, never listed
  write_text("out/in/d.dxf", "edited by hand\n");  // listed, but changed since
  write_text("outside.svg", "outside\n");
  fs::remove(path("out/in/e.svg"));
  fs::create_symlink("../../outside.svg", path("out/in/e.svg"));  // a link in place of a listed output

  EXPECT_EQ(batch({"-d", "out", "--delete", "in"}).status, 2);
  // Only what was under an INPUT of this run (however it is written): other/ stays.
  const Outcome r = batch({"-d", "out", "--format", "dxf,svg", "--update", "--delete", "--quiet", "in//"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 8u) << r.out;
  EXPECT_EQ(lines[0], "in/a.mxd: up to date, 2 items, 2 outputs");
  EXPECT_EQ(lines[1], "deleted out/in/d.svg (its input in/d.mxd is gone)");
  EXPECT_EQ(lines[2], "deleted out/in/deep/er/c.dxf (its input in/deep/er/c.mxd is gone)");
  EXPECT_EQ(lines[3], "deleted out/in/deep/er/c.svg (its input in/deep/er/c.mxd is gone)");
  EXPECT_EQ(lines[4], "deleted out/in/e.dxf (its input in/e.mxd is gone)");
  EXPECT_EQ(lines[5], "deleted out/in/sub/b.dxf (its input in/sub/b.mxd is gone)");
  EXPECT_EQ(lines[6], "deleted out/in/sub/b.svg (its input in/sub/b.mxd is gone)");
  EXPECT_EQ(r.err,
            "mxdimport: kept out/in/d.dxf: it changed after it was written (its input in/d.mxd is gone)\n"
            "mxdimport: kept out/in/e.svg: it changed after it was written (its input in/e.mxd is gone)\n");
  EXPECT_EQ(read_file(path("out/in/sub/notes.txt")), "mine\n");
  EXPECT_EQ(read_file(path("out/in/d.dxf")), "edited by hand\n");
  EXPECT_EQ(read_file(path("outside.svg")), "outside\n");
  EXPECT_TRUE(fs::is_symlink(path("out/in/e.svg")));
  EXPECT_FALSE(fs::exists(path("out/in/deep")));  // the folders it emptied go with them
  EXPECT_TRUE(fs::exists(path("out/other/f.dxf")));

  // Forgotten once deleted or kept: nothing more to say the next time.
  const Outcome again = batch({"-d", "out", "--format", "dxf,svg", "--update", "--delete", "--quiet", "in"});
  EXPECT_EQ(lines_of(again.out).size(), 2u) << again.out;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(entry_of(manifest(), "in/d.mxd"), nullptr);
  EXPECT_NE(entry_of(manifest(), "other/f.mxd"), nullptr);
}

// Every file beneath `folder`, with its bytes, to tell that nothing changed.
std::map<std::string, std::string> tree_of(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
    files[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : std::string("(folder)");
  return files;
}

// A dry run decides as the run would, from the manifest, and changes
// nothing: no output, no manifest, no report, and no lock taken, so that
// it may look while a batch works there.
TEST_F(UpdateTest, ADryRunShowsWhatTheManifestDecidesAndWritesNothing) {
  put("in/a.mxd", good_drawing());
  put("in/bad.mxd", unreadable_drawing());
  put("in/c.mxd", good_drawing());
  put("in/gone.mxd", good_drawing());
  ASSERT_EQ(batch({"-d", "out", "--format", "dxf,svg", "--quiet", "in"}).status, 1);
  touch("in/a.mxd", 60s);               // touched, the same content
  put("in/c.mxd", good_drawing(20));    // changed
  fs::remove(path("in/gone.mxd"));
  const std::map<std::string, std::string> before = tree_of(path("out"));

  const int lock = ::open(path("out/.mxdimport-manifest.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const std::vector<std::string> args = {"-d", "out", "--format", "dxf,svg", "--update", "--delete", "--quiet",
                                         "--report", "report.json", "in"};
  std::vector<std::string> dry = args;
  dry.push_back("-n");
  const Outcome r = batch(dry);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string what = "damaged at byte 0 (0x0): header, mark: not the drawing mark";
  EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                 "in/a.mxd: up to date, 2 items, 2 outputs",
                                 "in/bad.mxd: still broken: " + what,
                                 "in/c.mxd: would convert, 2 outputs: out/in/c.dxf, out/in/c.svg",
                                 "would delete out/in/gone.dxf (its input in/gone.mxd is gone)",
                                 "would delete out/in/gone.svg (its input in/gone.mxd is gone)",
                                 "3 inputs: 1 up to date, 1 still broken, 1 would convert; nothing written (--dry-run)",
                             }));
  EXPECT_EQ(r.err, "mxdimport: in/bad.mxd: " + what + " (reader: Invalid file format - mark is wrong)\n");
  EXPECT_EQ(tree_of(path("out")), before);
  EXPECT_FALSE(fs::exists(path("report.json")));
  // The real run, once the lock is free, does what the dry run said.
  const Outcome refused = batch(args);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(tree_of(path("out")), before);
  ::close(lock);
  const Outcome real = batch(args);
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(lines_of(real.out)[0], lines_of(r.out)[0]);
  EXPECT_EQ(lines_of(real.out)[1], lines_of(r.out)[1]);
  EXPECT_EQ(lines_of(real.out)[2], "in/c.mxd: ok, 2 items, 2 outputs");
  EXPECT_EQ(lines_of(real.out)[3], "deleted out/in/gone.dxf (its input in/gone.mxd is gone)");
  EXPECT_EQ(lines_of(real.out)[4], "deleted out/in/gone.svg (its input in/gone.mxd is gone)");
  EXPECT_EQ(real.err, r.err);

  // A manifest it cannot trust, the dry run says so and would delete nothing.
  std::ofstream(path("out/.mxdimport-manifest"), std::ios::binary) << "{";
  put("in/gone2.mxd", good_drawing());
  const Outcome distrust = batch({"-n", "-d", "out", "--update", "--delete", "--quiet", "in"});
  EXPECT_EQ(distrust.status, 0);
  EXPECT_EQ(distrust.err, "mxdimport: out/.mxdimport-manifest is damaged (JSON: unexpected end at offset 1): taken "
                          "as absent, so every input is converted and --delete deletes nothing\n");
  EXPECT_EQ(lines_of(distrust.out).back(), "4 inputs: 4 would convert; nothing written (--dry-run)");
}

// A folder INPUT that is there but holds no drawing at all is far more
// likely a disk that is not mounted, or a share not reached, than an
// archive emptied on purpose: --delete leaves its outputs, and says so;
// the folders beside it are handled as ever.
TEST_F(UpdateTest, DeleteKeepsTheOutputsOfAFolderThatHoldsNoDrawingNow) {
  put("archive/a.mxd", good_drawing());
  put("archive/2019/b.mxd", good_drawing());
  put("other/c.mxd", good_drawing());
  put("other/d.mxd", good_drawing());
  ASSERT_EQ(batch({"-d", "out", "--quiet", "archive", "other"}).status, 0);
  // The mount point as it is without its disk: empty, or with a note in it.
  fs::remove_all(path("archive"));
  fs::create_directories(path("archive"));
  write_text("archive/NOT MOUNTED.txt", "the archive disk is not mounted\n");
  fs::remove(path("other/d.mxd"));

  const std::string warning =
      "mxdimport: warning: 'archive' holds no drawing now; its 2 outputs in out are kept (run without --delete, or "
      "remove them yourself)\n";
  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "run");
    std::vector<std::string> args = {"-d", "out", "--update", "--delete", "--quiet", "archive", "other"};
    if (dry_run) args.push_back("--dry-run");
    const Outcome r = batch(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, warning);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[1], std::string(dry_run ? "would delete" : "deleted") + " out/other/d.dxf (its input other/d.mxd is gone)");
    EXPECT_TRUE(fs::exists(path("out/archive/a.dxf")));
    EXPECT_TRUE(fs::exists(path("out/archive/2019/b.dxf")));
    EXPECT_EQ(fs::exists(path("out/other/d.dxf")), dry_run);
  }
  // Still listed: when the disk is back, its drawings are up to date.
  EXPECT_NE(entry_of(manifest(), "archive/a.mxd"), nullptr);
  fs::remove_all(path("archive"));
  put("archive/a.mxd", good_drawing());
  put("archive/2019/b.mxd", good_drawing());
  fs::last_write_time(path("archive/a.mxd"),
                      fs::file_time_type::clock::now() - 1h);  // copied back: the same bytes, another time
  const Outcome back = batch({"-d", "out", "--update", "--delete", "--quiet", "archive", "other"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(lines_of(back.out)[0].find("archive/2019/b.mxd: up to date"), 0u) << back.out;
  EXPECT_EQ(lines_of(back.out)[1].find("archive/a.mxd: up to date"), 0u) << back.out;
}

// Whatever is wrong with the manifest, the batch trusts none of it.
TEST_F(UpdateTest, ADamagedForeignOrNewerManifestCountsAsAbsent) {
  put("in/a.mxd", good_drawing());
  put("in/b.mxd", good_drawing());
  ASSERT_EQ(batch({"-d", "out", "--quiet", "in"}).status, 0);
  const std::string good = read_file(path("out/.mxdimport-manifest"));
  fs::remove(path("in/b.mxd"));
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;
  };
  const std::string bomb(100000, '[');
  const std::size_t cut = good.rfind("\"hash\": \"") + 12;  // inside a hash
  const Case cases[] = {
      {"Cut", good.substr(0, cut), "is damaged (JSON: unexpected end at offset " + std::to_string(cut) + ")"},
      {"Garbage", "\x7f" "ELF\x02\x01", "is damaged (JSON: expected a value at offset 0)"},
      {"NestedTooDeep", bomb, "is damaged (JSON: containers nested too deep at offset 512)"},
      {"AFieldOfAnotherType", std::string(good).replace(good.find("\"size\": "), 8, "\"size\": \"x\", \"y\": "),
       "is damaged (JSON value is not a number)"},
      {"Foreign", "{\"entries\": []}\n", "is not an mxdimport manifest"},
      {"Newer", "{\"manifest\": \"mxdimport\", \"version\": 3, \"entries\": []}\n", "is of a newer format (version 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path("out/.mxdimport-manifest"), std::ios::binary) << c.bytes;
    const Outcome r = batch({"-d", "out", "--update", "--delete", "--quiet", "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "mxdimport: out/.mxdimport-manifest " + c.why +
                         ": taken as absent, so every input is converted and --delete deletes nothing\n");
    EXPECT_EQ(lines_of(r.out)[0], "in/a.mxd: ok, 2 items, 1 output");
    EXPECT_TRUE(fs::exists(path("out/in/b.dxf")));
  }
  // The run wrote a manifest of its own, which the next one trusts.
  EXPECT_EQ(lines_of(batch({"-d", "out", "--update", "--quiet", "in"}).out)[0].find("in/a.mxd: up to date"), 0u);
}

// One batch at a time in an OUTDIR: the second is refused at once and names
// the first; the lock goes with the batch that held it.
TEST_F(UpdateTest, ASecondBatchOnTheSameOutdirIsRefused) {
  const std::string waiting = put("in/a_wait.mxd", good_drawing());
  Launch first = launch_of({"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "--quiet", path("in")});
  first.stdout_path = path(".stdout-first");
  first.stderr_path = path(".stderr-first");
  const pid_t holder = mxdtest::start(first);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(started(waiting));
  put("other/b.mxd", good_drawing());
  const Outcome refused = batch({"-d", "out/", "--update", "other"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "mxdimport: out is in use by another mxdimport (pid " + std::to_string(holder) + ")\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists(path("out/other")));
  write_text("in/a_wait.mxd.go", "");
  EXPECT_EQ(mxdtest::finish(holder, first).status, 0);
  EXPECT_EQ(batch({"-d", "out", "--update", "--quiet", "other"}).status, 0);
  EXPECT_TRUE(fs::exists(path("out/other/b.dxf")));
}

// An interrupted batch keeps what it did: the next run goes on from there.
// A long one keeps its manifest up as it goes.
TEST_F(UpdateTest, TheManifestIsKeptAfterAnInterruptAndDuringALongRun) {
  constexpr int num_inputs = 257;
  for (int i = 0; i < num_inputs; ++i) put("in/a" + std::to_string(1000 + i) + ".mxd", good_drawing(i + 1));
  const std::string waiting = put("in/z_wait.mxd", good_drawing());
  Launch launch = launch_of({"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "-j", "4", "--quiet", path("in")});
  launch.stdout_path = path(".stdout-batch");
  launch.stderr_path = path(".stderr-batch");
  const pid_t child = mxdtest::start(launch);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(started(waiting));
  // Every input before the waiting one done (its line is out, the lines
  // coming in input order), so that the interrupt stops only the waiting one.
  const std::string last_line = path("in/a" + std::to_string(1000 + num_inputs - 1) + ".mxd") + ": ";
  for (int i = 0; i < 3000 && read_file(path(".stdout-batch")).find(last_line) == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  // Saved once 256 inputs were done, while the batch still runs.
  ASSERT_TRUE(fs::exists(path("out/.mxdimport-manifest")));
  EXPECT_EQ(manifest()["entries"].size(), 256u);
  // The last of the others may still be in its worker when the waiting one starts.
  wait_until([&] { return read_file(path(".stdout-batch")).find("a1256.mxd: ok") != std::string::npos; });
  kill(child, SIGTERM);
  EXPECT_EQ(mxdtest::finish(child, launch).status, 128 + SIGTERM);
  EXPECT_EQ(manifest()["entries"].size(), static_cast<std::size_t>(num_inputs));

  write_text("in/z_wait.mxd.go", "");
  const Outcome r = batch({"-d", path("out"), "--plugin", MISBEHAVING_PLUGIN, "--update", "--quiet", path("in")});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string closing = lines_of(r.out).back();
  EXPECT_EQ(closing.rfind(std::to_string(num_inputs + 1) + " inputs: 1 ok, " + std::to_string(num_inputs) + " up to date; ", 0),
            0u) << closing;
}

TEST_F(UpdateTest, TheReportCannotReplaceTheManifest) {
  put("in/a.mxd", good_drawing());
  for (const char* report : {"out/.mxdimport-manifest", "out/.mxdimport-manifest.lock"}) {
    const Outcome r = batch({"-d", "out", "--report", report, "in"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("mxdimport: --report ") + report +
                         " would replace the batch's manifest in out\nTry 'mxdimport --help'.\n");
  }
}

}  // namespace
