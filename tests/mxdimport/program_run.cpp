/*
 * Runs a program in a forked child with chosen descriptors, limits and user, then turns its end
 * into an Outcome. A Launch describes the run: start consumes it to set up the child, and finish
 * needs the same Launch again to know which files to read back. Between the two calls the caller
 * holds the bare pid and may signal or inspect the child. ProgramTest wraps the pair for tests
 * that just want the result, and keeps each test's files in its own temporary folder.
 */
#include "program_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mxdtest {

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

}  // namespace

pid_t start(const Launch& launch) {
  std::vector<std::string> argv_text;
  if (launch.user) {
    const std::string id = std::to_string(*launch.user);
    // One number serves as both user and group id. setpriv then executes the program in the same
    // process, so the pid that start returns is still the program's.
    argv_text = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  argv_text.push_back(launch.program);
  argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
  // Filled only once argv_text is complete, because growing that vector could move the strings
  // these pointers refer to.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  // Failures in the child leave through _exit, so the copied test process runs no exit handlers
  // and flushes no inherited buffers; 127 is also the shell's status for a command it cannot find.
  if (child == 0) {
    if (!launch.stdin_path.empty()) {
      const int in = open(launch.stdin_path.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0) _exit(127);
    }
    if (!launch.stdout_closed) {
      const int out = open(launch.stdout_path.c_str(),
                           O_WRONLY | O_CREAT | (launch.append_stdout ? O_APPEND : O_TRUNC), 0666);
      if (out < 0 || dup2(out, 1) < 0) _exit(127);
    }
    if (launch.stderr_path.empty()) {
      close(2);
    } else {
      const int err = open(launch.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (err < 0 || dup2(err, 2) < 0) _exit(127);
    }
    if (launch.stdout_closed) close(1);  // after standard error, which may have been opened on 1
    if (launch.file_size_limit) {
      // Soft and hard limits are equal, so an unprivileged program cannot raise its own; the limit
      // survives execv.
      const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // Every other descriptor of the test process stays out of the program.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

Outcome finish(pid_t child, const Launch& launch) {
  Outcome result;
  int status = 0;
  struct rusage usage {};
  // After a failed fork or wait the status stays -1, which no real exit status (0 to 255) can
  // equal.
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return result;
  // A child ended by SIGTERM, signal 15, gives 128 + 15 = 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux reports ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
  result.peak_resident_bytes = static_cast<long long>(usage.ru_maxrss) * 1024;
  if (launch.collect_stdout && !launch.stdout_closed) result.out = read_file(launch.stdout_path);
  if (launch.collect_stderr && !launch.stderr_path.empty()) result.err = read_file(launch.stderr_path);
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string, just as an empty file does.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<uid_t> normal_user(std::string& why) {
  if (geteuid() != 0) return geteuid();
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    why = "running as root without /usr/bin/setpriv to run as another user";
    return std::nullopt;
  }
  return nobody;
}

void ProgramTest::SetUp() {
  std::string pattern = (fs::path(::testing::TempDir()) / "mxdimport_XXXXXX").string();
  // mkdtemp fills in the X's in place and creates the folder with mode 0700.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void ProgramTest::TearDown() {
  std::error_code ignored;
  // The body runs before the iterator descends into an entry, so a folder that a test closed is
  // reopened in time to be walked.
  for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
    if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

std::string ProgramTest::path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

Outcome ProgramTest::run(const std::vector<std::string>& args, const std::string& stdout_path) const {
  Launch launch;
  launch.args = args;
  launch.stdout_path = stdout_path.empty() ? path(".stdout") : stdout_path;
  launch.collect_stdout = launch.stdout_path == path(".stdout");
  launch.stderr_path = path(".stderr");
  return run(launch);
}

Outcome ProgramTest::run(Launch launch) const {
  // Filled in on the local copy, so start and finish see the same path.
  if (launch.stdout_path.empty()) launch.stdout_path = path(".stdout");
  return finish(start(launch), launch);
}

std::vector<std::string> ProgramTest::folder_entries(const std::string& folder) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != ".stdout" && name != ".stderr" && name != ".programs") names.push_back(name);
  }
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProgramTest::program_for_everyone() {
  const fs::path programs = fs::path(dir_) / ".programs";
  fs::create_directories(programs);
  for (const char* file : {MXDIMPORT, VELDER, WMXHOST})
    fs::copy_file(file, programs / fs::path(file).filename(), fs::copy_options::overwrite_existing);
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(programs, open_to_all);
  // Other users need execute permission on this parent too, or they could not reach the programs
  // folder.
  fs::permissions(dir_, open_to_all);
  return (programs / fs::path(MXDIMPORT).filename()).string();
}

}  // namespace mxdtest
