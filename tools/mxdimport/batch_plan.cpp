/*
 * Turns the inputs of a batch into jobs and settles, before any conversion, which of them may
 * write. The names from the command line and the list go through a Planner, which gives each file
 * its output paths and finds collisions by name alone; a second check then compares the planned
 * outputs and the report with what is on disk. A reason stored in a job's problem takes that job
 * out of the later check, while a fault of the command as a whole is thrown as UsageError. The
 * last functions compare outputs on disk with stamps from an earlier write.
 */
#include "batch_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "output_file.h"
#include "output_tree.h"

namespace mxd {
namespace {

// Trailing slashes go first, so that "in/2019/" gives "2019" and not an empty name.
std::string last_name(const std::string& path) {
  const std::string p = without_trailing_slashes(path);
  const std::string::size_type slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The folder a folder input appears as inside OUTDIR, as cp -r names it:
// its last name; "." and "/" put what they hold straight into OUTDIR, and
// ".." is named for the folder it is rather than climbing out of OUTDIR.
std::string name_in_output(const std::string& folder) {
  const std::string name = last_name(folder);
  if (name == "." || name == "/" || name.empty()) return {};
  if (name != "..") return name;
  // realpath allocates its result with malloc, hence the deleter. When it fails, or ".." is the
  // root, the empty name puts the contents straight into OUTDIR.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  return real && std::strcmp(real.get(), "/") != 0 ? last_name(real.get()) : std::string();
}

using FileId = std::pair<dev_t, ino_t>;

// An inode number is unique within its device alone, so both are needed to tell files apart. Hard
// links to one file give the same id.
FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The absolute path with "." and ".." taken out, links left as they are.
std::string lexically_absolute(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    whole = std::string(here ? here.get() : ".") + "/" + whole;
  }
  std::vector<std::string> names;
  for (std::string& name : path_names(whole)) {
    // Works on the text alone: "/w/in/../b/./c" becomes "/w/b/c", and a ".." at the root is
    // dropped. Where the name before ".." is a link, the kernel may arrive somewhere else; add()
    // allows for that by comparing the files too.
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (name != ".") {
      names.push_back(std::move(name));
    }
  }
  std::string out;
  for (const std::string& name : names) out += "/" + name;
  return out.empty() ? "/" : out;
}

// Collects jobs in input order and then judges them together. Call add_input for every input first
// and take() once at the end, since take() moves the jobs out.
class Planner {
 public:
  Planner(const std::vector<Format>& formats, const std::string& output_dir, const WalkRules& rules)
      : formats_(formats), output_dir_(output_dir), rules_(rules) {}

  void add_input(const std::string& input) {
    struct stat st {};
    // stat follows links, so a link to a folder is walked like the folder. A name that cannot be
    // looked up still becomes a job of its own, which keeps one bad input from stopping the batch.
    if (::stat(input.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      add_file(input, "");
      return;
    }
    const std::string out_folder = name_in_output(input);
    for (TreeEntry& entry : drawings_beneath(input, rules_)) {
      const std::string folder = joined_path(out_folder, entry.folder);
      // A folder loop is marked skipped, which the report counts among the written, so it does not
      // fail the batch; any other problem does.
      if (entry.problem.empty())
        add_file(entry.path, folder);
      else
        add_problem(entry.path, folder, entry.problem, entry.loop ? JobStatus::kSkipped : JobStatus::kFailed);
    }
  }

  // Runs two passes over the finished plan: outputs that share a name, then outputs that stand
  // where a folder must be. Jobs marked in the first pass keep their outputs and still count in
  // the second.
  std::vector<BatchJob> take() {
    // Who would write what, by the output's name in lower case.
    struct Writer {
      std::size_t job;
      std::string output;
    };
    // The key is in lower case, so "out/A.dxf" and "out/a.dxf" meet in one entry, while each
    // Writer keeps its own spelling for the messages.
    std::map<std::string, std::vector<Writer>> writers;
    for (std::size_t i = 0; i < jobs_.size(); ++i)
      for (const std::string& out : jobs_[i].outputs) writers[lower_case(out)].push_back({i, out});
    for (const auto& [name, all] : writers) {
      for (const Writer& w : all) {
        // Another job is looked for, not just a second entry, because one job may list a name
        // twice if a format is repeated. With jobs 0, 1 and 2 on one name, job 0 is told of job 1,
        // and jobs 1 and 2 are told of job 0.
        const auto other = std::find_if(all.begin(), all.end(), [&w](const Writer& o) { return o.job != w.job; });
        if (other != all.end())
          not_written(w.job, "output '" + w.output + "' collides with the output of '" + jobs_[other->job].input + "'");
      }
    }
    // A file where another input's outputs need a folder: only the whole
    // plan shows it.
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      const BatchJob& job = jobs_[i];
      // A job that came with a problem from the walk has no outputs, so it needs no folder.
      if (job.outputs.empty()) continue;
      // Tries each leading part of the folder: for "2019/old" first "2019", then, when find gives
      // npos and substr takes everything, "2019/old". An empty folder means OUTDIR itself and
      // skips the loop.
      for (std::string::size_type slash = 0; slash != std::string::npos && !job.output_folder.empty();) {
        slash = job.output_folder.find('/', slash + 1);
        const std::string folder = joined_path(output_dir_, job.output_folder.substr(0, slash));
        const auto at = writers.find(lower_case(folder));
        if (at == writers.end()) continue;
        for (const Writer& w : at->second) {
          // Both sides lose: neither the job that writes the file nor the one that needs the
          // folder is converted, so the result does not depend on which would have run first.
          not_written(w.job, "output '" + w.output + "' collides with the folder of '" + job.input + "'");
          not_written(i, "folder '" + folder + "' collides with the output of '" + jobs_[w.job].input + "'");
        }
      }
    }
    return std::move(jobs_);
  }

 private:
  // `folder`: where its outputs go inside OUTDIR.
  void add_file(const std::string& input, const std::string& folder) {
    BatchJob job;
    job.input = input;
    job.output_folder = folder;
    std::string stem = last_name(input);
    // sizeof counts the closing NUL of the extension, hence the 1. "a.mxd" gives the stem "a" and
    // the output "a.dxf"; a name without the extension stays whole.
    if (is_drawing_name(stem)) stem.resize(stem.size() - (sizeof drawing_extension - 1));
    for (Format f : formats_)
      job.outputs.push_back(joined_path(output_dir_, joined_path(folder, stem + "." + std::string(format_name(f)))));
    add(std::move(job));
  }

  // The job gets no outputs, so it cannot collide with others, and check_batch_files passes over
  // it because its problem is set.
  void add_problem(const std::string& input, const std::string& folder, const std::string& why, JobStatus status) {
    BatchJob job;
    job.input = input;
    job.output_folder = folder;
    job.problem = why;
    job.problem_status = status;
    add(std::move(job));
  }

  // One name given twice, or two folder INPUTs that hold one drawing (in
  // and ./in), is one job: a copy would write it once.
  void add(BatchJob job) {
    struct stat st {};
    std::optional<FileId> file;
    if (::stat(job.input.c_str(), &st) == 0) file = id_of(st);
    // The output folder is part of the key: in/a.mxd named directly goes to OUTDIR, but found by
    // walking "in" it goes to OUTDIR/in, and both jobs are wanted.
    const auto [at, added] = seen_.emplace(std::make_pair(lexically_absolute(job.input), job.output_folder), file);
    // A repeat is dropped unless both files are known and differ. That happens when ".." follows a
    // link: "link/../a.mxd" and "a.mxd" look alike as text but may be two files. Both are then
    // kept, and take() reports that their outputs collide.
    if (!added && (!file || !at->second || *file == *at->second)) return;
    jobs_.push_back(std::move(job));
  }

  // The first reason stays, since a job can collide several times, once for each output or folder.
  void not_written(std::size_t job, const std::string& why) {
    if (!jobs_[job].problem.empty()) return;
    jobs_[job].problem = why;
    jobs_[job].problem_status = JobStatus::kNotWritten;
  }

  // This and rules_ refer to the caller's objects, which must outlive the Planner.
  const std::vector<Format>& formats_;
  const std::string output_dir_;
  const WalkRules& rules_;
  std::vector<BatchJob> jobs_;
  // Each job's input as an absolute path and its folder in OUTDIR -> the file.
  std::map<std::pair<std::string, std::string>, std::optional<FileId>> seen_;
};

// Where a path leads: its longest part that is there, with every link
// resolved, then the rest as written.
std::string resolved_path(const std::string& path) {
  std::string there = without_trailing_slashes(path);
  std::string rest;
  for (;;) {
    // realpath fails unless the whole path exists, so names move from the end of `there` to the
    // front of `rest` until it succeeds. If /out is a link to /data and holds no "new",
    // "/out/new/r.json" takes three tries and gives "/data/new/r.json".
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(there.c_str(), nullptr), &std::free);
    if (real) return lexically_absolute(rest.empty() ? std::string(real.get()) : std::string(real.get()) + "/" + rest);
    const std::string::size_type slash = there.rfind('/');
    const std::string name = slash == std::string::npos ? there : there.substr(slash + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    // With no slash left, a relative path falls back to the current folder; an absolute one falls
    // back to the root rather than to an empty string.
    there = slash == std::string::npos ? "." : slash == 0 ? "/" : there.substr(0, slash);
  }
}

// Whether `path` lies inside `folder` (both absolute, without "." and ".."),
// and where.
std::optional<std::string> inside(const std::string& path, const std::string& folder) {
  // The closing slash keeps "/out2/r" from counting as inside "/out"; the root already ends in
  // one. The folder itself is not inside itself, and "/out/a/r" gives "a/r".
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return path.substr(prefix.size());
}

}  // namespace

std::string output_name(const std::string& output) { return last_name(output); }

std::string problem_line(const BatchJob& job) {
  const char* status = job.problem_status == JobStatus::kNotWritten ? "not written"
                       : job.problem_status == JobStatus::kSkipped  ? "skipped"
                                                                     : "not read";
  return job.input + ": " + status + ": " + job.problem;
}

std::vector<std::string> read_input_list(int fd, const std::string& list_name, bool nul_separated) {
  const char end = nul_separated ? '\0' : '\n';
  const std::string entry = nul_separated ? "name " : "line ";
  constexpr std::size_t max_name_bytes = PATH_MAX - 1;  // PATH_MAX counts the NUL
  const auto refuse = [&list_name](const std::string& what) { throw UsageError("--files-from " + list_name + ": " + what); };
  std::vector<std::string> names;
  std::string name;
  std::size_t num_entries = 1;  // the one being read, for messages
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that arrives before any byte was read is no error, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(std::strerror(errno));
    if (n == 0) break;
    const char* at = buffer;
    const char* const stop = buffer + n;
    while (at < stop) {
      const char* found = static_cast<const char*>(std::memchr(at, end, static_cast<std::size_t>(stop - at)));
      const char* until = found != nullptr ? found : stop;
      const std::size_t length = static_cast<std::size_t>(until - at);
      // A NUL would cut the name short in every system call that takes it, so a list with one is
      // refused in newline mode.
      if (!nul_separated && std::memchr(at, '\0', length) != nullptr)
        refuse(entry + std::to_string(num_entries) + " holds a NUL byte (-0 reads a list of names that end with one)");
      // Tested before the bytes are added, so `name` never exceeds the limit and the subtraction
      // cannot wrap. With a limit of 4095 and 4000 bytes held, 95 more are accepted and 96
      // refused.
      if (length > max_name_bytes - name.size())
        refuse(entry + std::to_string(num_entries) + " is longer than a path can be (" +
               std::to_string(max_name_bytes) + " bytes)");
      name.append(at, length);
      at = until;
      // The buffer ended inside a name: its start waits in `name`, and the next read adds the
      // rest.
      if (found == nullptr) break;
      ++at;
      // Empty entries are counted too, so the number in a message matches the line in the list.
      ++num_entries;
      if (!name.empty()) names.push_back(std::move(name));
      // A moved-from string has no certain content, so it is emptied before the next name is
      // built.
      name.clear();
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> batch_inputs(const Options& options) {
  std::vector<std::string> inputs = options.inputs;
  if (!options.files_from) return inputs;
  const std::string& list = *options.files_from;
  const bool standard_input = list == "-";
  // O_CLOEXEC keeps the list from being inherited by programs started later, and O_NOCTTY keeps a
  // terminal named as the list from becoming the controlling one.
  const int fd = standard_input ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw UsageError("--files-from " + list + ": " + std::strerror(errno));
  std::vector<std::string> listed;
  try {
    listed = read_input_list(fd, list, options.files_from_nul_separated);
  } catch (const UsageError&) {
    // Standard input was not opened here and is left open, on this path as on the normal one.
    if (!standard_input) ::close(fd);
    throw;
  }
  if (!standard_input) ::close(fd);
  inputs.insert(inputs.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
  return inputs;
}

std::vector<BatchJob> plan_batch(const std::vector<std::string>& inputs, const std::string& output_dir,
                                 const std::vector<Format>& formats, const WalkRules& rules) {
  Planner planner(formats, output_dir, rules);
  for (const std::string& input : inputs) planner.add_input(input);
  return planner.take();
}

std::optional<std::string> report_inside(const std::string& report, const std::string& output_dir) {
  // The path as written comes first, so a report named beneath OUTDIR counts even if a link there
  // leads away. The second try, with links resolved, finds a report that reaches OUTDIR by another
  // route.
  if (std::optional<std::string> at = inside(lexically_absolute(report), lexically_absolute(output_dir))) return at;
  return inside(resolved_path(report), resolved_path(output_dir));
}

void check_batch_files(std::vector<BatchJob>& jobs, const std::string& output_dir,
                       const std::optional<std::string>& report) {
  // An input that will not be converted must still stay.
  std::map<FileId, std::string> inputs;
  for (const BatchJob& job : jobs) {
    struct stat st {};
    // stat follows links, so it is the file behind a link that is protected. If one file is given
    // under two names, the first is kept for messages.
    if (::stat(job.input.c_str(), &st) == 0 && S_ISREG(st.st_mode)) inputs.emplace(id_of(st), job.input);
  }
  const auto replaces_an_input = [&inputs](const struct stat& st) -> const std::string* {
    const auto at = inputs.find(id_of(st));
    return at == inputs.end() ? nullptr : &at->second;
  };

  // Each output where it will be: the file there now, reached as the
  // workers reach it, and the path it resolves to.
  struct Place {
    std::string output;
    std::string resolved;  // in lower case, as the outputs are compared
    std::optional<FileId> file;
  };
  std::vector<Place> places;
  const std::shared_ptr<const OpenFolder> root = existing_output_dir(output_dir);
  const std::string root_resolved = resolved_path(output_dir);
  for (BatchJob& job : jobs) {
    if (!job.problem.empty()) continue;
    // If the folder is not there yet, no entry is looked up below and there is nothing to replace.
    const std::shared_ptr<const OpenFolder> folder = find_folder_beneath(root, job.output_folder);
    std::vector<Place> its_places;
    for (const std::string& out : job.outputs) {
      const std::string name = output_name(out);
      Place place{out, lower_case(lexically_absolute(joined_path(root_resolved, joined_path(job.output_folder, name)))), {}};
      const std::optional<struct stat> st = folder ? entry_in(*folder, name) : std::nullopt;
      // Compared by device and inode, so an output that is a hard link to an input is caught
      // whatever its name.
      const std::string* input = st && S_ISREG(st->st_mode) ? replaces_an_input(*st) : nullptr;
      if (st && S_ISDIR(st->st_mode))
        job.problem = "cannot replace " + out + ": it is a folder";
      else if (input != nullptr)
        job.problem = "the output " + out + " would replace the input '" + *input + "'";
      else if (st && S_ISREG(st->st_mode) && holds_a_drawing(folder->fd(), name, false))
        job.problem = "the output " + out + " would replace the WinMAX drawing that is there";
      // One output that may not be written rules out the whole job, even if its other formats
      // could be.
      if (!job.problem.empty()) {
        job.problem_status = JobStatus::kNotWritten;
        break;
      }
      if (st && S_ISREG(st->st_mode)) place.file = id_of(*st);
      its_places.push_back(std::move(place));
    }
    // Places count only once all of a job's outputs have passed, so a job that will not write does
    // not stand in the report's way.
    if (job.problem.empty()) places.insert(places.end(), its_places.begin(), its_places.end());
  }

  // Standard output or another stream replaces no file, so the checks below do not apply.
  if (!report || *report == "-" || names_a_stream(*report)) return;
  const std::string& r = *report;
  struct stat st {};
  std::optional<FileId> report_file;
  if (::stat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (const std::string* input = replaces_an_input(st))
      throw UsageError("--report " + r + " would replace the input '" + *input + "'");
    if (holds_a_drawing(AT_FDCWD, r, true))
      throw UsageError("--report " + r + " is a WinMAX drawing, which the report would replace");
    report_file = id_of(st);
  }
  const std::optional<std::string> in_output_dir = report_inside(r, output_dir);
  if (in_output_dir && (*in_output_dir == manifest_name || *in_output_dir == manifest_lock_name))
    throw UsageError("--report " + r + " would replace the batch's manifest in " + output_dir);
  // Inside OUTDIR the path is built from the resolved root just as each Place is, so the two can
  // be compared as text.
  const std::string report_resolved =
      lower_case(in_output_dir ? lexically_absolute(joined_path(root_resolved, *in_output_dir)) : resolved_path(r));
  // The test for report_file is needed because two empty optionals are equal: without it, a report
  // and an output that are both still missing would count as one file.
  for (const Place& place : places)
    if ((report_file && place.file == report_file) || place.resolved == report_resolved)
      throw UsageError("--report " + r + " is also the output " + place.output);
}

std::string lower_case(std::string text) {
  // Taking the byte as unsigned char matters: tolower is undefined for negative values, which
  // bytes of UTF-8 names would be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string output_inside(const BatchJob& job, std::size_t index) {
  return joined_path(job.output_folder, output_name(job.outputs[index]));
}

std::vector<std::optional<FileStamp>> output_stamps(const BatchJob& job,
                                                    const std::shared_ptr<const OpenFolder>& output_dir) {
  std::vector<std::optional<FileStamp>> stamps(job.outputs.size());
  const std::shared_ptr<const OpenFolder> folder = find_folder_beneath(output_dir, job.output_folder);
  // Without the folder the loop does not start, and every stamp stays empty, one per output.
  for (std::size_t i = 0; folder && i < job.outputs.size(); ++i) {
    const std::optional<struct stat> entry = entry_in(*folder, output_name(job.outputs[i]));
    if (entry && S_ISREG(entry->st_mode)) stamps[i] = stamp_of(*entry);
  }
  return stamps;
}

std::vector<bool> outputs_up_to_date(const BatchJob& job, const std::vector<std::optional<FileStamp>>& written,
                                     const std::shared_ptr<const OpenFolder>& output_dir) {
  std::vector<bool> fresh(job.outputs.size(), false);
  // Stamps are matched to outputs by position, so a different number of them says nothing reliable
  // and all outputs count as stale.
  if (!job.problem.empty() || written.size() != job.outputs.size()) return fresh;
  const std::vector<std::optional<FileStamp>> now = output_stamps(job, output_dir);
  // Both stamps must be there: an output missing now and also missing from `written` is not up to
  // date, though the two optionals would be equal.
  for (std::size_t i = 0; i < now.size(); ++i) fresh[i] = now[i] && written[i] && *now[i] == *written[i];
  return fresh;
}

}  // namespace mxd
