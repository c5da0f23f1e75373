// The plug-in's read alone. Two outcomes are acceptable: a read, or the one
// read-failure message; anything else (a crash, a leak, another message from
// the driver, an exception) is a finding. So is a read in blocks on several
// threads that gives anything but what the read on one thread gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "dimensions/wmx_dimension_group.h"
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

// The messages of the output channel, in order.
class RecordingOutput : public trnabsOutput {
 public:
  RecordingOutput() : trnabsOutput("output") {}
  std::vector<std::string> messages;

 protected:
  void put(const char*, std::string_view text) override { messages.emplace_back(text); }
};

// What a read gave: the result, the warnings in order, and each object by
// its class and name (a group with its members).
struct Outcome {
  int ok = -1;
  int failures = 0;
  int others = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> objects;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && failures == o.failures && others == o.others && warnings == o.warnings &&
           objects == o.objects;
  }
};

std::string described(const wmxObject& object) {
  trnabsAttributeSet set;
  object.attributes(set);
  std::string s = typeid(object).name();
  if (const trnabsName* name = set.name()) s += " " + std::string(name->text().view());
  if (auto* group = dynamic_cast<const wmxDimensionGroup*>(&object))
    for (const auto& member : group->members()) s += " [" + described(*member) + "]";
  return s;
}

// `threads` 1 decodes every record on this thread; more, in blocks of
// `per_block` records.
Outcome read(const std::uint8_t* data, std::size_t size, unsigned threads, unsigned per_block) {
  RecordingOutput output;
  CountingOutput error;
  wmxFile file(wmx_velder_record_makers());
  file.set_output(&output);
  file.set_error(&error);
  file.set_decoding(threads, per_block);
  wmxFieldStream stream(reinterpret_cast<const char*>(data), size);
  Outcome outcome;
  file.read(stream, outcome.ok);
  outcome.failures = error.failures;
  outcome.others = error.others;
  outcome.warnings = std::move(output.messages);
  for (const auto& object : file.objects()) outcome.objects.push_back(described(*object));
  // Every object must be able to make its translator after a good read.
  if (outcome.ok == 1)
    for (int i = 0; i < file.num_objects(); ++i) (void)file.make_translator(trnabsContext(), i);
  return outcome;
}

}  // namespace

// A read in blocks of two records on three threads must give what the read
// on one thread gives: the same result, messages and objects.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome one = read(data, size, 1, wmxFile::default_records_per_block);
  if (one.ok == 1 ? one.failures != 0 : one.failures != 1) std::abort();
  if (one.others != 0) std::abort();
  if (!(read(data, size, 3, 2) == one)) std::abort();
  return 0;
}
