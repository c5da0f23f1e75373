// The curve figures: each yields one kernel curve through a wmxCurveTranslator.
#pragma once

#include <memory>

#include "host/plm.h"
#include "host/trnabs_translator.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_object.h"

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

class wmxCurveTranslator : public trnabsCurveTranslator {
 public:
  wmxCurveTranslator(const trnabsContext& context, const wmxCurveObject* figure)
      : trnabsCurveTranslator(context), figure_(figure) {}
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxCurveTranslator() override = default;
  trnabsTranslationStatus create_curve(plmCurvePtr3& curve) override;

 private:
  const wmxCurveObject* figure_;
  int failed_ = 0;  // latched on the first request that yields no curve
};
