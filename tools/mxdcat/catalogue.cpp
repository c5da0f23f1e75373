/*
 * Decides whether an SQLite file may be used as a catalogue, brings it to the current schema and
 * writes drawings into it. Catalogue::open first looks at an existing file read-only; an update
 * then takes a lock, opens the file read-write, sets the journal and runs migrate, while a reader
 * stops at a read-only connection. The functions that write, move and remove a drawing work on
 * that connection, each in a transaction of its own. Triggers in the schema carry every change of
 * search_text into the full-text index, so those functions touch only search_text. SQLite errors
 * met while opening or checking become one-line CatalogueErrors that name the file.
 */
#include "catalogue.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <algorithm>
#include <ostream>
#include <vector>

#include "convert/text/encoding.h"
#include "run_lock.h"

namespace mxdcat {
namespace {

// The schema, one step per version: a catalogue of version N gets the
// steps after N, each in a transaction of its own that also sets
// user_version, so that an interrupted migration resumes where it stopped.
// A new version is a step added here, never a step changed.
constexpr const char* schema_steps[] = {
    // 1
    R"sql(
CREATE TABLE catalogue (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE drawings (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  path_hex TEXT NOT NULL DEFAULT '',
  size_bytes INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  content_hash TEXT NOT NULL,
  read INTEGER NOT NULL,
  broken_class TEXT NOT NULL DEFAULT '',
  broken_what TEXT NOT NULL DEFAULT '',
  reader_message TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  items INTEGER NOT NULL DEFAULT 0,
  lines INTEGER NOT NULL DEFAULT 0,
  circles INTEGER NOT NULL DEFAULT 0,
  arcs INTEGER NOT NULL DEFAULT 0,
  polylines INTEGER NOT NULL DEFAULT 0,
  texts INTEGER NOT NULL DEFAULT 0,
  dimensions INTEGER NOT NULL DEFAULT 0,
  holes INTEGER NOT NULL DEFAULT 0,
  failed INTEGER NOT NULL DEFAULT 0,
  min_x REAL, min_y REAL, max_x REAL, max_y REAL,
  short_side_mm REAL, long_side_mm REAL,
  geometry_hash TEXT NOT NULL DEFAULT '',
  read_by TEXT NOT NULL,
  extraction INTEGER NOT NULL,
  added_at INTEGER NOT NULL,
  read_at INTEGER NOT NULL,
  UNIQUE (path, path_hex)
);
CREATE INDEX drawings_by_hash ON drawings (content_hash);
CREATE INDEX drawings_by_geometry ON drawings (geometry_hash);
CREATE INDEX drawings_by_size ON drawings (short_side_mm, long_side_mm);
CREATE INDEX drawings_by_mtime ON drawings (mtime_ns);
CREATE TABLE layers (
  drawing INTEGER NOT NULL REFERENCES drawings (id) ON DELETE CASCADE,
  number INTEGER, name TEXT NOT NULL, items INTEGER NOT NULL);
CREATE INDEX layers_by_drawing ON layers (drawing);
CREATE INDEX layers_by_name ON layers (name COLLATE NOCASE);
CREATE TABLE fonts (
  drawing INTEGER NOT NULL REFERENCES drawings (id) ON DELETE CASCADE,
  name TEXT NOT NULL, texts INTEGER NOT NULL);
CREATE INDEX fonts_by_drawing ON fonts (drawing);
CREATE TABLE texts (
  drawing INTEGER NOT NULL REFERENCES drawings (id) ON DELETE CASCADE,
  text TEXT NOT NULL, in_dimension INTEGER NOT NULL, x REAL, y REAL, height REAL);
CREATE INDEX texts_by_drawing ON texts (drawing);
CREATE TABLE holes (
  drawing INTEGER NOT NULL REFERENCES drawings (id) ON DELETE CASCADE,
  diameter REAL NOT NULL, x REAL, y REAL,
  kind TEXT NOT NULL CHECK (kind IN ('hole', 'circle')), name TEXT NOT NULL);
CREATE INDEX holes_by_diameter ON holes (diameter);
CREATE INDEX holes_by_drawing ON holes (drawing);
CREATE TABLE dimensions (
  drawing INTEGER NOT NULL REFERENCES drawings (id) ON DELETE CASCADE,
  text TEXT NOT NULL, value REAL, kind TEXT NOT NULL, name TEXT NOT NULL);
CREATE INDEX dimensions_by_drawing ON dimensions (drawing);
CREATE TABLE thumbnails (
  drawing INTEGER PRIMARY KEY REFERENCES drawings (id) ON DELETE CASCADE,
  png BLOB NOT NULL);
CREATE TABLE search_text (
  drawing INTEGER PRIMARY KEY REFERENCES drawings (id) ON DELETE CASCADE,
  title TEXT NOT NULL, texts TEXT NOT NULL, layers TEXT NOT NULL, path TEXT NOT NULL);
CREATE VIRTUAL TABLE search USING fts5 (title, texts, layers, path,
  content = 'search_text', content_rowid = 'drawing',
  tokenize = "unicode61 remove_diacritics 2 tokenchars '.'");
CREATE TRIGGER search_text_inserted AFTER INSERT ON search_text BEGIN
  INSERT INTO search (rowid, title, texts, layers, path) VALUES (new.drawing, new.title, new.texts, new.layers, new.path);
END;
CREATE TRIGGER search_text_deleted AFTER DELETE ON search_text BEGIN
  INSERT INTO search (search, rowid, title, texts, layers, path)
    VALUES ('delete', old.drawing, old.title, old.texts, old.layers, old.path);
END;
CREATE TRIGGER search_text_updated AFTER UPDATE ON search_text BEGIN
  INSERT INTO search (search, rowid, title, texts, layers, path)
    VALUES ('delete', old.drawing, old.title, old.texts, old.layers, old.path);
  INSERT INTO search (rowid, title, texts, layers, path) VALUES (new.drawing, new.title, new.texts, new.layers, new.path);
END;
)sql",
};
// migrate runs to the end of the array, while checked_version compares with schema_version. With
// one step more than schema_version, an update would leave a file that the next open refuses as
// too new.
static_assert(sizeof schema_steps / sizeof schema_steps[0] == schema_version, "one step per schema version");

// File systems on which SQLite's WAL cannot share its memory between
// machines, by statfs's f_type.
struct NetworkFs {
  // Held as long because statfs_type returns long. The casts in the table let values above
  // 0x7FFFFFFF stand in a braced initialiser where long has 32 bits, which would otherwise be
  // refused as narrowing.
  long magic;
  const char* name;
};
constexpr NetworkFs network_file_systems[] = {
    {NFS_SUPER_MAGIC, "NFS"},          {SMB_SUPER_MAGIC, "SMB"},
    {static_cast<long>(0xFF534D42), "CIFS"}, {static_cast<long>(0xFE534D42), "SMB2"},
    {CODA_SUPER_MAGIC, "Coda"},        {AFS_SUPER_MAGIC, "AFS"},
    {V9FS_MAGIC, "9P"},                {static_cast<long>(0x00C36400), "Ceph"},
    {static_cast<long>(0x65735546), "FUSE"},  // sshfs and other user-space mounts
    {static_cast<long>(0x6B414653), "AFS (kAFS)"},
    {static_cast<long>(0x013111A8), "IBRIX"}, {static_cast<long>(0x47504653), "GPFS"},
    {static_cast<long>(0x0BD00BD0), "Lustre"},
};

// Only the text of the path is looked at: "a/b.db" gives "a", "b.db" gives "." and "/b.db" gives
// "/", where cutting at the slash would leave an empty name.
std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}


// What the read-only look finds: the schema's version, or a refusal.
int checked_version(const std::string& path, Access access) {
  // CatalogueErrors thrown in this block pass the handler below, which takes only SqliteError, so
  // a refusal keeps its own wording.
  try {
    // A connection of its own, closed on return, so that a refused file has never been open for
    // writing.
    Sqlite ro(path, SQLITE_OPEN_READONLY);
    // Reading the schema reads the header and the first pages, where a
    // file that is no database, or a damaged one, shows itself.
    ro.integer("SELECT count(*) FROM sqlite_master");
    const auto version = static_cast<int>(ro.integer("PRAGMA user_version"));
    // Version 0 is a database that holds nothing yet (a new file); one
    // that holds tables of its own is another program's, never written to.
    const bool ours = version == 0 ? ro.integer("SELECT count(*) FROM sqlite_master") == 0
                                   : ro.integer("SELECT count(*) FROM sqlite_master WHERE name = 'drawings'") == 1;
    // The version number alone proves nothing, since any program may set user_version. A file of
    // version 1 without a 'drawings' table is refused, and so is one of version 0 that already
    // holds a table.
    if (!ours) throw CatalogueError(path + ": an SQLite database, but not a catalogue of mxdcat's; it is left as it is");
    if (version > schema_version)
      throw CatalogueError(path + ": a catalogue of schema version " + std::to_string(version) +
                           ", newer than this mxdcat's (" + std::to_string(schema_version) +
                           "): it needs an mxdcat that knows schema version " + std::to_string(version));
    // Only a reader is turned away here: for an update, version 0 is the ordinary start, and
    // migrate then runs every step.
    if (access == Access::kRead && version == 0)
      throw CatalogueError(path + ": an empty database, not yet a catalogue ('mxdcat update " + path + " FOLDER' makes it one)");
    if (access == Access::kRead && version < schema_version)
      throw CatalogueError(path + ": a catalogue of schema version " + std::to_string(version) + "; 'mxdcat update' brings it to " +
                           std::to_string(schema_version));
    // open ignores this number and uses the call for its refusals. migrate reads user_version
    // again under the update lock, as another update may have changed it in between.
    return version;
  } catch (const SqliteError& e) {
    throw_catalogue_error(path, e);
  }
}

}  // namespace

// SQLite's extended result codes keep the primary code in the low byte, hence the mask: 267
// (SQLITE_CORRUPT_VTAB) gives 11 (SQLITE_CORRUPT), which is not SQLITE_NOTADB and so reads as
// damaged. Errors that are not damage, such as a busy file, keep SQLite's message alone.
void throw_catalogue_error(const std::string& path, const SqliteError& e) {
  if (!e.damaged()) throw CatalogueError(path + ": " + e.what());
  throw CatalogueError(path + ": " + ((e.code() & 0xff) == SQLITE_NOTADB ? "not an SQLite database" : "a damaged SQLite database") +
                       " (" + e.what() + "); it is left as it is");
}

// The result is cast because the type of f_type differs between architectures. When there is none,
// open takes the folder for a local one and chooses WAL.
std::optional<long> statfs_type(const std::string& folder) {
  struct statfs st {};
  if (::statfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<long>(st.f_type);
}

const char* network_file_system_name(long type) {
  for (const NetworkFs& fs : network_file_systems)
    if (type == fs.magic) return fs.name;
  return nullptr;
}

// steps[N] leads from version N to N + 1, so a file at version 0 starts with steps[0], and one
// already at steps.size() or beyond is left untouched. A negative user_version counts as 0;
// converted to size_t as it is, it would become a huge number and skip every step.
void migrate(Sqlite& db, const std::vector<std::string_view>& steps) {
  for (auto version = static_cast<std::size_t>(std::max<std::int64_t>(0, db.integer("PRAGMA user_version")));
       version < steps.size(); ++version) {
    Transaction t(db);
    db.exec(steps[version]);
    db.exec("PRAGMA user_version = " + std::to_string(version + 1));
    t.commit();
  }
}

std::unique_ptr<Catalogue> Catalogue::open(const std::string& path, Access access, std::ostream& notes,
                                           const FileSystemType& file_system) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes the test below. A failed stat
  // ends a read with its errno, while an update goes on and lets SQLite create the file.
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && access == Access::kRead) throw CatalogueError(path + ": " + std::strerror(errno));
  if (exists && !S_ISREG(st.st_mode)) throw CatalogueError(path + ": not a regular file");
  // Comes before the lock, so that a file refused here does not get a lock file beside it.
  if (exists) checked_version(path, access);
  if (access == Access::kRead) {
    auto db = std::make_unique<Sqlite>(path, SQLITE_OPEN_READONLY);
    // Waits up to ten seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db->get(), 10'000);
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<Catalogue>(new Catalogue(path, std::move(db)));
  }
  // Taken before the read-write connection exists, so that one process at a time changes the
  // journal and the schema. If opening the database then throws, unwinding lets the lock go.
  std::unique_ptr<mxd::RunLock> lock;
  try {
    // Beside the catalogue, as SQLite's own files are.
    lock = std::make_unique<mxd::RunLock>(AT_FDCWD, path + ".lock", path + ".lock");
  } catch (const mxd::RunLockError& e) {
    if (!e.held()) throw CatalogueError(e.what());
    throw CatalogueError(path + ": another 'mxdcat update' is at work on it" +
                         (e.holder().empty() ? std::string() : " (pid " + e.holder() + ")") + "; try again when it is done");
  }
  std::unique_ptr<Catalogue> catalogue;
  try {
    auto db = std::make_unique<Sqlite>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    catalogue.reset(new Catalogue(path, std::move(db)));
    // From here the lock lives as long as the catalogue, and a throw further down closes the
    // database before giving it up.
    catalogue->lock_ = std::move(lock);
    Sqlite& d = catalogue->db();
    sqlite3_busy_timeout(d.get(), 10'000);
    const std::optional<long> type = file_system(folder_of(path));
    const char* network = type ? network_file_system_name(*type) : nullptr;
    Statement mode = d.prepare("PRAGMA journal_mode");
    // WAL is wanted exactly when the folder is not on a network file system, and a mismatch means
    // that the journal will change. A local file already in WAL and at the current version skips
    // the page check; a new local file, in rollback mode at version 0, gets it.
    const bool wal = mode.step() && mode.text(0) == "wal";
    // Runs the statement to its end: SQLite refuses to switch into or out of WAL while another
    // statement on the connection is still active.
    while (mode.step()) {
    }
    // Setting the journal or the schema writes to the file.
    if (wal != (network == nullptr) || d.integer("PRAGMA user_version") < schema_version) catalogue->check_pages();
    if (network != nullptr) {
      notes << "mxdcat: " << path << ": on a network file system (" << network
            << "), where WAL does not work: the rollback journal instead, so a search waits while a drawing is written\n";
      d.exec("PRAGMA journal_mode = DELETE");
    } else {
      d.exec("PRAGMA journal_mode = WAL");
      d.exec("PRAGMA synchronous = NORMAL");
      // A checkpoint waits for its fsync while no drawing is written: one
      // every 40 MB of the log rather than every 4 MB (a page changed again
      // and again, as the full-text index's are, is copied once).
      d.exec("PRAGMA wal_autocheckpoint = 10000");
    }
    d.exec("PRAGMA foreign_keys = ON");
    migrate(d, std::vector<std::string_view>(std::begin(schema_steps), std::end(schema_steps)));
  } catch (const SqliteError& e) {
    throw_catalogue_error(path, e);
  }
  return catalogue;
}

// The argument 1 ends the check at the first problem, which is enough to refuse the file. The flag
// is set only after an "ok", so a check that failed is made again on the next call.
void Catalogue::check_pages() {
  if (pages_checked_) return;
  try {
    Statement check = db_->prepare("PRAGMA quick_check(1)");
    const std::string verdict = check.step() ? check.text(0) : std::string("no answer");
    while (check.step()) {
    }
    if (verdict != "ok")
      throw CatalogueError(path_ + ": a damaged SQLite database (" + verdict + "); it is left as it is (mxdcat check " +
                           path_ + " says more)");
  } catch (const SqliteError& e) {
    throw_catalogue_error(path_, e);
  }
  pages_checked_ = true;
}

// Members are destroyed in reverse order of declaration, which would release lock_ before db_. The
// explicit resets turn that round; otherwise another update could start while this connection is
// still closing.
Catalogue::~Catalogue() {
  db_.reset();  // the catalogue closed before the lock goes
  lock_.reset();
}

// For bytes that are not UTF-8 the text is for reading and searching, and the hexadecimal keeps
// the exact name. Two such names that come out as the same text stay apart through UNIQUE (path,
// path_hex).
StoredPath stored_path(std::string_view bytes) {
  if (mxd::is_utf8(bytes)) return {std::string(bytes), ""};
  return {mxd::utf8_from_file_name(bytes), mxd::hex_text(bytes)};
}

// Falls back to the text when the hexadecimal cannot be decoded.
std::string path_bytes(const StoredPath& path) {
  if (path.hex.empty()) return path.text;
  return mxd::bytes_of_hex(path.hex).value_or(path.text);
}

// "144.2 mm." becomes "144.2 mm ", and ".5" becomes " 5". The index's tokenizer counts '.' as part
// of a word, so a full stop left in place would make "mm." a different word from "mm". The length
// does not change, and multi-byte UTF-8 characters stay whole, as none of their bytes equals '.'.
std::string search_form(std::string_view text) {
  std::string out(text);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == '.' && !(i > 0 && digit(out[i - 1]) && i + 1 < out.size() && digit(out[i + 1]))) out[i] = ' ';
  return out;
}

// With content hashes A, A, B and one geometry hash for all three, the result is an identical
// group {0, 1} followed by a geometry group {0, 1, 2}: a drawing may stand in one group of each
// kind.
std::vector<DuplicateGroup> duplicate_groups(const std::vector<Hashes>& drawings) {
  std::map<std::string, std::vector<std::size_t>> by_content, by_geometry;
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    by_content[drawings[i].content_hash].push_back(i);
    // An empty geometry hash is left out, or all drawings without one would form a group.
    if (!drawings[i].geometry_hash.empty()) by_geometry[drawings[i].geometry_hash].push_back(i);
  }
  std::vector<DuplicateGroup> identical, geometry;
  for (auto& [hash, members] : by_content)
    if (members.size() > 1) identical.push_back({"identical", hash, members});
  for (auto& [hash, members] : by_geometry) {
    // Compares with the first member only, which is enough to find a difference. A group of one
    // never differs from itself, so no test of the size is needed.
    const bool different_files = std::any_of(members.begin(), members.end(), [&](std::size_t i) {
      return drawings[i].content_hash != drawings[members.front()].content_hash;
    });
    if (different_files) geometry.push_back({"geometry", hash, members});
  }
  // The maps run in order of hash, so the groups are sorted again. Members were added by rising
  // index, which makes front() the smallest, and groups of one kind share no member, so there are
  // no ties.
  const auto by_first = [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.members.front() < b.members.front(); };
  std::sort(identical.begin(), identical.end(), by_first);
  std::sort(geometry.begin(), geometry.end(), by_first);
  identical.insert(identical.end(), geometry.begin(), geometry.end());
  return identical;
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

namespace {

// Names each table instead of leaning on ON DELETE CASCADE, which works only where foreign_keys is
// on. Deleting from search_text fires the trigger that takes the old words out of the index. The
// caller supplies the transaction and deals with the row in drawings.
void delete_parts(Sqlite& db, std::int64_t id) {
  for (const char* sql : {"DELETE FROM layers WHERE drawing = ?1", "DELETE FROM fonts WHERE drawing = ?1",
                          "DELETE FROM texts WHERE drawing = ?1", "DELETE FROM holes WHERE drawing = ?1",
                          "DELETE FROM dimensions WHERE drawing = ?1", "DELETE FROM thumbnails WHERE drawing = ?1",
                          "DELETE FROM search_text WHERE drawing = ?1"})
    db.prepare(sql).bind(1, id).run();
}

// The line break keeps the last word of one part from running into the first of the next. Empty
// parts at the start leave no separator: "", "a" gives "a".
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '\n';
    out += p;
  }
  return out;
}

}  // namespace

// A replacement is a delete and a fresh insert under the old id, so no part of the earlier reading
// survives. As all of it is one transaction, other connections see either the old entry or the
// complete new one.
std::int64_t write_drawing(Sqlite& db, std::string_view path, const DrawingRecord& r, std::optional<std::int64_t> id,
                           const std::string& program) {
  const StoredPath stored = stored_path(path);
  const std::int64_t now = now_seconds();
  Transaction t(db);
  // Stays at the present time for a new drawing, and also when the given id has no row; in that
  // case the insert below creates the entry under that id.
  std::int64_t added = now;
  if (id) {
    Statement s = db.prepare("SELECT added_at FROM drawings WHERE id = ?1");
    s.bind(1, *id);
    if (s.step()) added = s.integer(0);
    while (s.step()) {
    }
    delete_parts(db, *id);
    db.prepare("DELETE FROM drawings WHERE id = ?1").bind(1, *id).run();
  }
  Statement ins = db.prepare(
      "INSERT INTO drawings (id, path, path_hex, size_bytes, mtime_ns, content_hash, read, broken_class, broken_what,"
      " reader_message, title, items, lines, circles, arcs, polylines, texts, dimensions, holes, failed,"
      " min_x, min_y, max_x, max_y, short_side_mm, long_side_mm, geometry_hash, read_by, extraction, added_at, read_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"
      " ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31)");
  // A NULL for an INTEGER PRIMARY KEY makes SQLite choose the id.
  if (id) ins.bind(1, *id); else ins.bind_null(1);
  ins.bind(2, stored.text).bind(3, stored.hex);
  ins.bind(4, static_cast<std::int64_t>(r.size_bytes)).bind(5, r.mtime_ns).bind(6, r.content_hash);
  ins.bind(7, std::int64_t{r.read ? 1 : 0}).bind(8, r.broken_class).bind(9, r.broken_what).bind(10, r.reader_message);
  ins.bind(11, r.title);
  // The nine counts fill ?12 to ?20, so their order here has to match the column list above, from
  // items to failed.
  int at = 12;
  for (std::uint64_t n : {r.counts.items, r.counts.lines, r.counts.circles, r.counts.arcs, r.counts.polylines,
                          r.counts.texts, r.counts.dimensions, r.counts.holes, r.counts.failed})
    ins.bind(at++, static_cast<std::int64_t>(n));
  // A sheet of 420 by 297 and one of 297 by 420 both store 297 as the short side and 420 as the
  // long one, so a search by size need not care how the sheet is turned. Without an extent all six
  // columns are NULL, which no comparison of sizes matches.
  if (r.has_extent) {
    const double w = r.max_x - r.min_x;
    const double h = r.max_y - r.min_y;
    ins.bind(21, r.min_x).bind(22, r.min_y).bind(23, r.max_x).bind(24, r.max_y);
    ins.bind(25, std::min(w, h)).bind(26, std::max(w, h));
  } else {
    for (int i = 21; i <= 26; ++i) ins.bind_null(i);
  }
  ins.bind(27, r.geometry_hash).bind(28, program).bind(29, std::int64_t{extraction_version});
  ins.bind(30, added).bind(31, now);
  ins.run();
  // Read before the inserts that follow, since each of them, on the same connection, replaces the
  // last rowid.
  const std::int64_t drawing = sqlite3_last_insert_rowid(db.get());

  Statement layer = db.prepare("INSERT INTO layers (drawing, number, name, items) VALUES (?1, ?2, ?3, ?4)");
  std::vector<std::string> layer_names;
  for (const LayerEntry& l : r.layers) {
    layer.bind(1, drawing);
    // The NULL is bound explicitly because SQLite keeps bindings when a statement is reset: a
    // layer without a number would otherwise take that of the layer before it.
    if (l.number) layer.bind(2, std::int64_t{*l.number}); else layer.bind_null(2);
    layer.bind(3, l.name).bind(4, static_cast<std::int64_t>(l.items)).run();
    layer_names.push_back(l.name);
  }
  Statement font = db.prepare("INSERT INTO fonts (drawing, name, texts) VALUES (?1, ?2, ?3)");
  for (const FontEntry& f : r.fonts) font.bind(1, drawing).bind(2, f.name).bind(3, static_cast<std::int64_t>(f.texts)).run();
  Statement text = db.prepare("INSERT INTO texts (drawing, text, in_dimension, x, y, height) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  std::vector<std::string> texts;
  for (const TextEntry& e : r.texts) {
    text.bind(1, drawing).bind(2, e.text).bind(3, std::int64_t{e.in_dimension ? 1 : 0});
    text.bind(4, e.x).bind(5, e.y).bind(6, e.height).run();
    // Dimension texts are in this list too, so the full-text search finds them along with the
    // plain ones.
    texts.push_back(search_form(e.text));
  }
  Statement hole = db.prepare("INSERT INTO holes (drawing, diameter, x, y, kind, name) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const HoleEntry& h : r.holes)
    hole.bind(1, drawing).bind(2, h.diameter).bind(3, h.x).bind(4, h.y)
        .bind(5, std::string_view(h.hole_record ? "hole" : "circle")).bind(6, h.name).run();
  Statement dim = db.prepare("INSERT INTO dimensions (drawing, text, value, kind, name) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const DimensionEntry& d : r.dimensions)
    dim.bind(1, drawing).bind(2, d.text).bind(3, d.value).bind(4, d.kind).bind(5, d.name).run();
  if (!r.thumbnail_png.empty())
    db.prepare("INSERT INTO thumbnails (drawing, png) VALUES (?1, ?2)").bind(1, drawing).bind_blob(2, r.thumbnail_png).run();
  // Goes in after the drawings row, which its foreign key refers to; the insert trigger then fills
  // the index. Layer names are joined before search_form, so a '.' that ends one name meets a line
  // break and becomes a space even if the next name starts with a digit.
  db.prepare("INSERT INTO search_text (drawing, title, texts, layers, path) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, drawing).bind(2, search_form(r.title)).bind(3, joined(texts)).bind(4, search_form(joined(layer_names)))
      .bind(5, search_form(stored.text)).run();
  t.commit();
  return drawing;
}

// Changes only the path and the modification time; the parts, added_at and read_at stay, as the
// content has not been read again.
void move_drawing(Sqlite& db, std::int64_t id, std::string_view path, std::int64_t mtime_ns) {
  const StoredPath stored = stored_path(path);
  Transaction t(db);
  db.prepare("UPDATE drawings SET path = ?2, path_hex = ?3, mtime_ns = ?4 WHERE id = ?1")
      .bind(1, id).bind(2, stored.text).bind(3, stored.hex).bind(4, mtime_ns).run();
  // The update trigger removes the old words by their old values and indexes the row anew, so the
  // former path is no longer found.
  db.prepare("UPDATE search_text SET path = ?2 WHERE drawing = ?1").bind(1, id).bind(2, search_form(stored.text)).run();
  t.commit();
}

// An id that has no entry deletes nothing and still commits.
void remove_drawing(Sqlite& db, std::int64_t id) {
  Transaction t(db);
  delete_parts(db, id);
  db.prepare("DELETE FROM drawings WHERE id = ?1").bind(1, id).run();
  t.commit();
}

}  // namespace mxdcat
