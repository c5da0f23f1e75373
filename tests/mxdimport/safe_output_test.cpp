// What mxdimport does to the files a user already has: special files are
// written in place, links followed, modes and owners kept, nothing is
// replaced by a failed read, and no temporary file survives a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json_value.h"
#include "mxdbuild/mxd_drawing.h"
#include "program_run.h"

namespace {

using mxdtest::Json;
using mxdtest::Launch;
using mxdtest::Outcome;
using mxdtest::read_file;
namespace fs = std::filesystem;

constexpr uid_t someone_else = 12345;
constexpr gid_t their_group = 23456;

// A line with a z warning and a circle that SVG and DXF leave out with a
// warning of their own: every kind of message a run writes on stderr.
MxdBytes drawing_with_warnings() {
  return MxdDrawing()
      .layer(3, "WALLS", 1)
      .line({.layer = 3}, {0, 0, 0}, {10, 0, 0})
      .circle({.layer = 3}, {1, 2, 3}, 4.0, 0.0, 1.5)
      .circle({}, {0, 0, 0}, std::nan(""))
      .build();
}

class SafeOutputTest : public mxdtest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    input_ = path("drawing.mxd");
    drawing_with_warnings().write_file(input_);
  }

  // The output that a plain run writes, to compare others with.
  std::string plain_output(const std::string& format) {
    const std::string out = path("plain." + format);
    const Outcome r = run({"--quiet", input_, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(out);
    fs::remove(out);
    return text;
  }

  static void write_text(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

  // A private device node: never the machine's own /dev/null.
  std::string device(const std::string& name, unsigned minor) {
    const std::string node = path(name);
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return {};
    chmod(node.c_str(), 0666);
    return node;
  }

  std::string input_;
};

TEST_F(SafeOutputTest, ClosedStandardErrorKeepsMessagesOutOfTheOutput) {
  for (const char* format : {"json", "svg", "dxf"}) {
    const std::string expected = plain_output(format);
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(format) + (quiet ? " --quiet" : ""));
      Launch launch;
      launch.args = {input_, "-o", path(std::string("out.") + format)};
      if (quiet) launch.args.push_back("--quiet");
      const Outcome r = run(launch);  // stderr_path empty: 2>&-
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(read_file(path(std::string("out.") + format)), expected);
    }
  }
  EXPECT_NO_THROW(Json::parse(plain_output("json")));
}

TEST_F(SafeOutputTest, DescriptorNamesWriteIntoTheOpenDescriptor) {
  const std::string expected = plain_output("json");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const std::string log = path("log");
    write_text(log, "before\n");
    Launch launch;
    launch.args = {"--quiet", input_, "-o", name};
    launch.stdout_path = log;
    launch.append_stdout = true;
    launch.collect_stdout = false;
    launch.stderr_path = path(".stderr");
    const Outcome r = run(launch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log), "before\n" + expected);  // appended, as >> opened it
    EXPECT_TRUE(fs::is_regular_file(log));
  }
}

TEST_F(SafeOutputTest, SpecialFilesAreWrittenInPlace) {
  const std::string null = device("null", 3);
  if (null.empty()) GTEST_SKIP() << "cannot make a device node here (mknod needs root and a dev mount)";

  const Outcome to_null = run({"--quiet", input_, "-o", null});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_TRUE(fs::is_character_file(null));

  // A FIFO gets the output as its reader reads it.
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string through_fifo;
  std::thread reader([&] { through_fifo = read_file(fifo); });
  const Outcome to_fifo = run({"--quiet", input_, "-o", fifo, "--format", "dxf"});
  reader.join();
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  EXPECT_EQ(through_fifo, plain_output("dxf"));
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A socket gets it through a connection.
  const std::string socket_path = path("socket");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::string through_socket;
  std::thread acceptor([&] {
    const int connection = accept(listener, nullptr, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;) through_socket.append(buffer, static_cast<std::size_t>(n));
    close(connection);
  });
  const Outcome to_socket = run({"--quiet", input_, "-o", socket_path, "--format", "svg"});
  acceptor.join();
  close(listener);
  EXPECT_EQ(to_socket.status, 0) << to_socket.err;
  EXPECT_EQ(through_socket, plain_output("svg"));
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"drawing.mxd", "fifo", "null", "socket"}));
}

// Every format says the system's reason, whether the disk fills while the
// output waits in the program's buffer or while the writer is at work.
TEST_F(SafeOutputTest, AFullDiskIsNamedWithTheSystemsReasonInEveryFormat) {
  std::string full = device("full", 7);
  if (full.empty()) full = "/dev/full";
  if (!fs::is_character_file(full)) GTEST_SKIP() << "no full device here";
  const std::string big = path("big.mxd");  // its SVG, DXF, PDF and PNG are larger than the buffer
  const std::string command = std::string(MXDGEN) + " synthetic 3000 " + big + " --seed 5 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"JsonInTheBuffer", input_, {"--format", "json"}},
      {"PdfInTheBuffer", input_, {"--format", "pdf"}},
      {"PngInTheBuffer", input_, {"--format", "png"}},
      {"SvgOnTheWay", big, {"--format", "svg"}},
      {"PdfOnTheWay", big, {"--format", "pdf"}},
      {"PngOnTheWay", big, {"--format", "png"}},
      {"PdfInLargerUnits", big, {"--format", "pdf", "--scale", "4:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--quiet", c.input, "-o", full};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = mxdtest::lines_of(r.err);  // the writers' warnings first
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "mxdimport: cannot write " + full + ": No space left on device");
    EXPECT_EQ(r.err.find("cannot write", r.err.find("cannot write") + 1), std::string::npos) << "once: " << r.err;
    EXPECT_TRUE(fs::is_character_file(full));
  }
}

TEST_F(SafeOutputTest, SymlinkedOutputReplacesItsTargetAndTheLinkStays) {
  const std::string expected = plain_output("json");
  fs::create_directory(path("real"));
  write_text(path("real/model.json"), "old\n");
  fs::create_symlink("real/model.json", path("relative.json"));
  fs::create_symlink(path("relative.json"), path("chain.json"));
  for (const char* link : {"relative.json", "chain.json"}) {
    SCOPED_TRACE(link);
    write_text(path("real/model.json"), "old\n");
    const Outcome r = run({"--quiet", input_, "-o", path(link)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(path(link)));
    EXPECT_EQ(read_file(path("real/model.json")), expected);
  }
  EXPECT_EQ(fs::read_symlink(path("relative.json")), "real/model.json");
  EXPECT_EQ(folder_entries(path("real")), std::vector<std::string>{"model.json"});

  // A link to a device writes the device.
  if (const std::string null = device("null", 3); !null.empty()) {
    fs::create_symlink(null, path("to_null.json"));
    EXPECT_EQ(run({"--quiet", input_, "-o", path("to_null.json")}).status, 0);
    EXPECT_TRUE(fs::is_character_file(null));
    EXPECT_TRUE(fs::is_symlink(path("to_null.json")));
  }
}

TEST_F(SafeOutputTest, ReplacedOutputKeepsItsModeAndOwner) {
  write_text(path("private.json"), "old\n");
  chmod(path("private.json").c_str(), 0600);
  EXPECT_EQ(run({"--quiet", input_, "-o", path("private.json")}).status, 0);
  EXPECT_EQ(fs::status(path("private.json")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(read_file(path("private.json")), "old\n");

  // Another drawing of the same file name: the other link keeps the old one.
  write_text(path("linked.json"), "old\n");
  fs::create_hard_link(path("linked.json"), path("other_link.json"));
  EXPECT_EQ(run({"--quiet", input_, "-o", path("linked.json")}).status, 0);
  EXPECT_EQ(read_file(path("other_link.json")), "old\n");
  EXPECT_NE(read_file(path("linked.json")), "old\n");

  if (geteuid() != 0) GTEST_SKIP() << "owners and read-only files as root need root";
  write_text(path("theirs.json"), "old\n");
  ASSERT_EQ(chown(path("theirs.json").c_str(), someone_else, their_group), 0);
  chmod(path("theirs.json").c_str(), 0640);
  EXPECT_EQ(run({"--quiet", input_, "-o", path("theirs.json")}).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(path("theirs.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, someone_else);
  EXPECT_EQ(st.st_gid, their_group);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_file(path("theirs.json")), "old\n");

  // Root may replace a read-only file, which stays read-only.
  write_text(path("read_only.json"), "old\n");
  chmod(path("read_only.json").c_str(), 0444);
  EXPECT_EQ(run({"--quiet", input_, "-o", path("read_only.json")}).status, 0);
  ASSERT_EQ(stat(path("read_only.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_NE(read_file(path("read_only.json")), "old\n");
}

// Each refusal comes before the import: with a missing input the plug-in
// would add its own line, so a single line shows that it never ran.
TEST_F(SafeOutputTest, RefusedOutputsAreRefusedBeforeTheImport) {
  fs::create_directory(path("folder.json"));
  fs::create_symlink("nowhere.json", path("dangling.json"));
  fs::create_directory(path("sticky"));
  chmod(path("sticky").c_str(), 01777);
  write_text(path("target.json"), "old\n");
  fs::create_symlink(path("target.json"), path("sticky/planted.json"));
  const std::string long_name = path(std::string(300, 'n') + ".json");
  struct Case {
    const char* name;
    std::string out;
    std::string line;
  };
  std::vector<Case> cases = {
      {"Folder", path("folder.json"), "cannot replace " + path("folder.json") + ": Is a directory"},
      {"NameTooLong", long_name, "cannot write " + long_name + ": File name too long"},
      {"FolderMissing", path("no/model.json"), "cannot write " + path("no/model.json") + ": No such file or directory"},
      {"DanglingLink", path("dangling.json"), "not writing through dangling symlink '" + path("dangling.json") + "'"},
  };
  // The kernel follows a link in a sticky world-writable folder only for
  // its owner or the folder's; root is no exception.
  if (geteuid() == 0 && lchown(path("sticky/planted.json").c_str(), someone_else, their_group) == 0)
    cases.push_back({"SomeoneElsesLinkInAStickyFolder", path("sticky/planted.json"),
                     "cannot write " + path("sticky/planted.json") + ": the symlink " + path("sticky/planted.json") +
                         " is in a sticky world-writable folder and owned by neither you nor the folder's owner: "
                         "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run({path("missing.mxd"), "-o", c.out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mxdimport: " + c.line + "\n");
  }
  EXPECT_EQ(read_file(path("target.json")), "old\n");
  EXPECT_EQ(folder_entries(dir_),
            (std::vector<std::string>{"dangling.json", "drawing.mxd", "folder.json", "sticky", "target.json"}));

  // The folder's owner owns the link: followed.
  ASSERT_EQ(lchown(path("sticky/planted.json").c_str(), geteuid(), getegid()), 0);
  EXPECT_EQ(run({"--quiet", input_, "-o", path("sticky/planted.json")}).status, 0);
  EXPECT_NE(read_file(path("target.json")), "old\n");
}

// What only a user who is not root meets: files and folders closed to them.
TEST_F(SafeOutputTest, NormalUserIsRefusedWhatItMayNotWriteOrRead) {
  std::string why;
  const std::optional<uid_t> user = mxdtest::normal_user(why);
  if (!user) GTEST_SKIP() << why;
  const std::string program = program_for_everyone();
  const bool as_root = geteuid() == 0;
  auto give = [&](const std::string& file) {
    if (as_root) {
      ASSERT_EQ(lchown(file.c_str(), *user, *user), 0);
    }
  };
  fs::create_directory(path("mine"));
  give(path("mine"));
  write_text(path("mine/read_only.json"), "old\n");
  give(path("mine/read_only.json"));
  chmod(path("mine/read_only.json").c_str(), 0444);
  fs::create_directory(path("closed"));
  chmod(path("closed").c_str(), 0755);
  write_text(path("closed/writable.json"), "old\n");
  give(path("closed/writable.json"));
  chmod(path("closed/writable.json").c_str(), 0644);
  write_text(path("secret.mxd"), read_file(input_));
  chmod(path("secret.mxd").c_str(), 0);
  chmod(input_.c_str(), 0644);

  auto run_as_user = [&](std::vector<std::string> args) {
    Launch launch;
    launch.program = program;
    launch.user = as_root ? user : std::nullopt;
    launch.args = std::move(args);
    launch.stderr_path = path(".stderr");
    return run(launch);
  };

  const Outcome read_only = run_as_user({"--quiet", input_, "-o", path("mine/read_only.json")});
  EXPECT_EQ(read_only.status, 1);
  EXPECT_EQ(read_only.err, "mxdimport: cannot write " + path("mine/read_only.json") + ": Permission denied\n");
  EXPECT_EQ(read_file(path("mine/read_only.json")), "old\n");

  const Outcome closed = run_as_user({"--quiet", input_, "-o", path("closed/writable.json")});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "mxdimport: cannot write " + path("closed/writable.json") + ": the folder " + path("closed") +
                            " is not writable: Permission denied\n");
  EXPECT_EQ(read_file(path("closed/writable.json")), "old\n");

  const Outcome secret = run_as_user({path("secret.mxd")});
  EXPECT_EQ(secret.status, 1);
  EXPECT_EQ(secret.err, "mxdimport: " + path("secret.mxd") + ": cannot open: Permission denied (the plug-in: Error: "
                        "Could not open file '" + path("secret.mxd") + "')\n");

  const Outcome fine = run_as_user({"--quiet", input_, "-o", path("mine/new.json")});
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_TRUE(fs::is_regular_file(path("mine/new.json")));

  if (const std::string null = device("null", 3); !null.empty()) {
    const Outcome to_null = run_as_user({"--quiet", input_, "-o", null});
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    EXPECT_TRUE(fs::is_character_file(null));
  }
  EXPECT_EQ(folder_entries(path("mine")), (std::vector<std::string>{"new.json", "read_only.json"}));
  EXPECT_EQ(folder_entries(path("closed")), std::vector<std::string>{"writable.json"});
}

// Names go to standard error with their control characters shown; the
// model keeps the exact text.
TEST_F(SafeOutputTest, ControlCharactersInNamesAreEscapedOnStandardErrorOnly) {
  const std::string name = path("a\x1b[31m\nb\t\xe9\x7f.mxd");
  const std::string shown = path("a\\x1b[31m\\nb\t\xe9\\x7f.mxd");
  const Outcome r = run({name, "-o", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mxdimport: " + shown + ": cannot open: No such file or directory (the plug-in: Error: Could not "
                   "open file '" + shown + "')\n");
  const Json model = Json::parse(r.out);
  ASSERT_EQ(model["messages"].size(), 1u);
  // The JSON holds the name as UTF-8: 0xE9 is é in Windows-1252.
  EXPECT_EQ(model["messages"][0]["text"].string(),
            "Error: Could not open file '" + path("a\x1b[31m\nb\t\xc3\xa9\x7f.mxd") + "'\n");

  // A writer's warning too; a UTF-8 character stays whole, a C1 control in UTF-8 does not.
  const Outcome warned =
      run({"--quiet", input_, "-o", path("out.svg"), "--layers", "A\x1b]0;x\x07" "B,Fl\xc3\xa4" "che\xc2\x9b,walls"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("warning: no layer named 'A\\x1b]0;x\\x07B' in the drawing\n"), std::string::npos)
      << warned.err;
  EXPECT_NE(warned.err.find("warning: no layer named 'Fl\xc3\xa4" "che\\u009b' in the drawing\n"), std::string::npos)
      << warned.err;
}

// A drawing whose JSON takes long enough to write that the test can catch
// the program in the middle of it.
std::string big_drawing(const std::string& file) {
  const std::string command = std::string(MXDGEN) + " synthetic 100000 " + file + " --seed 5 > /dev/null";
  return std::system(command.c_str()) == 0 ? file : std::string();
}

TEST_F(SafeOutputTest, FileSizeLimitEndsTheWriteAndLeavesTheOldOutput) {
  const std::string big = big_drawing(path("big.mxd"));
  ASSERT_FALSE(big.empty());
  write_text(path("model.json"), "old\n");
  Launch launch;
  launch.args = {"--quiet", big, "-o", path("model.json")};
  launch.stderr_path = path(".stderr");
  launch.file_size_limit = 1 << 20;  // the drawing's JSON is far larger
  const Outcome r = run(launch);
  EXPECT_EQ(r.status, 128 + SIGXFSZ);
  EXPECT_EQ(read_file(path("model.json")), "old\n");
  EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"big.mxd", "drawing.mxd", "model.json"}));
}

// The signal comes once the temporary file has grown; the program is
// stopped while the test checks that it has not finished, so the signal
// always lands in the middle of the write.
TEST_F(SafeOutputTest, SignalsInTheMiddleOfAWriteLeaveTheOldOutputAndNoTemporaryFile) {
  const std::string big = big_drawing(path("big.mxd"));
  ASSERT_FALSE(big.empty());
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    // A run that a busy machine let finish before the test could stop it
    // proves nothing: it is run again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      write_text(path("model.json"), "old\n");
      Launch launch;
      launch.args = {"--quiet", big, "-o", path("model.json")};
      launch.stdout_path = path(".stdout");
      launch.stderr_path = path(".stderr");
      const pid_t child = mxdtest::start(launch);
      ASSERT_GT(child, 0);
      const std::string temp = path(".model.json.mxdimport-" + std::to_string(child) + ".tmp");
      for (;;) {
        struct stat st {};
        if (stat(temp.c_str(), &st) == 0 && st.st_size > 0) {
          kill(child, SIGSTOP);
          caught = stat(temp.c_str(), &st) == 0;  // stopped before the rename
          break;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
          break;  // ended without the test seeing it write
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (caught) kill(child, signal_number);
      kill(child, SIGCONT);
      const Outcome r = mxdtest::finish(child, launch);
      if (!caught) continue;
      EXPECT_EQ(r.status, 128 + signal_number);
      EXPECT_EQ(read_file(path("model.json")), "old\n");
      EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"big.mxd", "drawing.mxd", "model.json"}));
    }
    EXPECT_TRUE(caught) << "every write ended before the test could stop it";
  }
}

}  // namespace
