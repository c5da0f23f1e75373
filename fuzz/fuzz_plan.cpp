// The batch's output-path planner over a tree of names that the input
// spells: one path a line ("a/b/c.mxd" a drawing, "a/b/" a folder, "a/l->x"
// a symbolic link to x), byte 0x01 standing for a newline inside a name. The
// tree is made in a fresh folder, planned into OUTDIR with every format, and
// checked with the files that the batch checks before its work. Findings:
// any exception but a usage error, or a plan that is not sound: an output
// outside OUTDIR or beside the folder its job names, two outputs one name
// apart only in case, an output where another job's folder goes, or an input
// that is not a drawing file of the tree.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch_plan.h"
#include "command_line.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_plan: %s: %s\n", what, detail.c_str());
  std::abort();
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A name the tree may hold: no empty ones, no "." or "..", none too long.
bool usable(const std::string& name) { return !name.empty() && name != "." && name != ".." && name.size() < 200; }

// Makes what one line says below `root`; false when the line is not one.
bool make(const fs::path& root, std::string line) {
  std::replace(line.begin(), line.end(), '\x01', '\n');
  std::string target;
  if (const std::size_t arrow = line.find("->"); arrow != std::string::npos) {
    target = line.substr(arrow + 2);
    line.resize(arrow);
  }
  const bool folder = !line.empty() && line.back() == '/';
  std::vector<std::string> names;
  for (std::size_t from = 0; from < line.size();) {
    std::size_t slash = line.find('/', from);
    if (slash == std::string::npos) slash = line.size();
    names.push_back(line.substr(from, slash - from));
    from = slash + 1;
  }
  if (names.empty() || names.size() > 8 || !std::all_of(names.begin(), names.end(), usable)) return false;
  fs::path at = root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) at /= names[i];
  std::error_code ignored;
  fs::create_directories(at, ignored);
  at /= names.back();
  if (!target.empty()) {
    fs::create_symlink(target, at, ignored);
  } else if (folder) {
    fs::create_directories(at, ignored);
  } else {
    std::ofstream(at) << "$mxd$";
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path base = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz_plan_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) finding("cannot make a folder", pattern);
    return fs::path(pattern);
  }();
  const fs::path tree = base / "tree";
  std::error_code ignored;
  fs::remove_all(tree, ignored);
  fs::create_directories(tree / "in");

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 0;
  for (std::size_t from = 0; from < text.size() && lines < 64;) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    if (make(tree / "in", std::string(text.substr(from, end - from)))) ++lines;
    from = end + 1;
  }

  const std::string outdir = (tree / "out").string();
  const std::vector<mxd::Format> formats = {mxd::Format::kJson, mxd::Format::kSvg, mxd::Format::kDxf,
                                            mxd::Format::kHtml, mxd::Format::kPdf, mxd::Format::kPng};
  std::vector<mxd::BatchJob> jobs;
  try {
    jobs = mxd::plan_batch({(tree / "in").string()}, outdir, formats);
    mxd::check_batch_files(jobs, outdir, (tree / "report.json").string());
  } catch (const mxd::UsageError&) {
    return 0;
  } catch (const std::exception& e) {
    finding("the plan threw", e.what());
  }

  std::set<std::string> outputs;
  std::set<std::string> folders;
  for (const mxd::BatchJob& job : jobs) {
    if (!job.problem.empty()) continue;
    const fs::path input(job.input);
    if (!mxd::is_drawing_name(input.filename().string()) || !fs::is_regular_file(input))
      finding("an input that is not a drawing file", job.input);
    const std::string folder = outdir + "/" + (job.output_folder.empty() ? "" : job.output_folder + "/");
    for (std::size_t from = 0; from < job.output_folder.size();) {
      std::size_t slash = job.output_folder.find('/', from);
      if (slash == std::string::npos) slash = job.output_folder.size();
      if (!usable(job.output_folder.substr(from, slash - from))) finding("an output folder that climbs", job.output_folder);
      from = slash + 1;
    }
    for (std::string up = job.output_folder; !up.empty(); up = fs::path(up).parent_path().string())
      folders.insert(lower(outdir + "/" + up));
    for (const std::string& out : job.outputs) {
      if (out.compare(0, folder.size(), folder) != 0 || out.find('/', folder.size()) != std::string::npos)
        finding("an output outside its job's folder", out);
      if (!outputs.insert(lower(out)).second) finding("two outputs one name apart only in case", out);
    }
  }
  for (const std::string& out : outputs)
    if (folders.count(out) != 0) finding("an output where a folder goes", out);
  return 0;
}
