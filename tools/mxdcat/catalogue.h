// The catalogue: one SQLite database that any SQLite client may read. Its
// schema is versioned in PRAGMA user_version (schema_version below) and
// documented in mxdcat(1); a catalogue of an older schema is brought up to
// this one when update opens it, one of a newer one is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "drawing_record.h"
#include "run_lock.h"
#include "sqlite.h"

namespace mxdcat {

constexpr int schema_version = 1;

// Why the catalogue cannot be used, as one line that names it.
class CatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// statfs's f_type of a folder; none when statfs cannot tell.
using FileSystemType = std::function<std::optional<long>(const std::string& folder)>;
std::optional<long> statfs_type(const std::string& folder);

// The name of the network file system of f_type `type` ("NFS", "SMB2", ...),
// on which SQLite's WAL cannot share its index between machines; nullptr
// for any other.
const char* network_file_system_name(long type);

// What SQLite said of the catalogue at `path`, as one line that names it
// (a file that is no database, or a damaged one, in those words).
[[noreturn]] void throw_catalogue_error(const std::string& path, const SqliteError& e);

enum class Access {
  kRead,    // read-only, as find, html and check open it
  kUpdate,  // update: made when missing, migrated, locked against a second update
};

class Catalogue {
 public:
  // Opens `path` read-only first and checks that it is a catalogue SQLite
  // can read (and, for kRead, of this schema); only then, for kUpdate,
  // read-write: the schema made or brought up to date, WAL or on a network
  // file system the rollback journal (said on `notes`), and the update lock
  // taken, which refuses a second update at once. A file that is no
  // database or a damaged one is left as it is, and so is an SQLite
  // database of something else. `file_system` tells the type of the
  // catalogue's folder. Throws CatalogueError.
  static std::unique_ptr<Catalogue> open(const std::string& path, Access access, std::ostream& notes,
                                         const FileSystemType& file_system = statfs_type);
  ~Catalogue();

  Sqlite& db() { return *db_; }
  // Nothing is written to a file whose pages do not hold together: SQLite's
  // quick check of every page, once, before the first write (it takes a
  // time that grows with the file, which a run that writes nothing is
  // spared). Throws CatalogueError.
  void check_pages();
  const std::string& path() const { return path_; }

 private:
  Catalogue(std::string path, std::unique_ptr<Sqlite> db) : path_(std::move(path)), db_(std::move(db)) {}
  std::string path_;
  std::unique_ptr<Sqlite> db_;
  std::unique_ptr<mxd::RunLock> lock_;
  bool pages_checked_ = false;
};

// Brings `db` from its user_version to steps.size(): the steps after that
// version, each in a transaction of its own that also sets user_version
// (steps[0] makes version 1). Throws SqliteError.
void migrate(Sqlite& db, const std::vector<std::string_view>& steps);

// A drawing's path as the catalogue keeps it: the UTF-8 text, and the
// bytes in hexadecimal when they are not UTF-8 ("" when they are).
struct StoredPath {
  std::string text;
  std::string hex;
};
StoredPath stored_path(std::string_view bytes);
// The bytes a stored path stands for.
std::string path_bytes(const StoredPath& path);

// What the full-text index holds of a text, and what a word searched for
// is turned into: a '.' stays only between two digits ("144.2", "0.1"), so
// that a number keeps its point and a sentence's full stop parts words.
std::string search_form(std::string_view utf8_text);

// Writes the drawing at `path` in one transaction: a new entry, or, when
// `id` is given, that entry replaced (it keeps its id and the time it was
// added). `program` is the version that read it. Returns its id.
std::int64_t write_drawing(Sqlite& db, std::string_view path, const DrawingRecord& record, std::optional<std::int64_t> id,
                           const std::string& program);
// The entry `id` now stands for the same file at `path` with `mtime_ns`.
void move_drawing(Sqlite& db, std::int64_t id, std::string_view path, std::int64_t mtime_ns);
void remove_drawing(Sqlite& db, std::int64_t id);

// Groups of duplicates among drawings: identical files (one content hash),
// then drawings of one geometry in files that are not all the same; each
// group's members by their index in `drawings`, in that order, the groups
// of a kind in the order of their first member.
struct Hashes {
  std::string content_hash;
  std::string geometry_hash;
};
struct DuplicateGroup {
  const char* kind;  // "identical" or "geometry"
  std::string hash;
  std::vector<std::size_t> members;
};
std::vector<DuplicateGroup> duplicate_groups(const std::vector<Hashes>& drawings);

// Seconds since 1970, UTC, now.
std::int64_t now_seconds();

}  // namespace mxdcat
