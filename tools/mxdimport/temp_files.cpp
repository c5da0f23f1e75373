#include "temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace mxd {
namespace {

struct TemporaryFile {
  pid_t owner = 0;  // 0: a free slot
  int folder_fd = AT_FDCWD;
  std::string name;
};

// Changed only while the ending signals are held, so the handler never
// sees a slot half written.
std::vector<TemporaryFile>& temporary_files() {
  static std::vector<TemporaryFile> files;
  return files;
}

void remove_and_die(int signal_number) {
  const pid_t self = getpid();
  for (const TemporaryFile& file : temporary_files())
    if (file.owner == self) unlinkat(file.folder_fd, file.name.c_str(), 0);
  // The signal is held while its handler runs: it ends the process, with
  // the default action, as soon as the handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void remove_temporary_files_on_signals() {
  temporary_files().reserve(8);
  handle_ending_signals(remove_and_die);
}

int remember_temporary_file(int folder_fd, const std::string& name) {
  EndingSignalsHeld held;
  std::vector<TemporaryFile>& files = temporary_files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].owner == 0) {
      files[i] = {getpid(), folder_fd, name};
      return static_cast<int>(i);
    }
  }
  files.push_back({getpid(), folder_fd, name});
  return static_cast<int>(files.size() - 1);
}

void forget_temporary_file(int slot) {
  EndingSignalsHeld held;
  std::vector<TemporaryFile>& files = temporary_files();
  if (slot >= 0 && static_cast<std::size_t>(slot) < files.size()) files[static_cast<std::size_t>(slot)] = {};
}

std::string temporary_name_for(const std::string& name, pid_t pid) {
  // The longest name a folder takes is 255 bytes; a long name keeps its
  // start and its end, where formats of one input differ.
  constexpr std::size_t longest_kept = 200;
  const std::string kept =
      name.size() > longest_kept ? name.substr(0, longest_kept - 20) + name.substr(name.size() - 20) : name;
  return "." + kept + ".mxdimport-" + std::to_string(pid) + ".tmp";
}

}  // namespace mxd
