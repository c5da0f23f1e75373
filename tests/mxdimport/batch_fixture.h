// What the batch tests share: drawings put into the test's folder, and the
// batch run inside it, so that names in lines and reports are short.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mxdbuild/mxd_drawing.h"
#include "program_run.h"

namespace mxdtest {

class BatchFixture : public ProgramTest {
 protected:
  std::string put(const std::string& name, const MxdBytes& bytes) {
    const std::string p = path(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    bytes.write_file(p);
    return p;
  }
  static Launch launch_of(std::vector<std::string> args, const std::string& program = MXDIMPORT) {
    Launch launch;
    launch.args = std::move(args);
    launch.program = program;
    return launch;
  }
  Outcome batch(std::vector<std::string> args) { return batch(launch_of(std::move(args))); }
  Outcome batch(Launch launch) {
    if (launch.stderr_path.empty()) launch.stderr_path = path(".stderr");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const Outcome r = run(std::move(launch));
    std::filesystem::current_path(before);
    return r;
  }
  void write_text(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
};

}  // namespace mxdtest
