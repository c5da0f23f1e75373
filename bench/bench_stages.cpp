#include "bench_stages.h"

#include <fstream>

#include "baseline_decode.h"
#include "host/trnabs_output.h"
#include "reader/wmx_file.h"

namespace bench {

namespace {

class NullOutput : public trnabsOutput {
 public:
  NullOutput() : trnabsOutput("null") {}

 protected:
  void put(const char*, std::string_view) override {}
};

}  // namespace

unsigned int num_figures(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[284] = {};
  in.read(header, sizeof header);
  unsigned char* p = reinterpret_cast<unsigned char*>(header + 280);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned int>(p[3]) << 24;
}

std::vector<Stage> stages(const std::string& path) {
  std::vector<Stage> result;
  result.push_back({"baseline memcpy decode", [path] {
                      std::string bytes;
                      DecodedFile decoded;
                      return baseline_decode(path, bytes, decoded) ? 0LL : -1LL;
                    }});
  result.push_back({"plug-in read", [path] {
                      NullOutput output, error;
                      wmxFile file;
                      file.set_output(&output);
                      file.set_error(&error);
                      int ok = 0;
                      file.read(path.c_str(), ok);
                      return ok ? 0LL : -1LL;
                    }});
  return result;
}

}  // namespace bench
