// STRING (8) and DIMSTRING (18) records: text annotations whose characters
// and font live in the file's tables.
#pragma once

#include <cstdint>

#include "host/gi.h"
#include "host/ut_string.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_object.h"
#include "support/ut_pool.h"

class wmxFile;
class wmxInputBuffer;

class wmxDimensionString : public wmxObject {
 public:
  wmxDimensionString(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  trnabsTranslatorcoPrf make_translator(const trnabsContext& context) override;
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxDimensionString() override = default;

  // 1 when the text can be translated; otherwise 0 after one message.
  int check_data() const;
  const utString& text_string() const;
  void font_details(double& height, utString& font_name) const;
  double text_width() const;
  void text_lcs(giWorkplane3& frame) const;

  const wmxAttributes& header() const { return *header_; }

 private:
  wmxFile* file() const { return header_->file(); }

  // Each in the width the file gives it: one of these per text record.
  wmxAttributescoPrf header_;
  giPoint2 position_;  // texts lie in the plane z = 0
  float height_ = 0.0f;
  float char_width_ = 0.0f;
  float angle_ = 0.0f;  // radians, anticlockwise from x
  std::int16_t string_index_ = 0;
  std::int16_t font_index_ = 0;
};

class wmxTextTranslator : public trnabsTextTranslator, public utPackedPooled {
 public:
  using utPackedPooled::operator new;
  using utPackedPooled::operator delete;

  wmxTextTranslator(const trnabsContext& context, const wmxDimensionString* figure)
      : trnabsTextTranslator(context), figure_(figure) {}
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxTextTranslator() override = default;
  // Checks the text again on every call: no latch.
  trnabsTranslationStatus create_annotation(const trnabsAttributeSet& set, const giXform3& transform,
                                            annGeometryItemannPtr& item) override;
  utString text_string() override;
  void font_details(double& height, utString& font_name) const override;
  double text_width() const override;
  void text_lcs(giWorkplane3& frame) const override;

 private:
  const wmxDimensionString* figure_;
};
