/*
 * Reads a text record into a compact figure and answers the host's questions about it through a
 * translator. The figure keeps indexes into the file's string and font tables, not the texts
 * themselves, and looks them up on each call, so the tables matter when the translator is driven,
 * not when the record is read. The translator holds a bare pointer to its figure, which must
 * outlive it.
 */
#include "dimensions/wmx_dimension_string.h"

#include <cmath>

#include "reader/wmx_file.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

wmxDimensionString::wmxDimensionString(wmxFile*, wmxInputBuffer& in, wmxAttributescoPrf header)
    : header_(std::move(header)) {
  // Texts are two-dimensional in the file: no z to check.
  in.read_part(record_body_bytes, [this](wmxInputBuffer& part) {
    position_ = part.read_point2();
    // Fields that are not kept are still read, because each read moves on to the next field;
    // dropping one would shift the indexes and sizes after it.
    for (int i = 0; i < wmx_text_body::bytes1.bytes; ++i) part.read_byte();
    part.read_word();
    // Taken as signed 16 bits: 0xFFFF becomes -1, so the table lookup can be handed a negative
    // index.
    string_index_ = static_cast<std::int16_t>(part.read_word());
    font_index_ = static_cast<std::int16_t>(part.read_word());
    // Single precision in the file: kept so, they widen back to the same doubles.
    char_width_ = static_cast<float>(part.read_float());
    height_ = static_cast<float>(part.read_float());
    angle_ = static_cast<float>(part.read_float());
    part.read_float();
    part.read_int();
  });
}

trnabsTranslatorcoPrf wmxDimensionString::make_translator(const trnabsContext& context) {
  return trnabsTranslatorcoPrf(new wmxTextTranslator(context, this));
}

void wmxDimensionString::attributes(trnabsAttributeSet& set) const { header_->attributes(set); }

// The characters are checked before the font, so a record lacking both reports only the
// characters. Without an error channel the result is still 0.
int wmxDimensionString::check_data() const {
  const int record = static_cast<int>(header_->record_num());
  if (text_string().invalid()) {
    if (trnabsOutput* channel = file()->error())
      channel->message("DO_NOT_TRANSLATE", "No characters in text (wx%d).\n", record);
    return 0;
  }
  if (file()->font(font_index_).invalid()) {
    if (trnabsOutput* channel = file()->error())
      channel->message("DO_NOT_TRANSLATE", "Invalid font specified (wx%d).\n", record);
    return 0;
  }
  return 1;
}

const utString& wmxDimensionString::text_string() const { return file()->text_string(string_index_); }

void wmxDimensionString::font_details(double& height, utString& font_name) const {
  font_name = file()->font(font_index_);
  height = static_cast<double>(height_);
}

// One width serves every character: a length of 5 at width 2.5 gives 12.5.
double wmxDimensionString::text_width() const {
  return static_cast<double>(text_string().length()) * static_cast<double>(char_width_);
}

// At angle 0 the text's y is (0, 1, 0) and its x (1, 0, 0); after a quarter turn they are (-1, 0,
// 0) and (0, 1, 0).
void wmxDimensionString::text_lcs(giWorkplane3& frame) const {
  const double angle = static_cast<double>(angle_);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Local y is the characters' upward direction; x = y cross z is (c, s, 0).
  frame.become(position_.xyz(0.0), giUnitVec3(-s, c, 0.0), giUnitVec3(giAxisZ));
}

void wmxTextTranslator::attributes(trnabsAttributeSet& set) const {
  trnabsAnnotationTranslator::attributes(set);
  figure_->attributes(set);
}

trnabsTranslationStatus wmxTextTranslator::create_annotation(const trnabsAttributeSet& set,
                                                             const giXform3& transform,
                                                             annGeometryItemannPtr& item) {
  // Checked before the base class starts, so that no annotation is begun with an invalid string or
  // font.
  if (!figure_->check_data()) return trnabsTranslationStatus(trnabsFAILURE);
  return trnabsTextTranslator::create_annotation(set, transform, item);
}

utString wmxTextTranslator::text_string() { return figure_->text_string(); }
void wmxTextTranslator::font_details(double& height, utString& font_name) const {
  figure_->font_details(height, font_name);
}
double wmxTextTranslator::text_width() const { return figure_->text_width(); }
void wmxTextTranslator::text_lcs(giWorkplane3& frame) const { figure_->text_lcs(frame); }
