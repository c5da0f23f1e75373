// The real plug-in, except on chosen files: a file whose own name holds "crash"
// kills it with SIGSEGV, "hang" makes it sleep for ever and "hog" makes it
// allocate until memory runs out; "wait" makes FILE.started and waits for
// FILE.go (30 s at most) before it reads, so that a test can change the
// world while the outputs are chosen but not yet written; "abort" reads the
// file, with the messages that gives, and then aborts (SIGABRT, which the
// sanitizers leave alone). The batch tests load it with --plugin.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/wmx_velder.h"

namespace {

class MisbehavingVelder : public wmxVelder {
 public:
  using wmxVelder::wmxVelder;

  int read_input(const trnabsContext& context, trnabsIfStream& stream) override {
    std::string_view name = stream.file_name().view();
    name.remove_prefix(name.rfind('/') + 1);  // the file's own name, whatever folder it is in
    if (name.find("crash") != std::string_view::npos) {
      signal(SIGSEGV, SIG_DFL);  // past any handler a sanitizer installed
      raise(SIGSEGV);
    }
    if (name.find("hang") != std::string_view::npos) {
      for (;;) pause();
    }
    if (name.find("wait") != std::string_view::npos) {
      const std::string path(stream.file_name().view());
      std::ofstream(path + ".started").put('\n');
      for (int i = 0; i < 3000 && ::access((path + ".go").c_str(), F_OK) != 0; ++i) ::usleep(10'000);
    }
    if (name.find("hog") != std::string_view::npos) {
      std::vector<std::unique_ptr<char[]>> held;
      for (;;) {
        constexpr std::size_t block_bytes = 16 << 20;
        held.emplace_back(new char[block_bytes]);
        std::memset(held.back().get(), 1, block_bytes);
      }
    }
    const int read = wmxVelder::read_input(context, stream);
    if (name.find("abort") != std::string_view::npos) std::abort();
    return read;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) trnabsLibInputEx* get_instance(const trnabsAppInfo* app_info) {
  return new MisbehavingVelder(app_info);
}

extern "C" __attribute__((visibility("default"))) void convert_from() {}
