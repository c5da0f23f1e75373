// The stages mxd_bench measures; the first is the baseline.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Stage {
  std::string name;
  std::function<long long()> run;  // bytes written (0 when it writes nothing), < 0 on failure
};

std::vector<Stage> stages(const std::string& path);
unsigned int num_figures(const std::string& path);

}  // namespace bench
