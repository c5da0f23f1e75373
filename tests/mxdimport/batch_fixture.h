// What the batch tests share: drawings put into the test's folder, and the
// batch run inside it, so that names in lines and reports are short.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mxdbuild/mxd_drawing.h"
#include "program_run.h"

namespace mxdtest {

// Two items on a layer: read, nothing failed. Another `x`, another drawing
// of the same size.
inline MxdBytes good_drawing(double x = 10) {
  return MxdDrawing().layer(3, "WALLS", 1).line({.layer = 3}, {0, 0, 0}, {x, 0, 0}).circle({}, {5, 5, 0}, 2.0).build();
}

// Three items, one of them unsupported: read, with a failed item.
inline MxdBytes drawing_with_a_failed_item() {
  return MxdDrawing().line({}, {0, 0, 0}, {1, 0, 0}).figure({.type = mxd::HATCHLINE}).line({}, {0, 0, 0}, {0, 1, 0}).build();
}

inline MxdBytes unreadable_drawing() { return MxdDrawing().line({}, {0, 0, 0}, {1, 0, 0}).header_raw(0, "X").build(); }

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

  // A batch started with its standard output and error in files, which
  // the test watches while it runs.
  Launch watched(std::vector<std::string> args) const {
    Launch launch = launch_of(std::move(args));
    launch.stdout_path = path(".stdout");
    launch.stderr_path = path(".stderr");
    return launch;
  }
  // Waits for `done`, 30 s at the most.
  static void wait_until(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !done() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Waits for the misbehaving plug-in's "wait" file to say it has started.
  static bool started(const std::string& input) {
    for (int i = 0; i < 3000; ++i) {
      if (std::filesystem::exists(input + ".started")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

}  // namespace mxdtest
