// The built mxdimport run as a user runs it, in a child process: with its
// standard descriptors set up as a shell would, limits, another user, and a
// way to watch it and signal it while it works.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mxdtest {

struct Outcome {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  long long peak_resident_bytes = 0;  // the most memory it held, as the kernel counts it
  std::string out;
  std::string err;
};

struct Launch {
  std::vector<std::string> args;
  std::string program = MXDIMPORT;
  std::string stdin_path;  // opened as `<` opens it; empty: the test's own standard input
  std::string stdout_path;   // required, unless closed
  bool stdout_closed = false;  // as `>&-`
  bool append_stdout = false;  // as `>>` opens it
  bool collect_stdout = true;  // read back into Outcome::out
  std::string stderr_path;   // empty: standard error closed, as `2>&-`
  bool collect_stderr = true;  // read back into Outcome::err
  std::optional<rlim_t> file_size_limit;
  std::optional<uid_t> user;  // run as this user and its group, through setpriv
};

// Starts the program; returns its process id, or -1.
pid_t start(const Launch& launch);
// Waits for it and collects what it wrote.
Outcome finish(pid_t child, const Launch& launch);

std::string read_file(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);

// The user that tests which need one that is not root run as: the current
// one when it is not root, else nobody through setpriv. Empty, with the
// reason in `why`, when there is none.
std::optional<uid_t> normal_user(std::string& why);

// Each test gets a fresh folder, removed afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const;
  // Runs mxdimport with `args`; standard output goes to `stdout_path` when
  // one is given (and is then not collected).
  Outcome run(const std::vector<std::string>& args, const std::string& stdout_path = {}) const;
  Outcome run(Launch launch) const;
  // Names in the folder, the hidden ones (where temporary files would be) too.
  std::vector<std::string> folder_entries(const std::string& folder) const;

  // Copies mxdimport and its libraries into a fresh folder that every user
  // may read and enter, and makes `dir_` open to every user too: the build
  // tree may be closed to all but its owner. Returns the copied program.
  std::string program_for_everyone();

  std::string dir_;
};

}  // namespace mxdtest
