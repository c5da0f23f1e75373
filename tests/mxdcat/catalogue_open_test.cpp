// Opening a catalogue: the journal chosen by the file system it lies on
// (WAL, or the rollback journal on a network one), and the schema brought
// up step by step, with databases of other programs left alone.
#include <linux/magic.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "catalogue.h"

namespace mxdcat {
namespace {

namespace fs = std::filesystem;

// Opens catalogues in a fresh temporary folder for each test that needs one and checks the journal
// mode, the notes and the schema that result. The file system's type comes from a function made by
// pretend(), so that network file systems are tested without mounting one. The schema tests pass
// their own lists of steps to migrate() on a plain Sqlite handle, while the others go through
// Catalogue::open. Handles are closed before the files beside a database or its bytes are looked
// at.
class CatalogueOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "mxdcat_XXXXXX").string();
    // mkdtemp writes the folder's final name over the X's, so the pattern must be a writable
    // string; dir_ is set only once the folder exists.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  static std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string journal_of(Catalogue& c) {
    Statement s = c.db().prepare("PRAGMA journal_mode");
    const std::string mode = s.step() ? s.text(0) : "";
    // Runs the statement to its end, so that it holds no read lock on the database afterwards.
    while (s.step()) {
    }
    return mode;
  }

  std::string dir_;
};

// Gives a lookup that answers `type` for whatever folder it is asked about; an empty optional
// means that the type could not be told. The lookup keeps the pointer `asked`, so the string must
// outlive it.
FileSystemType pretend(std::optional<long> type, std::string* asked = nullptr) {
  return [type, asked](const std::string& folder) {
    if (asked != nullptr) *asked = folder;
    return type;
  };
}

TEST(NetworkFileSystem, IsToldByItsStatfsType) {
  const struct {
    long type;
    const char* name;
  } cases[] = {
      {NFS_SUPER_MAGIC, "NFS"},
      {SMB_SUPER_MAGIC, "SMB"},
      {static_cast<long>(0xFF534D42), "CIFS"},
      {static_cast<long>(0xFE534D42), "SMB2"},
      {static_cast<long>(0x65735546), "FUSE"},
      {V9FS_MAGIC, "9P"},
      {EXT4_SUPER_MAGIC, nullptr},
      {TMPFS_MAGIC, nullptr},
      {BTRFS_SUPER_MAGIC, nullptr},
      {XFS_SUPER_MAGIC, nullptr},
      {OVERLAYFS_SUPER_MAGIC, nullptr},
  };
  for (const auto& c : cases) {
    const char* name = network_file_system_name(c.type);
    // A row without a name is a file system on which WAL may be used: the answer must be null, not
    // an empty name.
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << std::hex << c.type;
    } else {
      ASSERT_NE(name, nullptr) << std::hex << c.type;
      EXPECT_STREQ(name, c.name);
    }
  }
}

TEST_F(CatalogueOpenTest, OnANetworkFileSystemTheRollbackJournalIsUsedAndSaidSo) {
  for (const long type : {static_cast<long>(NFS_SUPER_MAGIC), static_cast<long>(0xFE534D42)}) {
    // The type is part of the name, so the second round makes a new catalogue and does not find
    // one already on the rollback journal.
    const std::string db = path("net-" + std::to_string(type) + ".db");
    std::ostringstream notes;
    std::string asked;
    {
      // The handle lives only in this block: the catalogue is closed before the checks below and
      // the second open.
      const auto c = Catalogue::open(db, Access::kUpdate, notes, pretend(type, &asked));
      EXPECT_EQ(journal_of(*c), "delete");
    }
    EXPECT_EQ(asked, dir_) << "the folder that holds the catalogue is asked";
    const std::string name = network_file_system_name(type);
    EXPECT_NE(notes.str().find("on a network file system (" + name + "), where WAL does not work: the rollback journal"),
              std::string::npos)
        << notes.str();
    EXPECT_FALSE(fs::exists(db + "-wal"));
    // Read as any catalogue is.
    std::ostringstream none;
    const auto reader = Catalogue::open(db, Access::kRead, none);
    EXPECT_EQ(reader->db().integer("SELECT count(*) FROM drawings"), 0);
  }
}

TEST_F(CatalogueOpenTest, OnALocalFileSystemOrOneStatfsCannotTellWalIsUsedWithoutANote) {
  for (const std::optional<long> type : {std::optional<long>(EXT4_SUPER_MAGIC), std::optional<long>()}) {
    // One file for each case, so that neither finds the other's journal mode.
    const std::string db = path(type ? "local.db" : "untold.db");
    std::ostringstream notes;
    const auto c = Catalogue::open(db, Access::kUpdate, notes, pretend(type));
    EXPECT_EQ(journal_of(*c), "wal");
    EXPECT_EQ(notes.str(), "");
  }
}

TEST_F(CatalogueOpenTest, ACatalogueMovedOntoANetworkFileSystemLeavesWal) {
  const std::string db = path("moved.db");
  std::ostringstream notes;
  // SQLite keeps WAL mode in the database file, so the next open finds it set and has to change
  // it. Leaving WAL needs the database to itself, hence this handle is closed first.
  Catalogue::open(db, Access::kUpdate, notes, pretend(EXT4_SUPER_MAGIC)).reset();
  const auto c = Catalogue::open(db, Access::kUpdate, notes, pretend(NFS_SUPER_MAGIC));
  EXPECT_EQ(journal_of(*c), "delete");
  EXPECT_FALSE(fs::exists(db + "-wal"));
}

// The steps of a schema of two versions, as a later mxdcat would have them.
const std::vector<std::string_view> two_versions = {
    "CREATE TABLE drawings (id INTEGER PRIMARY KEY, path TEXT NOT NULL);",
    "ALTER TABLE drawings ADD COLUMN title TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE holes (drawing INTEGER NOT NULL, diameter REAL NOT NULL);",
};

TEST_F(CatalogueOpenTest, AnOlderSchemaIsBroughtUpStepByStepAndKeepsItsEntries) {
  Sqlite db(path("old.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // With one step given the database stops at version 1: user_version counts the steps done.
  migrate(db, {two_versions[0]});
  ASSERT_EQ(db.integer("PRAGMA user_version"), 1);
  db.exec("INSERT INTO drawings (path) VALUES ('/archive/a.mxd'), ('/archive/b.mxd')");
  migrate(db, two_versions);
  EXPECT_EQ(db.integer("PRAGMA user_version"), 2);
  // Both old rows must have the new column, filled from its default.
  EXPECT_EQ(db.integer("SELECT count(*) FROM drawings WHERE title = ''"), 2);
  EXPECT_EQ(db.integer("SELECT count(*) FROM holes"), 0);
  // Nothing is done again at the version reached.
  migrate(db, two_versions);
  // A second run of step 2 would have thrown, since the title column is there already.
  EXPECT_EQ(db.integer("PRAGMA user_version"), 2);
}

TEST_F(CatalogueOpenTest, AStepThatFailsLeavesTheCatalogueAtTheVersionBeforeIt) {
  Sqlite db(path("half.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  migrate(db, two_versions);
  std::vector<std::string_view> broken = two_versions;
  // The first statement of this step works and the second fails, so the step breaks when half
  // done.
  broken.push_back("ALTER TABLE drawings ADD COLUMN made_at INTEGER; INSERT INTO no_such_table VALUES (1);");
  EXPECT_THROW(migrate(db, broken), SqliteError);
  EXPECT_EQ(db.integer("PRAGMA user_version"), 2);
  // No made_at column: the ALTER TABLE was rolled back together with the statement that failed.
  EXPECT_EQ(db.integer("SELECT count(*) FROM pragma_table_info('drawings') WHERE name = 'made_at'"), 0);
}

TEST_F(CatalogueOpenTest, AnEmptyFileIsMadeACatalogueOfThisSchema) {
  const std::string db = path("empty.db");
  // SQLite takes a file of no bytes for a valid, empty database.
  std::ofstream(db).close();
  std::ostringstream notes;
  // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the type.
  EXPECT_THROW(
      {
        try {
          Catalogue::open(db, Access::kRead, notes);
        } catch (const CatalogueError& e) {
          EXPECT_NE(std::string(e.what()).find("an empty database, not yet a catalogue"), std::string::npos) << e.what();
          throw;
        }
      },
      CatalogueError);
  const auto c = Catalogue::open(db, Access::kUpdate, notes, pretend(EXT4_SUPER_MAGIC));
  EXPECT_EQ(c->db().integer("PRAGMA user_version"), schema_version);
  EXPECT_EQ(c->db().integer("SELECT count(*) FROM sqlite_master WHERE name IN ('drawings', 'holes', 'search')"), 3);
}

TEST_F(CatalogueOpenTest, AnotherProgramsDatabaseIsRefusedAndLeftByteForByte) {
  const std::string db = path("invoices.db");
  {
    Sqlite other(db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    other.exec("CREATE TABLE invoices (number INTEGER); INSERT INTO invoices VALUES (1);");
  }
  const std::string before = bytes_of(db);
  for (const Access access : {Access::kUpdate, Access::kRead}) {
    std::ostringstream notes;
    try {
      Catalogue::open(db, access, notes, pretend(EXT4_SUPER_MAGIC));
      ADD_FAILURE() << "opened";
    } catch (const CatalogueError& e) {
      EXPECT_NE(std::string(e.what()).find("an SQLite database, but not a catalogue of mxdcat's"), std::string::npos)
          << e.what();
    }
  }
  // Even a switch to WAL would show here, because it changes the header of the database file.
  EXPECT_EQ(bytes_of(db), before);
  EXPECT_FALSE(fs::exists(db + ".lock"));
}

}  // namespace
}  // namespace mxdcat
