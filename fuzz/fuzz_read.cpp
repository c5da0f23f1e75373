// The plug-in's read alone. Two outcomes are acceptable: a read, or the one
// read-failure message; anything else (a crash, a leak, another message from
// the driver, an exception) is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_messages.h"
#include "host/trnabs_output.h"
#include "plugin/wmx_record_makers.h"
#include "reader/wmx_field_stream.h"
#include "reader/wmx_file.h"


namespace {

class CountingOutput : public trnabsOutput {
 public:
  CountingOutput() : trnabsOutput("error") {}
  int failures = 0;
  int others = 0;

 protected:
  void put(const char*, std::string_view text) override {
    if (text == wmxfuzz::read_failure)
      ++failures;
    else if (!wmxfuzz::is_translation_error(text))
      ++others;
  }
};

class SilentOutput : public trnabsOutput {
 public:
  SilentOutput() : trnabsOutput("output") {}

 protected:
  void put(const char*, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilentOutput output;
  CountingOutput error;
  wmxFile file(wmx_velder_record_makers());
  file.set_output(&output);
  file.set_error(&error);
  wmxFieldStream stream(reinterpret_cast<const char*>(data), size);
  int ok = -1;
  file.read(stream, ok);
  if (ok == 1 ? error.failures != 0 : error.failures != 1) std::abort();
  if (error.others != 0) std::abort();
  // Every object must be able to make its translator after a good read.
  if (ok == 1)
    for (int i = 0; i < file.num_objects(); ++i) (void)file.make_translator(trnabsContext(), i);
  return 0;
}
