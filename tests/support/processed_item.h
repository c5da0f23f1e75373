// Processing a translator the way the host does, for tests of any layer
// (header-only: it needs nothing but the host library).
#pragma once

#include <string>

#include "host/trnabs_translator.h"

namespace wmxtest {

// Attributes first, into a fresh set, then the item.
inline trnabsItem process(trnabsTranslator& translator) {
  trnabsAttributeSet set;
  translator.attributes(set);
  trnabsItem item;
  translator.process(set, item);
  return item;
}

inline std::string name_of(const trnabsItem& item) {
  const trnabsName* name = item.attributes.name();
  return name != nullptr ? std::string(name->text().view()) : std::string("(none)");
}

}  // namespace wmxtest
