/*
 * Supplies a dimension group's attributes and a mangler for its members' names. The manglers share
 * one static list, and the last one in it builds the full name by asking those before it.
 */
#include "dimensions/wmx_group_translator.h"

#include "dimensions/wmx_dimension_group.h"

void wmxGroupTranslator::attributes(trnabsAttributeSet& set) const {
  trnabsGroupTranslator::attributes(set);
  group_->attributes(set);
}

trnabsNameMangler* wmxGroupTranslator::create_name_mangler(utPtrRelease) const {
  return new wmxNameMangler(group_->name());
}

// With groups A and B in the list, B last, a member "t" becomes "ABt": A is not last, so it
// returns just "A", then B appends its own name and the text. The loop stops before the last
// entry, which would otherwise call itself without end.
utString wmxNameMangler::do_mangling(const utString& text) {
  trnabsNameManglerList& manglers = trnabsNameMangler::s_manglers;
  // An enclosing group's mangler answers with its name alone.
  if (manglers.last() != this) return name_;
  utString result("");
  const int n = manglers.size();
  for (int i = 0; i <= n - 2; ++i) {
    manglers.set_index(i);
    result << manglers.current()->do_mangling(result);
  }
  result << name_ << text;
  return result;
}
