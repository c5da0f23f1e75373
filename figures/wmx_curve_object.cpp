/*
 * Connects a curve figure to the host: the translator holds a plain pointer to the figure and has
 * it build a curve on each request, until one request fails.
 */
#include "figures/wmx_curve_object.h"

trnabsTranslatorcoPrf wmxCurveObject::make_translator(const trnabsContext& context) {
  return trnabsTranslatorcoPrf(new wmxCurveTranslator(context, this));
}

void wmxCurveObject::attributes(trnabsAttributeSet& set) const { header_->attributes(set); }

void wmxCurveTranslator::attributes(trnabsAttributeSet& set) const {
  trnabsCurveTranslator::attributes(set);
  figure_->attributes(set);
}

trnabsTranslationStatus wmxCurveTranslator::create_curve(plmCurvePtr3& curve) {
  if (failed_) return trnabsTranslationStatus(trnabsFAILURE);
  int ok = 0;
  // curve() does not change the figure; the translator only holds it const.
  curve = const_cast<wmxCurveObject*>(figure_)->curve(ok);
  if (ok) return trnabsTranslationStatus(trnabsSUCCESS);
  // Later requests now fail at once without asking the figure, so its error message is not
  // repeated.
  failed_ = true;
  return trnabsTranslationStatus(trnabsFAILURE);
}
