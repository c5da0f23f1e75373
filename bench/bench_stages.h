// The stages mxd_bench measures; the first is the baseline.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Timing {
  double seconds = 0.0;  // of the measured part alone (set-up and teardown excluded)
  long long bytes = 0;   // output written, 0 when the stage writes nothing
  bool ok = false;
};

struct Stage {
  std::string name;
  std::function<Timing()> run;
  // A writer's own time: what is left after the stage of this name (an
  // import), or the stage's time when empty.
  std::string after = {};
};

std::vector<Stage> stages(const std::string& path);
unsigned int num_figures(const std::string& path);

}  // namespace bench
