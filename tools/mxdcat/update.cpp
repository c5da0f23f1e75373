/*
 * Brings a catalogue into line with the drawings found beneath a set of roots. The catalogue's
 * entries are loaded and sorted first, then the walk marks each one it meets as seen and sorts the
 * drawings into unchanged, changed and new. New drawings whose content matches a vanished entry
 * take that entry over; the rest join the changed ones as jobs for worker slots, whose answers
 * come back as serialised text and are written to the database here. The order matters: entries
 * still unseen at the end are removed, so the walk and the moves must both be over by then. A
 * noted ending signal stops the reading and skips the removal.
 */
#include "update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <system_error>
#include <unordered_map>

#include "catalogue.h"
#include "convert/formats/ordered_chunks.h"
#include "convert/model/content_hash.h"
#include "convert/text/encoding.h"
#include "convert/text/terminal_text.h"
#include "ending_signals.h"
#include "frames.h"
#include "worker_pool.h"

namespace mxdcat {
namespace {

using mxd::SlotJob;
using mxd::SlotSide;
using mxd::WorkerEnding;
using mxd::WorkerLimits;
using mxd::WorkerSlots;
using mxd::worker_out_of_memory;

constexpr int exit_failed = 1;

// Messages go to standard error, apart from the report lines on standard output, and are escaped
// because a file name may hold control characters.
void say(std::string_view line) { std::cerr << mxd::escaped_for_terminal("mxdcat: " + std::string(line)) << '\n'; }

// For display alone: lookups and jobs keep the path's raw bytes, which need not be valid UTF-8.
std::string shown(std::string_view path) { return mxd::utf8_from_file_name(path); }

// A root of the run: an operand as an absolute path without links in it,
// so that the catalogue names each drawing one way whatever the folder
// the update runs in.
struct Root {
  std::string path;
  bool folder = false;
  bool missing = false;  // not there, or holds no drawing: its entries stay
};

// An entry of the catalogue beneath the roots, as little of it as the
// walk needs: an archive's worth of them is held at once.
struct Known {
  std::int64_t id = 0;
  std::uint64_t size_bytes = 0;
  std::int64_t mtime_ns = 0;
  int extraction = 0;
  // Set by walk() when the drawing is found in place and by moves() when it is found elsewhere.
  // What is still false afterwards counts as gone, unless a missing root covers it.
  bool seen = false;
};
using KnownEntry = std::pair<std::string, Known>;  // by the path's bytes

struct Job {
  std::string path;
  std::optional<std::int64_t> id;  // the entry it replaces
  const char* why = "added";       // "added", "changed", or read again by a newer extraction
};

// The slash added to the prefix keeps siblings apart: root "/a/b" covers "/a/b/c.mxd" but not
// "/a/bc.mxd". The root "/" already ends in one, and "//" would match nothing. A root that is a
// single drawing covers just itself.
bool beneath(const std::string& path, const Root& root) {
  if (!root.folder) return path == root.path;
  const std::string prefix = root.path == "/" ? root.path : root.path + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// What a slot answers for a job: how its worker ended and what it sent.
enum class Ending : std::uint64_t { kRead, kFailed, kCrashed, kTimeout, kOutOfMemory };

// Packs the ending into one string for finish(), which must read the same four fields in the same
// order. The tests go from the earliest failure on, since an exit code means something only for a
// worker that started and exited. The result is sent for a successful read alone, so a partial
// record from a failed worker is not passed on.
std::string answer_of(const WorkerEnding& e) {
  Ending how = Ending::kRead;
  if (!e.started) how = Ending::kFailed;
  else if (!e.exited) how = e.timed_out ? Ending::kTimeout : Ending::kCrashed;
  else if (e.exit_code == worker_out_of_memory) how = Ending::kOutOfMemory;
  else if (e.exit_code != 0) how = Ending::kFailed;
  std::string out;
  mxd::put_number(out, static_cast<std::uint64_t>(how));
  mxd::put_number(out, static_cast<std::uint64_t>(e.signal_number));
  mxd::put_text(out, e.started ? e.messages : "cannot start a worker: " + e.cannot_start);
  mxd::put_text(out, how == Ending::kRead ? e.result : std::string());
  return out;
}

class Update {
 public:
  // Keeps a reference to the options, which must outlive the object; the program string is copied.
  Update(const UpdateOptions& options, const std::string& program) : options_(options), program_(program) {}

  int run() {
    catalogue_ = Catalogue::open(options_.catalogue, Access::kUpdate, std::cerr);
    Sqlite& db = catalogue_->db();
    find_roots();
    try {
      load_known(db);
    } catch (const SqliteError& e) {
      throw_catalogue_error(options_.catalogue, e);  // nothing is written yet
    }
    std::vector<Job> jobs = walk();
    // When nothing is changed, new or unseen there is nothing to write, and the page check is
    // skipped.
    const bool gone = std::any_of(known_.begin(), known_.end(), [&](const KnownEntry& k) { return !k.second.seen; });
    if (!jobs.empty() || !fresh_.empty() || gone) catalogue_->check_pages();
    // Must come before read(), because it appends the new drawings that were not moved to the
    // jobs, and before remove_gone(), because it marks the entries it moves as seen.
    moves(db, jobs);
    read(db, jobs);
    if (mxd::noted_ending_signal() == 0) remove_gone(db);
    print_closing_line();
    // Closes the catalogue before the signal is raised again, since a process ended by a signal
    // runs no destructors.
    catalogue_.reset();
    if (mxd::noted_ending_signal() != 0) {
      std::cout.flush();
      mxd::raise_noted_ending_signal();
    }
    return status_;
  }

 private:
  // A root that cannot be resolved is still kept, marked missing, so that under_missing_root() can
  // shield its entries from removal even when another root covers the same folder.
  void find_roots() {
    for (const std::string& operand : options_.folders) {
      Root root;
      char resolved[PATH_MAX];
      struct stat st {};
      if (::realpath(operand.c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0) {
        say(shown(operand) + ": " + std::strerror(errno) + "; the catalogue's entries beneath it stay");
        status_ = exit_failed;
        // A relative operand stays as given; as the catalogue holds absolute paths, it matches
        // none of them.
        root.path = operand;
        root.missing = true;
        // An absolute operand still names the entries it would have.
        if (!operand.empty() && operand[0] == '/') root.path = mxd::without_trailing_slashes(operand);
        // With nothing to stat, the operand is taken for a folder, so that beneath() compares by
        // prefix.
        root.folder = true;
      } else {
        root.path = resolved;
        root.folder = S_ISDIR(st.st_mode);
      }
      roots_.push_back(std::move(root));
    }
  }

  // Entries outside the roots are not loaded, which is what keeps this run from removing or
  // rewriting them. The path is rebuilt as bytes from its two columns, so that it compares equal
  // to what the walk finds.
  void load_known(Sqlite& db) {
    Statement s = db.prepare("SELECT id, path, path_hex, size_bytes, mtime_ns, extraction FROM drawings");
    while (s.step()) {
      std::string bytes = path_bytes({s.text(1), s.text(2)});
      if (std::none_of(roots_.begin(), roots_.end(), [&](const Root& r) { return beneath(bytes, r); })) continue;
      Known k;
      k.id = s.integer(0);
      k.size_bytes = static_cast<std::uint64_t>(s.integer(3));
      k.mtime_ns = s.integer(4);
      k.extraction = static_cast<int>(s.integer(5));
      known_.emplace_back(std::move(bytes), k);
    }
    known_.shrink_to_fit();
    // known() searches by halves and needs this order. From here on the vector must neither grow
    // nor be reordered, as pointers into it are handed out.
    std::sort(known_.begin(), known_.end(), [](const KnownEntry& a, const KnownEntry& b) { return a.first < b.first; });
  }

  // Returns a pointer into known_, so that the caller can mark the entry seen, or null for a path
  // without an entry.
  Known* known(const std::string& path) {
    const auto at = std::lower_bound(known_.begin(), known_.end(), path,
                                     [](const KnownEntry& e, const std::string& p) { return e.first < p; });
    return at != known_.end() && at->first == path ? &at->second : nullptr;
  }

  // Walks the roots, each drawing taken as it is found: one whose size and
  // time are those of its entry is done with; the jobs are the drawings
  // changed, and the new ones are kept (fresh_) for the moves.
  std::vector<Job> walk() {
    std::vector<Job> jobs;
    // The path is moved out of the entry, so the lookup has to come first.
    const auto take = [&](mxd::TreeEntry&& e) {
      Known* k = known(e.path);
      if (k == nullptr) {
        fresh_.push_back({std::move(e.path), e.size_bytes, e.mtime_ns});
        return;
      }
      if (k->seen) return;  // beneath two roots
      k->seen = true;
      // Size and time together stand for the content here; the file itself is not opened. An entry
      // that matches in both is still read again when its extraction differs from the current one.
      const bool same = k->size_bytes == e.size_bytes && k->mtime_ns == e.mtime_ns;
      if (same && k->extraction == extraction_version) {
        ++unchanged_;
        return;
      }
      Job job{std::move(e.path), k->id, "changed"};
      if (same) {
        job.why = "read again by a newer extraction";
        ++older_extraction_;
      }
      jobs.push_back(std::move(job));
    };
    for (Root& root : roots_) {
      if (root.missing) continue;
      if (!root.folder) {
        // Looked at again because the file may have gone since find_roots(); the size and time are
        // needed in any case.
        struct stat st {};
        if (::stat(root.path.c_str(), &st) != 0) {
          say(shown(root.path) + ": " + std::strerror(errno));
          status_ = exit_failed;
          continue;
        }
        mxd::TreeEntry e;
        e.path = root.path;
        e.size_bytes = static_cast<std::uint64_t>(st.st_size);
        e.mtime_ns = mxd::mtime_ns_of(st);
        take(std::move(e));
        continue;
      }
      std::size_t drawings = 0;
      mxd::for_each_drawing_beneath(root.path, options_.walk, [&](mxd::TreeEntry&& e) {
        // A problem entry is not counted as a drawing, so a folder that yields nothing else is
        // treated as empty below. Loops are passed over without a message or a failed status.
        if (!e.problem.empty()) {
          if (!e.loop) {
            say(shown(e.path) + ": " + e.problem);
            status_ = exit_failed;
          }
          return;
        }
        ++drawings;
        take(std::move(e));
      });
      // A folder that holds no drawing now (a share not mounted) is more
      // likely missing than emptied.
      const bool had = std::any_of(known_.begin(), known_.end(), [&](const KnownEntry& k) { return beneath(k.first, root); });
      // One drawing found is enough to trust the folder: with 500 entries beneath it and 1 drawing
      // left, the other 499 count as gone. A folder without drawings or entries passes silently.
      if (drawings == 0 && had) {
        say(shown(root.path) + ": holds no drawing now; the catalogue's entries beneath it stay");
        root.missing = true;
      }
    }
    // A new drawing beneath two roots once.
    std::sort(fresh_.begin(), fresh_.end(), [](const Fresh& a, const Fresh& b) { return a.path < b.path; });
    fresh_.erase(std::unique(fresh_.begin(), fresh_.end(), [](const Fresh& a, const Fresh& b) { return a.path == b.path; }),
                 fresh_.end());
    return jobs;
  }

  // A drawing that is new here and whose content is that of exactly one
  // entry gone from its place, and no other new one's, was moved or renamed:
  // the entry follows it. Only new drawings of a gone entry's size are hashed.
  void moves(Sqlite& db, std::vector<Job>& jobs) {
    // Used just to ask whether some gone entry has a given size, which spares reading the whole of
    // a new file that cannot match.
    std::multimap<std::uint64_t, const std::string*> gone_by_size;
    std::unordered_map<std::string, std::vector<KnownEntry*>> gone_by_hash;
    Statement hash_of = db.prepare("SELECT content_hash FROM drawings WHERE id = ?1");
    for (KnownEntry& e : known_)
      if (!e.second.seen && !under_missing_root(e.first)) {
        gone_by_size.emplace(e.second.size_bytes, &e.first);
        hash_of.bind(1, e.second.id);
        const std::string hash = hash_of.step() ? hash_of.text(0) : std::string();
        // Runs the query to its end, so that the statement can be bound again for the next entry.
        while (hash_of.step()) {
        }
        gone_by_hash[hash].push_back(&e);
      }
    // All hashes are gathered before any move is made, since whether a match is the only one is
    // known only once every candidate has been counted.
    std::unordered_map<std::string, std::vector<std::size_t>> fresh_by_hash;
    std::vector<std::string> hashes(fresh_.size());
    for (std::size_t i = 0; i < fresh_.size(); ++i) {
      if (gone_by_size.count(fresh_[i].size_bytes) == 0) continue;
      try {
        hashes[i] = mxd::content_hash_of_file(fresh_[i].path);
        fresh_by_hash[hashes[i]].push_back(i);
      } catch (const std::system_error&) {
        // Read by a worker, which says why.
      }
    }
    for (std::size_t i = 0; i < fresh_.size(); ++i) {
      Fresh& f = fresh_[i];
      // A blank hash means that no gone entry had this size or that the file could not be read. It
      // must not be looked up, or it could match an entry stored without a hash.
      const auto gone = hashes[i].empty() ? gone_by_hash.end() : gone_by_hash.find(hashes[i]);
      // Both sides must be single. If one entry is gone and two new files share its content,
      // either could be the moved one, so both are read as added and the entry is removed.
      if (gone != gone_by_hash.end() && gone->second.size() == 1 && fresh_by_hash[hashes[i]].size() == 1) {
        KnownEntry& k = *gone->second.front();
        move_drawing(db, k.second.id, f.path, f.mtime_ns);
        k.second.seen = true;  // it is no longer gone
        if (options_.verbose) std::cout << mxd::escaped_for_terminal("moved: " + shown(k.first) + " -> " + shown(f.path)) << '\n';
        ++moved_;
        continue;
      }
      jobs.push_back({std::move(f.path), std::nullopt, "added"});
    }
    fresh_.clear();
    fresh_.shrink_to_fit();
  }

  // Roots are marked missing by find_roots() and also by walk(), so the answer is final only after
  // the walk.
  bool under_missing_root(const std::string& path) const {
    return std::any_of(roots_.begin(), roots_.end(), [&](const Root& r) { return r.missing && beneath(path, r); });
  }

  void read(Sqlite& db, const std::vector<Job>& jobs) {
    if (jobs.empty()) return;
    // An interrupt stops the workers; what is written stays, and the next
    // update reads what was left.
    mxd::note_ending_signals();
    // Zero jobs in the options means one for each available processor.
    const unsigned at_once = options_.jobs != 0 ? options_.jobs : mxd::available_processors();
    const WorkerLimits limits{options_.timeout_seconds, options_.max_memory_mb};
    // Captures the job list and the limits by reference, so both must stay unchanged until the
    // slots have stopped. Only the index travels to a slot, which looks the path up itself.
    const SlotJob run = [&jobs, &limits](std::uint64_t index, std::string_view, SlotSide& slot) {
      if (index >= jobs.size()) ::_exit(exit_failed);
      const std::string& path = jobs[index].path;
      return answer_of(slot.run_worker(index, limits, [&path](int result_fd) { read_drawing(path, result_fd); }));
    };
    // Text still in the buffer when a process forks could be printed a second time by the child.
    std::cout.flush();
    // No more slots than jobs: 8 processors and 3 jobs give 3 slots.
    slots_.start(std::max<std::size_t>(1, std::min<std::size_t>(at_once, jobs.size())), run, {mxd::ending_signal_wake_fd(), mxd::ending_signal_note_fd()});
    std::size_t next = 0;
    // Gives each idle slot one job in ascending order, so the jobs from `next` on are those not
    // yet handed out.
    const auto hand_out = [&] {
      for (std::size_t s = 0; s < slots_.size() && next < jobs.size(); ++s)
        if (slots_.idle(s)) slots_.hand_out(s, next++, {});
    };
    while (mxd::noted_ending_signal() == 0) {
      hand_out();
      // Nothing busy right after handing out means that the jobs are used up and their answers are
      // in.
      if (!slots_.any_busy()) break;
      const std::vector<WorkerSlots::Done> done = slots_.wait(mxd::ending_signal_wake_fd(), 1000);
      // The slots that are free read on while this process writes.
      if (mxd::noted_ending_signal() == 0) hand_out();
      for (const WorkerSlots::Done& d : done) finish(db, jobs[d.job], d);
      mxd::drain_ending_signal_wake();
    }
    // Answers that arrive while stopping are still finished, so a drawing already read is written
    // even after an interrupt.
    for (const WorkerSlots::Done& d : slots_.stop(mxd::noted_ending_signal() != 0)) finish(db, jobs[d.job], d);
    // With 10 jobs and `next` at 6, 4 were not handed out. Those handed out but cut short are
    // counted by finish().
    if (mxd::noted_ending_signal() != 0 && next < jobs.size()) not_run_ += jobs.size() - next;
  }

  // Settles one job: it is written, reported as failed, or counted as left over. It runs in the
  // updating process, so database writes follow one another.
  void finish(Sqlite& db, const Job& job, const WorkerSlots::Done& done) {
    if (!done.answer) {
      if (mxd::noted_ending_signal() != 0) ++not_run_;
      else fail(job, "the worker of this drawing was lost");
      return;
    }
    // Reads the fields in the order answer_of() put them.
    mxd::FieldReader in(*done.answer);
    const auto how = static_cast<Ending>(in.number());
    const int signal_number = static_cast<int>(in.number());
    const std::string messages = in.text();
    const std::string result = in.text();
    std::optional<DrawingRecord> record;
    if (in.ok() && how == Ending::kRead) record = decode_record(result);
    if (!record) {
      // After an interrupt a worker's failure is put down to the stop, so the drawing is left for
      // the next update rather than reported. A finished read whose record does not decode is
      // still a failure.
      if (mxd::noted_ending_signal() != 0 && how != Ending::kRead) return void(++not_run_);
      std::string why;
      switch (how) {
        case Ending::kCrashed: why = "the worker crashed (signal " + std::to_string(signal_number) + ", " + strsignal(signal_number) + ")"; break;
        case Ending::kTimeout: {
          char seconds[32];
          // "%g" leaves out needless zeros: 300 prints as "300", where std::to_string would give
          // "300.000000".
          std::snprintf(seconds, sizeof seconds, "%g", options_.timeout_seconds);
          why = "stopped after " + std::string(seconds) + " s (--timeout)";
          break;
        }
        case Ending::kOutOfMemory:
          why = options_.max_memory_mb ? "out of memory (the limit is " + std::to_string(*options_.max_memory_mb) + " MB; --max-memory)"
                                       : std::string("out of memory");
          break;
        default: {
          // The worker's own line names the drawing; it is said as it is.
          std::string line = messages;
          while (!line.empty() && line.back() == '\n') line.pop_back();
          // Cuts the line after its first ": ", because fail() puts the path in front itself:
          // "a.mxd: no header" becomes "no header". A line without that mark stays whole.
          why = line.empty() ? "not read" : line.substr(line.find(": ") == std::string::npos ? 0 : line.find(": ") + 2);
        }
      }
      return fail(job, why);
    }
    // The job's id, when there is one, names the entry to replace. A broken drawing is written as
    // well.
    write_drawing(db, job.path, *record, job.id, program_);
    if (record->read) {
      ++(job.id ? reread_ : added_);
    } else {
      // Broken drawings also count as added or read again, so this number is a share of those and
      // must not be added to the total.
      ++broken_;
      ++(job.id ? reread_ : added_);
      if (!options_.quiet) say(shown(job.path) + ": broken: " + record->broken_what);
    }
    if (options_.verbose) std::cout << mxd::escaped_for_terminal(std::string(job.why) + ": " + shown(job.path)) << '\n';
  }

  // A changed drawing that fails keeps its earlier entry: walk() has marked it seen, so
  // remove_gone() passes it over, and the old size or time makes the next update try again.
  void fail(const Job& job, const std::string& why) {
    say(shown(job.path) + ": " + why + "; not in the catalogue" + (job.id ? " as it is now" : ""));
    ++failed_;
    status_ = exit_failed;
  }

  void remove_gone(Sqlite& db) {
    for (const auto& [path, k] : known_) {
      if (k.seen || under_missing_root(path)) continue;
      remove_drawing(db, k.id);
      ++removed_;
      if (options_.verbose) std::cout << mxd::escaped_for_terminal("removed: " + shown(path)) << '\n';
    }
  }

  // The total leaves out failed drawings, even those whose earlier entry stays. With 90 unchanged,
  // 5 added, 3 read again and 1 moved it says 99, whether or not some of them are broken.
  void print_closing_line() {
    std::string line = std::to_string(unchanged_ + added_ + reread_ + moved_) + " drawings in the catalogue from " +
                       (roots_.size() == 1 ? "this folder" : "these folders") + ": " + std::to_string(added_) + " added, " +
                       std::to_string(reread_) + " read again, " + std::to_string(moved_) + " moved, " +
                       std::to_string(removed_) + " removed, " + std::to_string(unchanged_) + " unchanged";
    if (broken_ > 0) line += "; " + std::to_string(broken_) + " broken";
    if (failed_ > 0) line += "; " + std::to_string(failed_) + " not read";
    if (not_run_ > 0) line += "; interrupted, " + std::to_string(not_run_) + " left for the next update";
    if (older_extraction_ > 0)
      line += "; " + std::to_string(older_extraction_) + " read again because this mxdcat (extraction " +
              std::to_string(extraction_version) + ") takes more from a drawing than the one that read them";
    // Quiet runs still print the line when something failed or was left over.
    if (!options_.quiet || status_ != 0 || not_run_ > 0) std::cout << line << '\n';
    std::cout.flush();
  }

  // A drawing without an entry at its path, held until moves() decides whether it was moved or is
  // to be read.
  struct Fresh {
    std::string path;
    std::uint64_t size_bytes;
    std::int64_t mtime_ns;
  };

  const UpdateOptions& options_;
  const std::string program_;
  // Held by pointer so that run() can close it before raising a signal.
  std::unique_ptr<Catalogue> catalogue_;
  std::vector<Root> roots_;
  std::vector<KnownEntry> known_;  // sorted by path
  std::vector<Fresh> fresh_;
  WorkerSlots slots_;
  // Changes only from 0 to exit_failed, so a later success does not hide an earlier failure.
  int status_ = 0;
  std::size_t unchanged_ = 0, added_ = 0, reread_ = 0, moved_ = 0, removed_ = 0, broken_ = 0, failed_ = 0;
  std::size_t not_run_ = 0, older_extraction_ = 0;
};

}  // namespace

// The temporary lives until run() returns, so the reference it keeps to the options holds
// throughout.
int run_update(const UpdateOptions& options, const std::string& program_version) {
  return Update(options, program_version).run();
}

}  // namespace mxdcat
