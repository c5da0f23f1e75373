// Benchmarks of every stage on one drawing, in one run, against the baseline
// decode. Each stage runs in a child process so that its peak memory is its
// own: `mxd_bench FILE.mxd [--reps N]`.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "baseline_decode.h"
#include "bench_stages.h"

namespace {

struct Result {
  double seconds = 0.0;
  long peak_kib = 0;
  long long output_bytes = 0;
  bool ok = false;
};

// Runs `stage` `reps` times in a child; the fastest time and the child's peak RSS.
Result measure(const std::function<bench::Timing()>& stage, int reps) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double best = 1e300;
    long long bytes = 0;
    for (int r = 0; r < reps; ++r) {
      bench::Timing t = stage();
      if (!t.ok) _exit(1);
      bytes = t.bytes;
      if (t.seconds < best) best = t.seconds;
    }
    double msg[2] = {best, static_cast<double>(bytes)};
    if (write(fds[1], msg, sizeof msg) != sizeof msg) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Result result;
  double msg[2] = {0, 0};
  bool got = read(fds[0], msg, sizeof msg) == sizeof msg;
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.seconds = msg[0];
  result.output_bytes = static_cast<long long>(msg[1]);
  result.peak_kib = usage.ru_maxrss;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mxd_bench FILE.mxd [--reps N]\n");
    return 2;
  }
  std::string path = argv[1];
  int reps = 3;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "mxd_bench: cannot stat %s\n", path.c_str());
    return 1;
  }
  const double file_mb = static_cast<double>(info.st_size) / 1e6;

  std::vector<bench::Stage> stages = bench::stages(path);
  std::printf("file %s: %.1f MB, %u figures; best of %d\n", path.c_str(), file_mb, bench::num_figures(path), reps);
  std::printf("%-22s %9s %12s %9s %8s %10s %10s %12s\n", "stage", "seconds", "figures/s", "MB/s", "x base",
              "peak MiB", "B/figure", "output MB/s");
  double base = 0.0;
  const double figures = bench::num_figures(path);
  for (const bench::Stage& stage : stages) {
    Result r = measure(stage.run, reps);
    if (!r.ok) {
      std::printf("%-22s failed\n", stage.name.c_str());
      continue;
    }
    if (base == 0.0) base = r.seconds;
    double out_mbs = r.output_bytes > 0 ? static_cast<double>(r.output_bytes) / 1e6 / r.seconds : 0.0;
    std::printf("%-22s %9.3f %12.0f %9.1f %8.2f %10.1f %10.0f %12.1f\n", stage.name.c_str(), r.seconds,
                figures / r.seconds, file_mb / r.seconds, r.seconds / base, r.peak_kib / 1024.0,
                figures > 0 ? r.peak_kib * 1024.0 / figures : 0.0, out_mbs);
  }
  return 0;
}
