// Benchmarks of every stage of an import, and of mxdimport end to end, on one
// drawing, against the baseline decode, as a user's run goes: every figure is
// the median of fresh processes that each do the work once (this program run
// again for one stage), so that page faults on fresh memory and the
// allocator's start count as they do for a user. Beside it the warm figure:
// the best of repetitions in one process, whose heap is already grown.
//
//   mxd_bench FILE.mxd [--runs N] [--warm N] [--programs DIR[,DIR...]] [--formats LIST] [--stages no]
//             [--reference 'PROGRAM ARG...']
//
// --runs: fresh processes per stage (default 5). --warm: repetitions in one
// process (default 3; 0 leaves them out). --programs: the folder of
// mxdimport (or several, comma-separated, to compare builds side by side),
// which is then timed on FILE for the summary and each format of --formats
// (default summary,json,svg,dxf,html), writing into a temporary folder,
// beside the baseline decode as a program of its own (mxd_baseline, built
// with the benchmarks; the first folder's). --stages no leaves the stages out.
// With several folders, their programs run in turn, run by run.
// --reference: a decoder to hold the programs against (PROGRAM by its path,
// FILE added after the words given); each run of a program is paired with a
// run of it, and the ratio taken pair by pair, so that the machine's drift
// during the benchmark moves both alike. Beside the wall time, the processor
// time (user and system, all threads) and its ratio to the reference's.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_stages.h"

namespace {

struct Run {
  double seconds = 0.0;        // the stage's own, from its clock
  double whole_seconds = 0.0;  // the process's, from start to exit
  double cpu_seconds = 0.0;    // the process's user and system time, all its threads
  double peak_mib = 0.0;
  long long bytes = 0;
  bool ok = false;
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts `argv` with standard output into a pipe (or to /dev/null) and waits.
Run run_process(const std::vector<std::string>& argv, bool capture) {
  int fds[2] = {-1, -1};
  if (capture && pipe(fds) != 0) std::exit(2);
  std::fflush(stdout);  // else the child's stdout repeats what is waiting here
  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (capture) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    } else {
      std::freopen("/dev/null", "w", stdout);
    }
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string out;
  if (capture) {
    close(fds[1]);
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.whole_seconds = now() - start;
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (capture) {
    int ok = 0;
    std::istringstream in(out);
    run.ok = run.ok && (in >> run.seconds >> run.bytes >> ok) && ok == 1;
  }
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0.0;
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  bool ok = false;
  double seconds = 0, whole = 0, cpu = 0, peak = 0, min_whole = 0, max_whole = 0;
  double x_reference = 0;      // the median of the pairs' ratios
  double cpu_x_reference = 0;  // the same of the processor time
  long long bytes = 0;
};

// The runs of one command, each with the reference's run paired with it.
class Samples {
 public:
  // One run of `argv`, after one of `reference` when there is one.
  bool add(const std::vector<std::string>& argv, bool capture, const std::vector<std::string>& reference) {
    const Run ref = reference.empty() ? Run{} : run_process(reference, false);
    if (!reference.empty() && !ref.ok) return ok_ = false;
    const Run run = run_process(argv, capture);
    if (!run.ok) return ok_ = false;
    if (!reference.empty()) {
      ratios_.push_back(run.whole_seconds / ref.whole_seconds);
      cpu_ratios_.push_back(run.cpu_seconds / std::max(ref.cpu_seconds, 1e-3));
    }
    seconds_.push_back(run.seconds);
    whole_.push_back(run.whole_seconds);
    cpu_.push_back(run.cpu_seconds);
    peak_.push_back(run.peak_mib);
    bytes_ = run.bytes;
    return true;
  }
  Figures figures() const {
    if (!ok_ || whole_.empty()) return Figures{};
    Figures f;
    f.ok = true;
    f.bytes = bytes_;
    f.seconds = median(seconds_);
    f.whole = median(whole_);
    f.cpu = median(cpu_);
    f.peak = median(peak_);
    f.x_reference = median(ratios_);
    f.cpu_x_reference = median(cpu_ratios_);
    f.min_whole = *std::min_element(whole_.begin(), whole_.end());
    f.max_whole = *std::max_element(whole_.begin(), whole_.end());
    return f;
  }

 private:
  bool ok_ = true;
  std::vector<double> seconds_, whole_, cpu_, peak_, ratios_, cpu_ratios_;
  long long bytes_ = 0;
};

Figures fresh(const std::vector<std::string>& argv, bool capture, int runs,
              const std::vector<std::string>& reference = {}) {
  Samples samples;
  for (int r = 0; r < runs; ++r)
    if (!samples.add(argv, capture, reference)) break;
  return samples.figures();
}

// One stage, `reps` times in this process; prints the best and what it wrote.
int run_stage(const std::string& path, std::size_t index, int reps) {
  const std::vector<bench::Stage> stages = bench::stages(path);
  if (index >= stages.size()) return 2;
  bench::Timing best;
  best.seconds = 1e300;
  for (int r = 0; r < reps; ++r) {
    const bench::Timing t = stages[index].run();
    if (!t.ok) return 1;
    if (t.seconds < best.seconds) best = t;
  }
  std::printf("%.9f %lld 1\n", best.seconds, best.bytes);
  return 0;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (f != nullptr) {
    if (std::fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
    std::fclose(f);
  }
  std::string s(text);
  const std::size_t third = s.find(' ', s.find(' ', s.find(' ') + 1) + 1);
  return s.substr(0, third);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--stage") == 0)
    return run_stage(argv[3], std::strtoul(argv[2], nullptr, 10), argc >= 5 ? std::atoi(argv[4]) : 1);
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: mxd_bench FILE.mxd [--runs N] [--warm N] [--programs DIR[,DIR...]] [--formats LIST] "
                 "[--stages no] [--reference 'PROGRAM ARG...']\n");
    return 2;
  }
  const std::string path = argv[1];
  int runs = 5, warm = 3;
  bool with_stages = true;
  std::string programs, formats = "summary,json,svg,dxf,html";
  std::vector<std::string> reference;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--warm") == 0) warm = std::max(0, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--programs") == 0) programs = argv[i + 1];
    else if (std::strcmp(argv[i], "--formats") == 0) formats = argv[i + 1];
    else if (std::strcmp(argv[i], "--stages") == 0) with_stages = std::strcmp(argv[i + 1], "no") != 0;
    else if (std::strcmp(argv[i], "--reference") == 0) {
      std::istringstream words(argv[i + 1]);
      for (std::string w; words >> w;) reference.push_back(w);
    }
    else {
      std::fprintf(stderr, "mxd_bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "mxd_bench: cannot stat %s\n", path.c_str());
    return 1;
  }
  const double file_mib = static_cast<double>(info.st_size) / (1024.0 * 1024.0);
  if (!reference.empty()) reference.push_back(path);
  const double figures = bench::num_figures(path);
  const std::string self = self_path();

  std::printf("file %s: %.1f MB, %.0f figures; median of %d fresh processes, warm: best of %d in one; load %s\n",
              path.c_str(), static_cast<double>(info.st_size) / 1e6, figures, runs, warm, load_average().c_str());
  if (with_stages)
    std::printf("%-20s %8s %8s %7s %8s %7s %7s %8s %7s %9s\n", "stage", "seconds", "process", "x base", "peak MiB",
                "x file", "B/fig", "warm s", "x base", "out MB/s");
  const std::vector<bench::Stage> stages = bench::stages(path);
  std::map<std::string, double> seconds_of;
  double base = 0.0, warm_base = 0.0;
  for (std::size_t i = 0; with_stages && i < stages.size(); ++i) {
    const std::vector<std::string> stage_argv = {self, "--stage", std::to_string(i), path};
    const Figures f = fresh(stage_argv, true, runs);
    if (!f.ok) {
      std::printf("%-20s failed\n", stages[i].name.c_str());
      continue;
    }
    double warm_seconds = 0.0;
    if (warm > 0) {
      std::vector<std::string> warm_argv = stage_argv;
      warm_argv.push_back(std::to_string(warm));
      warm_seconds = run_process(warm_argv, true).seconds;
    }
    if (i == 0) {
      base = f.seconds;
      warm_base = warm_seconds;
    }
    seconds_of[stages[i].name] = f.seconds;
    const auto after = seconds_of.find(stages[i].after);
    const double own = after != seconds_of.end() ? f.seconds - after->second : f.seconds;
    const double out_mbs = f.bytes > 0 && own > 0 ? static_cast<double>(f.bytes) / 1e6 / own : 0.0;
    std::printf("%-20s %8.3f %8.3f %7.1f %8.1f %7.2f %7.0f %8.3f %7.1f %9.0f\n", stages[i].name.c_str(), f.seconds,
                f.whole, f.seconds / base, f.peak, f.peak / file_mib, figures > 0 ? f.peak * 1048576.0 / figures : 0.0,
                warm_seconds, warm_base > 0 ? warm_seconds / warm_base : 0.0, out_mbs);
  }

  if (programs.empty()) return 0;
  // Each folder's mxdimport in turn for every output, so that builds compared
  // side by side share the machine's state; the baseline is the first
  // folder's mxd_baseline, a program of its own started as mxdimport is.
  std::vector<std::string> folders;
  std::stringstream folder_list(programs);
  for (std::string dir; std::getline(folder_list, dir, ',');) folders.push_back(dir);
  const Figures baseline = fresh({folders.front() + "/mxd_baseline", path}, false, runs);
  if (!baseline.ok) {
    std::fprintf(stderr, "mxd_bench: %s/mxd_baseline failed on %s\n", folders.front().c_str(), path.c_str());
    return 1;
  }
  const double base_whole = baseline.whole;
  std::printf("\nmxdimport end to end, whole processes, against mxd_baseline's (%.3f s, %.1f MiB)\n", base_whole,
              baseline.peak);
  std::printf("%-12s %-24s %8s %8s %8s %8s %7s %8s %7s %9s %7s %7s\n", "output", "programs", "seconds", "min", "max",
              "cpu s", "x base", "peak MiB", "x file", "out MB", "x ref", "cpu x");
  char folder_template[] = "/tmp/mxd_bench.XXXXXX";
  const char* folder = mkdtemp(folder_template);
  if (folder == nullptr) return 1;
  std::stringstream list(formats);
  for (std::string format; std::getline(list, format, ',');) {
    // The builds in turn, run by run, so that the machine's drift moves them alike.
    const std::string out = std::string(folder) + "/out." + format;
    std::vector<Samples> samples(folders.size());
    std::vector<double> out_mb(folders.size(), 0.0);
    for (int r = 0; r < runs; ++r)
      for (std::size_t d = 0; d < folders.size(); ++d) {
        std::vector<std::string> cli = {folders[d] + "/mxdimport", "--quiet", path};
        if (format != "summary") {
          cli.push_back("-o");
          cli.push_back(out);
        }
        samples[d].add(cli, false, reference);
        struct stat written {};
        if (stat(out.c_str(), &written) == 0) out_mb[d] = static_cast<double>(written.st_size) / 1e6;
        std::remove(out.c_str());
      }
    for (std::size_t d = 0; d < folders.size(); ++d) {
      const std::string& dir = folders[d];
      const Figures f = samples[d].figures();
      const std::string shown = dir.size() > 24 ? "..." + dir.substr(dir.size() - 21) : dir;
      if (!f.ok) {
        std::printf("%-12s %-24s failed\n", format.c_str(), shown.c_str());
        continue;
      }
      std::printf("%-12s %-24s %8.3f %8.3f %8.3f %8.3f %7.1f %8.1f %7.2f %9.1f", format.c_str(), shown.c_str(), f.whole,
                  f.min_whole, f.max_whole, f.cpu, f.whole / base_whole, f.peak, f.peak / file_mib, out_mb[d]);
      if (reference.empty())
        std::printf(" %7s %7s\n", "-", "-");
      else
        std::printf(" %7.1f %7.1f\n", f.x_reference, f.cpu_x_reference);
    }
  }
  std::filesystem::remove_all(folder);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
