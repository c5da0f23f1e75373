// Peak memory of whole imports of crafted worst cases: a file of S bytes
// must import within 64 MiB + 32 x S, in the plug-in's read and in the built
// mxdimport alike; a file whose hole groups reuse positions (each position up
// to 8 times) within 64 MiB + 256 x S, since a hole costs more than its
// 24-byte position. Each import runs in a child process whose peak resident
// size the kernel reports.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mxdbuild/mxd_drawing.h"
#include "support/sanitizers.h"
#include "wmx_test_support.h"

namespace {

constexpr long long fixed_allowance_bytes = 64ll << 20;
constexpr long long allowance_per_file_byte = 32;
constexpr long long allowance_per_file_byte_reusing_positions = 256;

struct Run {
  int exit_status = -1;
  long long peak_bytes = 0;
};

Run wait_for(pid_t pid) {
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, static_cast<long long>(usage.ru_maxrss) * 1024};
}

// The built program: the whole import, the model and a writer (the SVG one
// keeps the most beside the model), its output thrown away.
Run run_mxdimport(const std::string& path, const char* format) {
  pid_t pid = fork();
  if (pid == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    if (format == nullptr)
      execl(MXDIMPORT, MXDIMPORT, "--quiet", path.c_str(), static_cast<char*>(nullptr));
    else
      execl(MXDIMPORT, MXDIMPORT, "--quiet", "--format", format, "-o", "-", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return wait_for(pid);
}

// The plug-in's read alone, in a fresh child of this test.
Run run_plugin_read(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    wmxtest::RecordingOutput output, error;
    wmxFile file(wmx_velder_record_makers());
    file.set_output(&output);
    file.set_error(&error);
    int ok = 0;
    file.read(path.c_str(), ok);
    _exit(ok == 1 ? 0 : 1);
  }
  return wait_for(pid);
}

struct Case {
  const char* name;
  MxdDrawing drawing;
  int expected_exit;               // of mxdimport: 0 read, 1 refused
  const char* format = "svg";      // null: the summary only
  bool reuses_positions = false;   // hole groups share positions: the larger allowance
};

void expect_within_bound(const Case& c) {
  SCOPED_TRACE(c.name);
  MxdBytes bytes = c.drawing.build();
  wmxtest::TempFile file(bytes.bytes());
  const long long per_byte = c.reuses_positions ? allowance_per_file_byte_reusing_positions : allowance_per_file_byte;
  const long long bound = fixed_allowance_bytes + per_byte * static_cast<long long>(bytes.size());

  Run tool = run_mxdimport(file.path(), c.format);
  EXPECT_EQ(tool.exit_status, c.expected_exit);
  EXPECT_LE(tool.peak_bytes, bound) << "mxdimport peaked at " << tool.peak_bytes << " bytes for a file of "
                                    << bytes.size();
  Run read = run_plugin_read(file.path());
  EXPECT_EQ(read.exit_status, c.expected_exit);
  EXPECT_LE(read.peak_bytes, bound) << "the read peaked at " << read.peak_bytes << " bytes";
}

bool under_sanitizer() {
#if defined(WMX_ADDRESS_SANITIZER) || defined(WMX_THREAD_SANITIZER)
  return true;
#else
  return false;
#endif
}

// `num_groups` HOLE records, each over the same `group_size` positions (which
// are the whole table).
MxdDrawing hole_reuse(int num_groups, int group_size) {
  MxdDrawing drawing;
  for (int g = 0; g < num_groups; ++g) drawing.hole({}, group_size, 2.0, 0);
  for (int k = 0; k < group_size; ++k) drawing.hole_position({double(k), 0.0, 0.0});
  return drawing;
}

// `uses` rounds of HOLE records over the same `num_positions` positions,
// each record of at most 32767 holes: every position is used `uses` times.
MxdDrawing positions_used(int uses, int num_positions) {
  MxdDrawing drawing;
  for (int round = 0; round < uses; ++round)
    for (int first = 0; first < num_positions; first += 32767)
      drawing.hole({}, std::min(32767, num_positions - first), 2.0, static_cast<std::uint32_t>(first));
  for (int k = 0; k < num_positions; ++k) drawing.hole_position({double(k % 1000), double(k / 1000), 0.0});
  return drawing;
}

// `num_texts` texts pointing at one text-string entry of the longest length.
MxdDrawing shared_string(int num_texts) {
  MxdDrawing drawing;
  drawing.text_string(std::string(32766, 'A'));
  for (int t = 0; t < num_texts; ++t) drawing.text({}, {.position = {double(t), 0.0}, .height = 2.5f});
  return drawing;
}

class MemoryBoundTest : public testing::Test {
 protected:
  void SetUp() override {
    if (under_sanitizer()) GTEST_SKIP() << "sanitizers change what memory is used";
  }
};

TEST_F(MemoryBoundTest, HoleGroupsReusingPositionsStayWithinTheBound) {
  expect_within_bound({"one position, as many one-hole groups as allowed", hole_reuse(65544, 1), 0, "svg", true});
  expect_within_bound({"2048 positions, 33 groups over them", hole_reuse(33, 2048), 0, "svg", true});
  expect_within_bound({"32767 positions, 3 full groups over them", hole_reuse(3, 32767), 0, "svg", true});
  expect_within_bound({"100000 positions, each used by 8 groups", positions_used(8, 100000), 0, "svg", true});
}

TEST_F(MemoryBoundTest, HoleGroupsAskingForMoreAreRefusedQuickly) {
  expect_within_bound({"65536 full groups over 32767 positions", hole_reuse(65536, 32767), 1, "svg", true});
  expect_within_bound({"100000 positions, each used by 9 groups", positions_used(9, 100000), 1, "svg", true});
  MxdDrawing megabyte = hole_reuse(458, 32767);  // 458 x 32767 = 15 million holes
  for (int k = 32767; k < 40000; ++k) megabyte.hole_position({double(k), 0.0, 0.0});
  expect_within_bound({"1 MB asking for 15 million holes", megabyte, 1, "svg", true});
}

TEST_F(MemoryBoundTest, ManyTextsOnOneLongStringShareIt) {
  expect_within_bound({"5000 texts on one 32 KB entry", shared_string(5000), 0});
}

TEST_F(MemoryBoundTest, HugeCountsInASmallFileAreRefused) {
  MxdDrawing drawing;
  drawing.line({}, {0, 0, 0}, {1, 0, 0});
  drawing.num_figures(0xFFFFFFFFu).num_holes(0xFFFFFFFFu).num_strings(32767).num_fonts(32767).num_groups(32767);
  expect_within_bound({"4 billion figures and holes claimed", drawing, 1});
}

TEST_F(MemoryBoundTest, AMillionHolesEachAtItsOwnPositionImport) {
  MxdDrawing drawing;
  const int num_holes = 1000000;
  for (int first = 0; first < num_holes; first += 32767)
    drawing.hole({}, std::min(32767, num_holes - first), 3.0, static_cast<std::uint32_t>(first));
  for (int k = 0; k < num_holes; ++k) drawing.hole_position({double(k % 1000), double(k / 1000), 0.0});
  expect_within_bound({"1000000 holes", drawing, 0, nullptr});
}

}  // namespace
