// What a batch remembers of OUTDIR between runs, so that --update is never
// stale: one entry per input it has seen, with the key of the input as it
// was (size, modification time, content hash), each output it wrote with
// what made it (the input's hash, the options that shape the format, the
// program's version, the plug-in's hash) and the output's own size and time,
// and the input's last report record. The file is JSON, one entry a line,
// written whole and renamed into place; the format is in mxdimport(1).
//
// Nothing in it is trusted for more than a comparison: a manifest that
// cannot be read, is someone else's or is of a newer format counts as
// absent, and its numbers size nothing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "output_file.h"
#include "run_lock.h"
#include "worker_result.h"

namespace mxd {

// In OUTDIR: the manifest, and the file whose lock a batch holds while it works there.
constexpr char manifest_name[] = ".mxdimport-manifest";
constexpr char manifest_lock_name[] = ".mxdimport-manifest.lock";
// Version 2 added what a drawing holds (its counts by kind, layers and
// extent), each output's sheet and each failed item's reason; version 1 is
// still read, without them.
constexpr int manifest_version = 2;

// What tells a file from the same file changed, short of its content.
struct FileStamp {
  std::uint64_t size_bytes = 0;
  std::int64_t mtime_s = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp& o) const {
    return size_bytes == o.size_bytes && mtime_s == o.mtime_s && mtime_ns == o.mtime_ns;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp stamp_of(const struct stat& st);

struct InputKey {
  FileStamp stamp;
  std::string hash;  // content_hash()
};

// What made an output: equal in every field, equal bytes.
struct Maker {
  std::string input_hash;
  std::string options;  // shaping_options() of its format
  std::string program;  // the program's version
  std::string plugin;   // the plug-in file's content hash
  bool operator==(const Maker& o) const {
    return input_hash == o.input_hash && options == o.options && program == o.program && plugin == o.plugin;
  }
};

struct RecordedOutput {
  std::string file;  // inside OUTDIR: "2019/a.dxf"
  Maker made_by;
  FileStamp stamp;   // as written; a file changed since is no longer the batch's
  std::optional<Sheet> sheet;  // a PDF's or PNG's
};

// How the input's last run went, as the report said it.
struct RecordedRun {
  std::string status;  // status_text()
  bool read = false;
  bool broken = false;  // WorkerResult::broken
  std::uint64_t num_items = 0;
  std::optional<DrawingFigures> figures;  // none when not read, or not kept (version 1)
  std::vector<FailedItem> failed_items;
  // WorkerResult's: what is wrong with a broken file, when the inspector
  // could tell, and why the input was not read or not written.
  std::string broken_class;
  std::string broken_what;
  std::string reason;
  std::string program;  // what read it
  std::string plugin;
};

struct ManifestEntry {
  std::string input;  // as the batch was given it
  InputKey key;       // as it was when last run or checked
  std::vector<RecordedOutput> outputs;
  RecordedRun last_run;
};

// The version of the program and the plug-in of this run.
struct Makers {
  std::string program;
  std::string plugin;
};

class Manifest {
 public:
  // OUTDIR's manifest. One that is missing is empty; one that is damaged,
  // foreign or newer is empty too, and distrust() says why.
  static Manifest read(const OpenFolder& output_dir);

  bool trusted() const { return distrust_.empty(); }
  const std::string& distrust() const { return distrust_; }

  const ManifestEntry* find(const std::string& input) const;
  // Replaces the input's entry.
  void put(ManifestEntry entry);
  void erase(const std::string& input);
  const std::map<std::string, ManifestEntry>& entries() const { return entries_; }

  // Whether it differs from the file in OUTDIR.
  bool changed() const { return changed_; }
  // Into OUTDIR, whole or not at all. Throws OutputError.
  void write(const std::shared_ptr<const OpenFolder>& output_dir);

 private:
  std::map<std::string, ManifestEntry> entries_;
  std::string distrust_;
  bool changed_ = false;
};

// The lock on OUTDIR that a batch holds while it works there: a second
// batch on the same OUTDIR is refused at once, as
//   "OUTDIR is in use by another mxdimport (pid N)".
class OutputDirLock {
 public:
  // Throws OutputError.
  explicit OutputDirLock(const OpenFolder& output_dir);

 private:
  RunLock lock_;
};

// The key of the input at `path` now (its links followed): its stamp, and
// its content hashed again only when the stamp differs from `known`'s.
// None when it is no regular file or cannot be read.
std::optional<InputKey> input_key(const std::string& path, const ManifestEntry* known);

// Whether `input` (as a batch names the drawings of a folder INPUT) lies
// beneath `folder` (as the INPUT was given, with or without slashes at its end).
bool is_beneath(const std::string& input, const std::string& folder);

// A folder INPUT of the run, as given, and whether the run found any
// drawing beneath it.
struct InputFolder {
  std::string path;
  bool holds_a_drawing = true;
};

// --delete: the outputs the manifest lists of inputs that are gone from
// beneath one of `folders`. Each is removed when it is still the file that
// was written, found inside OUTDIR without following a link; none of `keep`
// (this run's outputs, inside OUTDIR, in lower case) is touched. One line
// on `lines` each, "deleted out/a.dxf (its input in/a.mxd is gone)", and
// the entry goes from the manifest; with `dry_run`, "would delete ..." and
// nothing changes. A file changed since it was written is kept, with a line
// on standard error. Folders of OUTDIR that this leaves empty go too.
// Beneath a folder that holds no drawing at all now (a disk that is not
// mounted on its mount point looks so) nothing goes: one warning on
// standard error names the folder and counts the outputs it keeps.
void delete_outputs_of_gone_inputs(Manifest& manifest, const std::vector<InputFolder>& folders,
                                   const std::set<std::string>& keep,
                                   const std::shared_ptr<const OpenFolder>& output_dir, bool dry_run,
                                   std::ostream& lines);

}  // namespace mxd
