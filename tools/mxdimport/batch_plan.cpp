#include "batch_plan.h"

#include <dirent.h>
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

constexpr char drawing_extension[] = ".mxd";

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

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
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  return real && std::strcmp(real.get(), "/") != 0 ? last_name(real.get()) : std::string();
}

class Planner {
 public:
  Planner(const std::vector<Format>& formats, const std::string& output_dir)
      : formats_(formats), output_dir_(output_dir) {}

  // `folder`: where its outputs go inside OUTDIR.
  void add_file(const std::string& input, const std::string& folder) {
    BatchJob job;
    job.input = input;
    job.output_folder = folder;
    std::string stem = last_name(input);
    if (is_drawing_name(stem)) stem.resize(stem.size() - (sizeof drawing_extension - 1));
    for (Format f : formats_)
      job.outputs.push_back(joined(output_dir_, joined(folder, stem + "." + std::string(format_name(f)))));
    claim(job);
    jobs_.push_back(std::move(job));
  }

  // Every drawing beneath `folder`, in name order, subfolders mirrored.
  void add_folder(const std::string& folder, const std::string& out_folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      BatchJob job;
      job.input = folder;
      job.problem = "cannot read folder '" + folder + "': " + std::strerror(errno);
      jobs_.push_back(std::move(job));
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = joined(folder, name);
      struct stat st {};
      struct stat link {};
      if (::lstat(path.c_str(), &link) != 0) continue;
      // A linked drawing is converted; a linked folder is not entered, so
      // that a link back up cannot make the walk endless.
      if (S_ISDIR(link.st_mode)) {
        add_folder(path, joined(out_folder, name));
      } else if (is_drawing_name(name) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        add_file(path, out_folder);
      }
    }
  }

  std::vector<BatchJob> take() {
    // A file where another input's outputs need a folder: only the whole
    // plan shows it.
    for (const BatchJob& job : jobs_) {
      for (std::string::size_type slash = 0; slash != std::string::npos && !job.output_folder.empty();) {
        slash = job.output_folder.find('/', slash + 1);
        const std::string folder = joined(output_dir_, job.output_folder.substr(0, slash));
        const auto at = outputs_.find(lower_case(folder));
        if (at != outputs_.end())
          throw UsageError("'" + at->second.input + "' would write the file " + at->second.output + " where '" +
                           job.input + "' needs the folder " + folder);
      }
    }
    return std::move(jobs_);
  }

 private:
  struct Claim {
    std::string input;
    std::string output;
  };

  void claim(const BatchJob& job) {
    for (const std::string& out : job.outputs) {
      auto [at, added] = outputs_.emplace(lower_case(out), Claim{job.input, out});
      if (!added)
        throw UsageError("'" + at->second.input + "' and '" + job.input + "' would both write " + out +
                         " (names are compared ignoring case)");
    }
    struct stat st {};
    if (::stat(job.input.c_str(), &st) != 0) return;  // its worker will say why it cannot be read
    auto [at, added] = files_.emplace(std::make_pair(st.st_dev, st.st_ino), job.input);
    if (!added) throw UsageError("'" + at->second + "' and '" + job.input + "' are the same file");
  }

  const std::vector<Format>& formats_;
  const std::string output_dir_;
  std::vector<BatchJob> jobs_;
  std::map<std::string, Claim> outputs_;                   // lower-case output -> who writes it
  std::map<std::pair<dev_t, ino_t>, std::string> files_;  // file -> input
};

// The absolute path with "." and ".." taken out, links left as they are.
std::string lexically_absolute(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    whole = std::string(here ? here.get() : ".") + "/" + whole;
  }
  std::vector<std::string> names;
  std::string::size_type from = 0;
  while (from <= whole.size()) {
    std::string::size_type slash = whole.find('/', from);
    if (slash == std::string::npos) slash = whole.size();
    const std::string name = whole.substr(from, slash - from);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    from = slash + 1;
  }
  std::string out;
  for (const std::string& name : names) out += "/" + name;
  return out.empty() ? "/" : out;
}

// Where a path leads: its longest part that is there, with every link
// resolved, then the rest as written.
std::string resolved_path(const std::string& path) {
  std::string there = without_trailing_slashes(path);
  std::string rest;
  for (;;) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(there.c_str(), nullptr), &std::free);
    if (real) return lexically_absolute(rest.empty() ? std::string(real.get()) : std::string(real.get()) + "/" + rest);
    const std::string::size_type slash = there.rfind('/');
    const std::string name = slash == std::string::npos ? there : there.substr(slash + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    there = slash == std::string::npos ? "." : slash == 0 ? "/" : there.substr(0, slash);
  }
}

// Whether `path` lies inside `folder` (both absolute, without "." and ".."),
// and where.
std::optional<std::string> inside(const std::string& path, const std::string& folder) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return path.substr(prefix.size());
}

using FileId = std::pair<dev_t, ino_t>;

}  // namespace

bool is_drawing_name(const std::string& name) {
  const std::size_t n = sizeof drawing_extension - 1;
  return name.size() > n && lower_case(name.substr(name.size() - n)) == drawing_extension;
}

std::string output_name(const std::string& output) { return last_name(output); }

std::vector<BatchJob> plan_batch(const std::vector<std::string>& inputs, const std::string& output_dir,
                                 const std::vector<Format>& formats) {
  Planner planner(formats, output_dir);
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      planner.add_folder(without_trailing_slashes(input), name_in_output(input));
    } else {
      planner.add_file(input, "");
    }
  }
  return planner.take();
}

std::optional<std::string> report_inside(const std::string& report, const std::string& output_dir) {
  if (std::optional<std::string> at = inside(lexically_absolute(report), lexically_absolute(output_dir))) return at;
  return inside(resolved_path(report), resolved_path(output_dir));
}

void check_batch_files(std::vector<BatchJob>& jobs, const std::string& output_dir,
                       const std::optional<std::string>& report) {
  std::map<FileId, std::string> inputs;
  for (const BatchJob& job : jobs) {
    struct stat st {};
    if (job.problem.empty() && ::stat(job.input.c_str(), &st) == 0) inputs.emplace(FileId(st.st_dev, st.st_ino), job.input);
  }
  const auto replaces_an_input = [&inputs](const struct stat& st) -> const std::string* {
    const auto at = inputs.find(FileId(st.st_dev, st.st_ino));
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
    const std::shared_ptr<const OpenFolder> folder = find_folder_beneath(root, job.output_folder);
    for (const std::string& out : job.outputs) {
      const std::string name = output_name(out);
      Place place{out, lower_case(lexically_absolute(joined(root_resolved, joined(job.output_folder, name)))), {}};
      const std::optional<struct stat> st = folder ? entry_in(*folder, name) : std::nullopt;
      if (st && S_ISDIR(st->st_mode) && job.problem.empty()) {
        job.problem = "cannot replace " + out + ": it is a folder";
        job.problem_is_output = true;
      } else if (st && S_ISREG(st->st_mode)) {
        if (const std::string* input = replaces_an_input(*st))
          throw UsageError("the output " + out + " would replace the input '" + *input + "'");
        if (holds_a_drawing(folder->fd(), name, false))
          throw UsageError("the output " + out + " would replace the WinMAX drawing that is there");
        place.file = FileId(st->st_dev, st->st_ino);
      }
      places.push_back(std::move(place));
    }
  }

  if (!report || names_a_stream(*report)) return;
  const std::string& r = *report;
  struct stat st {};
  std::optional<FileId> report_file;
  if (::stat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (const std::string* input = replaces_an_input(st))
      throw UsageError("--report " + r + " would replace the input '" + *input + "'");
    if (holds_a_drawing(AT_FDCWD, r, true))
      throw UsageError("--report " + r + " is a WinMAX drawing, which the report would replace");
    report_file = FileId(st.st_dev, st.st_ino);
  }
  const std::optional<std::string> in_output_dir = report_inside(r, output_dir);
  if (in_output_dir && (*in_output_dir == manifest_name || *in_output_dir == manifest_lock_name))
    throw UsageError("--report " + r + " would replace the batch's manifest in " + output_dir);
  const std::string report_resolved =
      lower_case(in_output_dir ? lexically_absolute(joined(root_resolved, *in_output_dir)) : resolved_path(r));
  for (const Place& place : places)
    if ((report_file && place.file == report_file) || place.resolved == report_resolved)
      throw UsageError("--report " + r + " is also the output " + place.output);
}

std::string output_inside(const BatchJob& job, std::size_t index) {
  return joined(job.output_folder, output_name(job.outputs[index]));
}

std::vector<std::optional<FileStamp>> output_stamps(const BatchJob& job,
                                                    const std::shared_ptr<const OpenFolder>& output_dir) {
  std::vector<std::optional<FileStamp>> stamps(job.outputs.size());
  const std::shared_ptr<const OpenFolder> folder = find_folder_beneath(output_dir, job.output_folder);
  for (std::size_t i = 0; folder && i < job.outputs.size(); ++i) {
    const std::optional<struct stat> entry = entry_in(*folder, output_name(job.outputs[i]));
    if (entry && S_ISREG(entry->st_mode)) stamps[i] = stamp_of(*entry);
  }
  return stamps;
}

std::vector<bool> outputs_up_to_date(const BatchJob& job, const std::vector<std::optional<FileStamp>>& written,
                                     const std::shared_ptr<const OpenFolder>& output_dir) {
  std::vector<bool> fresh(job.outputs.size(), false);
  if (!job.problem.empty() || written.size() != job.outputs.size()) return fresh;
  const std::vector<std::optional<FileStamp>> now = output_stamps(job, output_dir);
  for (std::size_t i = 0; i < now.size(); ++i) fresh[i] = now[i] && written[i] && *now[i] == *written[i];
  return fresh;
}

}  // namespace mxd
