// The curve figures: each yields one kernel curve through a wmxCurveTranslator.
#pragma once

#include <memory>

#include "host/plm.h"
#include "host/trnabs_translator.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_object.h"
#include "support/ut_pool.h"

class wmxCurveObject : public wmxObject {
 public:
  explicit wmxCurveObject(wmxAttributescoPrf header) : header_(std::move(header)) {}
  trnabsTranslatorcoPrf make_translator(const trnabsContext& context) override;
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxCurveObject() override = default;
  // Sets `ok` to 1 with a newly built curve, or to 0 with the empty handle
  // once the figure has reported why it yields none.
  virtual plmCurvePtr3 curve(int& ok) = 0;

  const wmxAttributes& header() const { return *header_; }

 private:
  wmxAttributescoPrf header_;
};

// One per curve figure, all alive at once before the host drives them: 24
// bytes in a packed block, the latch in the room the base leaves.
class wmxCurveTranslator : public trnabsCurveTranslator, public utPackedPooled {
 public:
  using utPackedPooled::operator new;
  using utPackedPooled::operator delete;

  wmxCurveTranslator(const trnabsContext& context, const wmxCurveObject* figure)
      : trnabsCurveTranslator(context), figure_(figure) {}
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxCurveTranslator() override = default;
  trnabsTranslationStatus create_curve(plmCurvePtr3& curve) override;

 private:
  bool failed_ = false;  // latched on the first request that yields no curve
  const wmxCurveObject* figure_;
};
