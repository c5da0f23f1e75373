// The figure object: what the record makers give the reader for every kept
// figure record. The reader holds them and asks each for its translator; what
// they are is the business of the figure and dimension layers above it.
#pragma once

#include <memory>
#include <vector>

#include "host/trnabs_translator.h"

class wmxObject {
 public:
  virtual trnabsTranslatorcoPrf make_translator(const trnabsContext& context) = 0;
  virtual void attributes(trnabsAttributeSet& set) const = 0;
  virtual ~wmxObject() = default;
};

using wmxObjectList = std::vector<std::unique_ptr<wmxObject>>;
