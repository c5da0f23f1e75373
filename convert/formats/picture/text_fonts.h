// The font of PDF and PNG, DejaVu Sans and its bold face, from the files
// the system has, read through HarfBuzz: the glyph of each character from
// the font's cmap (no shaping, so no kerning and no ligatures), the
// advances from hmtx and the outlines' boxes, unhinted, in font units.
// The page layout, the sheet's marks and the PDF measure with it; the PDF
// embeds subsets of these same files.
//
// The files: the standard Debian place (fonts-dejavu-core), else where
// fontconfig finds a face whose family is DejaVu Sans. Without them PDF
// and PNG are refused (FontsMissing), naming the package.
//
// Thread rule: the faces are loaded once, on first use, and never change
// afterwards; any thread may read them.
#pragma once

#include <hb.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mxd {

class FontsMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A glyph of the font and its advance in font units; glyph 0 is .notdef,
// what a character the font lacks is drawn as.
struct Glyph {
  std::uint32_t id = 0;
  std::int32_t advance = 0;
};

class TextFace {
 public:
  TextFace(const std::string& path, bool bold);
  ~TextFace();
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  const std::string& path() const { return path_; }
  bool bold() const { return bold_; }
  hb_face_t* face() const { return face_; }
  hb_font_t* font() const { return font_; }
  std::int32_t units_per_em() const { return units_per_em_; }
  // "DejaVuSans", "DejaVuSans-Bold": the face's PostScript name.
  const std::string& postscript_name() const { return postscript_name_; }

  Glyph glyph(char32_t code_point) const {
    return code_point < num_cached ? cached_[code_point] : lookup(code_point);
  }
  std::int32_t advance(std::uint32_t glyph_id) const;
  // The glyph's outline box in font units, y up; false for one without an outline.
  bool extents(std::uint32_t glyph_id, hb_glyph_extents_t& box) const;
  // The top of H over the em.
  double capital_height_per_em() const { return capital_height_per_em_; }

 private:
  // The Latin, Greek and Cyrillic ranges and the punctuation and signs up
  // to U+2200, which holds every character of Windows-1252.
  static constexpr char32_t num_cached = 0x2200;
  Glyph lookup(char32_t code_point) const;

  std::string path_;
  bool bold_;
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  std::int32_t units_per_em_ = 2048;
  std::string postscript_name_;
  double capital_height_per_em_ = 0;
  Glyph cached_[num_cached];
};

// The face, bold or not; throws FontsMissing when the system has not both.
const TextFace& text_face(bool bold);
// Throws FontsMissing unless both faces are there: PDF and PNG ask first.
void require_text_fonts();

// How far `utf8` reaches at `size` (any unit) in the face: its advance, or
// its ink where that reaches further.
double text_reach(const TextFace& face, std::string_view utf8, double size);

// A character as the pictures draw it: a control character (C0, DEL, C1)
// as U+FFFD.
inline char32_t drawable_code_point(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? U'\uFFFD' : cp;
}

// UTF-8 as the pictures draw it: control characters (C0, DEL, C1) and
// malformed bytes become U+FFFD, so that none reaches the PDF's text.
std::string drawable_utf8(std::string_view utf8);

// The library's version, for --version: "HarfBuzz 6.0.0".
std::string text_font_library_version();

}  // namespace mxd
