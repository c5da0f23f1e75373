// The translator of a dimension group, and the name mangler that prefixes its
// members' names with the names of the groups that enclose them.
#pragma once

#include "host/trnabs_translator.h"
#include "host/ut_string.h"
#include "support/ut_pool.h"

class wmxDimensionGroup;

class wmxGroupTranslator : public trnabsGroupTranslator, public utPackedPooled {
 public:
  using utPackedPooled::operator new;
  using utPackedPooled::operator delete;

  wmxGroupTranslator(const stoClass* compound_class, const giXform3& transform, const trnabsContext& context,
                     const wmxDimensionGroup* group)
      : trnabsGroupTranslator(compound_class, transform, context), group_(group) {}
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxGroupTranslator() override = default;
  trnabsNameMangler* create_name_mangler(utPtrRelease release) const override;

 private:
  const wmxDimensionGroup* group_;
};

// One made and destroyed as each group is processed: from the pool.
class wmxNameMangler : public trnabsNameMangler, public utPackedPooled {
 public:
  explicit wmxNameMangler(const utString& name) : name_(name) {}
  ~wmxNameMangler() override = default;

 protected:
  utString do_mangling(const utString& text) override;

 private:
  utString name_;
};
