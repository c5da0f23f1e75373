// Runs a fuzz target over files and folders of inputs without libFuzzer, so
// the corpus replays under g++, the sanitizers and valgrind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Defined by whichever fuzz target is linked in, so one binary replays one target.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The result counts unreadable inputs only: a target that finds something aborts the whole run
// instead.
int run_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return 1;
  }
  // The brackets round the first argument keep this from being read as a function declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  long long num_inputs = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      // Directory order is unspecified; sorting makes runs repeatable.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) failures += run_file(f), ++num_inputs;
    } else {
      failures += run_file(arg), ++num_inputs;
    }
  }
  std::printf("replay: %lld inputs, %d unreadable\n", num_inputs, failures);
  // No inputs at all counts as failure, so an empty folder cannot pass for a good replay.
  return failures == 0 && num_inputs > 0 ? 0 : 1;
}
