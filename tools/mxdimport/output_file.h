// Where an output goes, and an output that appears whole or not at all.
//
// A regular file (new, or existing and then replaced) is written to a
// temporary file beside it, which is renamed into place when complete; until
// then an existing file stays as it was. A symlink is followed to the file
// it names, which is replaced there, so the link stays. A file that is not
// regular (a device such as /dev/null, a FIFO, a socket) is written in
// place, and /dev/stdout, /dev/fd/N and the like mean the open descriptor.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace mxd {

// Why the output could not be written, as one line naming the file.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes to a file descriptor in large blocks and remembers the first
// error, which an ostream alone would reduce to a bad bit.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  int error_number() const { return error_number_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();

  int fd_;
  std::vector<char> bytes_;
  int error_number_ = 0;
};

// A folder held open for the files made in it: their opens, renames and
// the sync go through its descriptor, so they stay in this folder even
// when a name on the way to it is changed meanwhile.
class OpenFolder {
 public:
  // Throws OutputError naming `path` (as messages show it).
  explicit OpenFolder(const std::string& path);
  // Takes `fd`, a folder opened for reading.
  OpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // `name` inside it, as messages show it.
  std::string path_of(const std::string& name) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// What an output path names, found and checked before any work is done:
// everything that can be known then (a folder, a name too long, a folder or
// a file the user may not write, a dangling or refused link) throws
// OutputError here rather than after a long import.
class OutputTarget {
 public:
  enum class Kind {
    kReplace,     // a regular file, new or replaced by a rename
    kInPlace,     // an existing file that is not regular: opened and written
    kDescriptor,  // an open descriptor of this process
  };

  static OutputTarget resolve(const std::string& path);
  // The open descriptor `fd`, as messages name it (`shown`): "standard output".
  static OutputTarget descriptor(int fd, const std::string& shown);
  // The file `name` inside `folder`, which is never followed when it is a
  // link: a link there is replaced by the new file, and the file it names
  // stays as it was. Only a folder there is refused.
  static OutputTarget beneath(std::shared_ptr<const OpenFolder> folder, const std::string& name);

  const std::string& path() const { return path_; }
  Kind kind() const { return kind_; }
  // The file that is written or replaced: the path, or where its links lead.
  const std::string& file() const { return file_; }
  int descriptor() const { return descriptor_; }
  // The file that is replaced, when there is one.
  const struct stat* existing() const { return has_existing_ ? &existing_ : nullptr; }
  // Where a replaced file is made and renamed, or a file inside OUTDIR is
  // opened: its folder and its name there.
  bool has_folder() const { return folder_ != nullptr; }
  const OpenFolder& folder() const { return *folder_; }
  const std::string& name() const { return name_; }

 private:
  std::string path_;
  std::shared_ptr<const OpenFolder> folder_;
  std::string name_;
  Kind kind_ = Kind::kReplace;
  std::string file_;
  int descriptor_ = -1;
  bool has_existing_ = false;
  struct stat existing_ {};
};

// A descriptor name or an existing file that is not regular nor a folder:
// written as a stream, never replaced.
bool names_a_stream(const std::string& path);

class OutputFile {
 public:
  // Starts writing: creates the temporary file (which a signal removes), or
  // opens the file in place. Throws OutputError.
  explicit OutputFile(const OutputTarget& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return stream_; }
  const OutputTarget& target() const { return target_; }

  // What is written so far, handed to the file. Throws OutputError.
  void flush();
  // For a file written as it goes (a report of a line per input): in place
  // at once with what it holds so far, an existing one replaced whole; what
  // is written after goes into it there, and commit() puts it on the disk.
  // Throws OutputError.
  void place_early();
  // Writes everything out, to the disk too, and puts the file in place.
  // Throws OutputError; the temporary file is then removed.
  void commit();
  // Several outputs of one input: every one is complete on the disk before
  // the first is renamed, and the renames are not cut by a signal, so they
  // all appear or none does. `may_rename`, when given, is asked before
  // each rename, inside that guard; false stops them with OutputError.
  static void commit_all(const std::vector<OutputFile*>& files, const std::function<bool()>& may_rename = {});

 private:
  [[noreturn]] void fail(const std::string& what, int error_number);
  void finish();         // complete on the disk; nothing renamed yet
  void put_in_place();   // the rename, with the ending signals held
  void sync_folder();
  void abandon();        // closes and removes what is not committed

  OutputTarget target_;
  std::string temp_name_;  // inside the target's folder
  int temp_slot_ = -1;
  int fd_ = -1;
  bool owns_fd_ = false;
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::ostream stream_;
  bool committed_ = false;
};

}  // namespace mxd
