// Shared test helpers: a channel that records what it is given, files on
// disk for the reader, and a read through wmxFile in one call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/trnabs_output.h"
#include "plugin/wmx_record_makers.h"
#include "reader/wmx_file.h"

namespace wmxtest {

class RecordingOutput : public trnabsOutput {
 public:
  explicit RecordingOutput(const char* name = "test") : trnabsOutput(name) {}
  const std::vector<std::string>& messages() const { return messages_; }
  const std::vector<std::string>& categories() const { return categories_; }
  void clear() {
    messages_.clear();
    categories_.clear();
  }

 protected:
  void put(const char* category, std::string_view text) override {
    categories_.emplace_back(category);
    messages_.emplace_back(text);
  }

 private:
  std::vector<std::string> messages_;
  std::vector<std::string> categories_;
};

// A file in the test's temporary folder, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes, std::string_view suffix = ".mxd");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A wmxFile with recording channels, read from the given bytes.
struct ReadResult {
  std::unique_ptr<wmxFile> file = std::make_unique<wmxFile>(wmx_velder_record_makers());
  RecordingOutput output{"output"};
  RecordingOutput error{"error"};
  int ok = -1;
};
std::unique_ptr<ReadResult> read_bytes(std::string_view bytes);

}  // namespace wmxtest
