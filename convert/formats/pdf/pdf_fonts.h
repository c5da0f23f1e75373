// The fonts of a PDF page: the glyphs it uses of each face, embedded as a
// subset of the face's file (HarfBuzz's subsetter, keeping the glyph ids,
// so that the content can be written before the subset is made), as a
// Type0 font with Identity-H over a CIDFontType2 with FontFile2 and
// /CIDToGIDMap /Identity: a character code is the glyph id. /W gives the
// glyphs' advances at 1000 per em, and a ToUnicode map the characters
// they stand for, so that the text can be copied and searched.
#pragma once

#include <cstdint>
#include <map>

#include "convert/formats/pdf/pdf_document.h"
#include "convert/formats/picture/text_fonts.h"

namespace mxd {

// The glyphs a page uses of one face, each with the character it stands
// for (the smallest when several share it; none for .notdef).
class UsedGlyphs {
 public:
  void add(std::uint32_t glyph, char32_t code_point) {
    auto [at, added] = glyphs_.try_emplace(glyph, code_point);
    if (!added && code_point < at->second) at->second = code_point;
  }
  bool empty() const { return glyphs_.empty(); }
  const std::map<std::uint32_t, char32_t>& glyphs() const { return glyphs_; }

 private:
  std::map<std::uint32_t, char32_t> glyphs_;
};

constexpr std::uint32_t num_font_objects = 5;

// Puts the face's font as objects first .. first + 4 of the page; the
// Type0 font, which the page's resources name, is `first`. Throws
// std::runtime_error when the subset cannot be made.
void put_font(PdfObjectSink& sink, std::uint32_t first, const TextFace& face, const UsedGlyphs& used,
              Deflater& deflater);

}  // namespace mxd
