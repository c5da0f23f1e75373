// A channel that keeps what it is given, for the host tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/trnabs_output.h"

class RecordingOutput : public trnabsOutput {
 public:
  explicit RecordingOutput(const char* name = "test") : trnabsOutput(name) {}
  std::vector<std::string> categories, texts;

 protected:
  void put(const char* category, std::string_view text) override {
    categories.emplace_back(category);
    texts.emplace_back(text);
  }
};
