/*
 * Turns the inputs of the command line into a flat list of jobs, each with one output path per
 * format, and decides whether a job's outputs are newer than its input. Folders are walked
 * recursively and mirrored under the output folder. Every file job is checked against those before
 * it, so two inputs that would write the same file, or are the same file, stop the planning with a
 * UsageError.
 */
#include "batch_plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace mxd {
namespace {

// Lower case, because names are lowered before the comparison. sizeof counts the terminating zero,
// hence the - 1 where the length is needed.
constexpr char drawing_extension[] = ".mxd";

std::string lower_case(std::string text) {
  // The unsigned char matters: std::tolower is undefined for negative values other than EOF, which
  // bytes above 127 can give.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The root "/" keeps its slash.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string last_name(const std::string& path) {
  const std::string p = without_trailing_slashes(path);
  const std::string::size_type slash = p.rfind('/');
  // "a/b/" gives "b", and "/" gives an empty name.
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The folder a folder input appears as inside OUTDIR, as cp -r names it:
// its last name; "." and "/" put what they hold straight into OUTDIR, and
// ".." is named for the folder it is rather than climbing out of OUTDIR.
std::string name_in_output(const std::string& folder) {
  const std::string name = last_name(folder);
  if (name == "." || name == "/" || name.empty()) return {};
  if (name != "..") return name;
  // realpath allocates the result with malloc, so free has to release it. If it fails, or the
  // folder is the root, the contents go straight into OUTDIR.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  return real && std::strcmp(real.get(), "/") != 0 ? last_name(real.get()) : std::string();
}

class Planner {
 public:
  explicit Planner(const std::vector<Format>& formats) : formats_(formats) {}

  void add_file(const std::string& input, const std::string& out_folder) {
    BatchJob job;
    job.input = input;
    std::string stem = last_name(input);
    // "plan.MXD" loses its extension before the format's is added; a file named explicitly with
    // another extension keeps it.
    if (is_drawing_name(stem)) stem.resize(stem.size() - (sizeof drawing_extension - 1));
    for (Format f : formats_) job.outputs.push_back(joined(out_folder, stem + "." + std::string(format_name(f))));
    claim(job);
    jobs_.push_back(std::move(job));
  }

  // Every drawing beneath `folder`, in name order, subfolders mirrored.
  void add_folder(const std::string& folder, const std::string& out_folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      // An unreadable folder becomes a job with a problem and no outputs, so the other inputs are
      // still converted.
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
    // readdir promises no order; sorting keeps the plan the same from run to run.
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

  std::vector<BatchJob> take() { return std::move(jobs_); }

 private:
  // Throws when the job collides with an earlier one. Outputs are compared in lower case, because
  // on some file systems "A" and "a" are one file. Inputs are compared by device and inode, which
  // finds the same file behind two paths or links.
  void claim(const BatchJob& job) {
    for (const std::string& out : job.outputs) {
      // emplace leaves an existing entry alone, so `at` names the input that claimed the output
      // first.
      auto [at, added] = outputs_.emplace(lower_case(out), job.input);
      if (!added)
        throw UsageError("'" + at->second + "' and '" + job.input + "' would both write " + out +
                         " (names are compared ignoring case)");
    }
    struct stat st {};
    if (::stat(job.input.c_str(), &st) != 0) return;  // its worker will say why it cannot be read
    auto [at, added] = files_.emplace(std::make_pair(st.st_dev, st.st_ino), job.input);
    if (!added) throw UsageError("'" + at->second + "' and '" + job.input + "' are the same file");
  }

  // A reference: the caller's list must outlive the planner.
  const std::vector<Format>& formats_;
  std::vector<BatchJob> jobs_;
  std::map<std::string, std::string> outputs_;                  // lower-case output -> input
  std::map<std::pair<dev_t, ino_t>, std::string> files_;         // file -> input
};

}  // namespace

bool is_drawing_name(const std::string& name) {
  const std::size_t n = sizeof drawing_extension - 1;
  // Strictly longer, so a file named just ".mxd" is no drawing; its stem would be empty.
  return name.size() > n && lower_case(name.substr(name.size() - n)) == drawing_extension;
}

std::vector<BatchJob> plan_batch(const std::vector<std::string>& inputs, const std::string& output_dir,
                                 const std::vector<Format>& formats) {
  Planner planner(formats);
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // With an empty name joined gives "out/", and later joins add no second slash.
      planner.add_folder(without_trailing_slashes(input), joined(output_dir, name_in_output(input)));
    } else {
      // A path that does not exist comes here too and gets a job, whose worker reports the
      // failure.
      planner.add_file(input, output_dir);
    }
  }
  return planner.take();
}

bool outputs_up_to_date(const BatchJob& job) {
  struct stat in {};
  if (!job.problem.empty() || ::stat(job.input.c_str(), &in) != 0) return false;
  for (const std::string& out : job.outputs) {
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0) return false;
    // Compared down to the nanosecond, and an equal time does not count as newer, so such an input
    // is converted again.
    const bool newer = st.st_mtim.tv_sec > in.st_mtim.tv_sec ||
                       (st.st_mtim.tv_sec == in.st_mtim.tv_sec && st.st_mtim.tv_nsec > in.st_mtim.tv_nsec);
    if (!newer) return false;
  }
  return true;
}

}  // namespace mxd
