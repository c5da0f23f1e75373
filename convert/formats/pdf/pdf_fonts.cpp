/*
 * Turns the glyphs gathered for one face into the five PDF objects that let a page show them.
 * put_font drives the work: the subset's name, the widths and the character map come from the used
 * glyphs, the descriptor from the face's metrics, and the font program from HarfBuzz's subsetter.
 * The glyphs must all be gathered before it is called, since name, widths, map and file have to
 * agree. They are read from a map sorted by glyph id, so the output does not depend on the order
 * in which they were added.
 */
#include "convert/formats/pdf/pdf_fonts.h"

#include <hb-ot.h>
#include <hb-subset.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/text/numbers.h"

namespace mxd {
namespace {

// One deleter for the three HarfBuzz handles: the overload picks the matching destroy call, also
// when an exception leaves the function early.
struct HbDeleter {
  void operator()(hb_subset_input_t* p) const { hb_subset_input_destroy(p); }
  void operator()(hb_face_t* p) const { hb_face_destroy(p); }
  void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
};

std::string number(double v) {
  char text[real_text_bytes];
  return std::string(text, static_cast<std::size_t>(rounded_real_to(text, v, 3)));
}

// The font's file cut down to `used` (and .notdef, drawn as its outline),
// every glyph keeping its id.
std::string subset_file(const TextFace& face, const UsedGlyphs& used) {
  std::unique_ptr<hb_subset_input_t, HbDeleter> input(hb_subset_input_create_or_fail());
  if (!input) throw std::bad_alloc();
  // Both sets belong to the input and go with it, so they get no deleter of their own.
  hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  hb_set_add(glyphs, 0);
  for (const auto& [glyph, code_point] : used.glyphs()) {
    hb_set_add(glyphs, glyph);
    // Glyph 0 stands for whatever the font lacks, so its character has no cmap entry to keep.
    if (glyph != 0) hb_set_add(unicodes, code_point);
  }
  // Shaping and hinting are no use to a PDF reader, which places each glyph
  // where the content says.
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                             HB_TAG('k', 'e', 'r', 'n')})
    hb_set_add(dropped, tag);
  // Retained ids are what the content streams and the /Identity map rely on: renumbered glyphs
  // would show as other letters. Without the .notdef outline, a missing character would leave a
  // blank instead of a visible mark.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                             HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  std::unique_ptr<hb_face_t, HbDeleter> subset(hb_subset_or_fail(face.face(), input.get()));
  if (!subset) throw std::runtime_error("cannot embed the font " + face.path() + ": HarfBuzz could not subset it");
  std::unique_ptr<hb_blob_t, HbDeleter> blob(hb_face_reference_blob(subset.get()));
  unsigned int size = 0;
  const char* data = hb_blob_get_data(blob.get(), &size);
  if (data == nullptr || size == 0)
    throw std::runtime_error("cannot embed the font " + face.path() + ": HarfBuzz could not subset it");
  // The bytes belong to the blob, which is released on return, so they are copied.
  return std::string(data, size);
}

// Six capitals from the glyphs and the face, as PDF names a subset.
std::string subset_tag(const TextFace& face, const UsedGlyphs& used) {
  ContentHash hash;
  hash.add(face.postscript_name());
  std::string ids;
  // The space keeps ids 1 and 23 apart from 12 and 3.
  for (const auto& [glyph, code_point] : used.glyphs()) ids += std::to_string(glyph) + ' ';
  hash.add(ids);
  std::uint64_t h = hash.first();
  std::string tag;
  // Digits in base 26, the lowest first: h = 28 gives C, then B, then four times A.
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

double per_mille(const TextFace& face, double units) { return units * 1000.0 / face.units_per_em(); }

// The head table's box of all glyphs, in font units.
std::string font_box(const TextFace& face) {
  std::unique_ptr<hb_blob_t, HbDeleter> head(hb_face_reference_table(face.face(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned int size = 0;
  const char* d = hb_blob_get_data(head.get(), &size);
  // The box is four 16-bit numbers at offsets 36 to 42, so the last ends at byte 44. An absent or
  // shorter table gets a box of one em.
  if (d == nullptr || size < 44) return "[0 0 1000 1000]";
  const auto signed16 = [&](unsigned at) {
    // Big-endian. The bytes are made unsigned before they are joined, or a high low byte would
    // spill its sign over the upper one: FF 38 must give -200.
    return static_cast<std::int16_t>(static_cast<unsigned char>(d[at]) << 8 | static_cast<unsigned char>(d[at + 1]));
  };
  return "[" + number(per_mille(face, signed16(36))) + " " + number(per_mille(face, signed16(38))) + " " +
         number(per_mille(face, signed16(40))) + " " + number(per_mille(face, signed16(42))) + "]";
}

// Neighbouring ids share one bracket, which needs them in ascending order: glyphs 3, 4 and 7 give
// [3 [w3 w4] 7 [w7]]. No glyphs give [].
std::string widths(const TextFace& face, const UsedGlyphs& used) {
  std::string w = "[";
  std::uint32_t next = 0;
  bool open = false;
  for (const auto& [glyph, code_point] : used.glyphs()) {
    // `next` starts at 0, which is also the id of .notdef, so `open` is needed to start a run when
    // glyph 0 comes first.
    if (!open || glyph != next) {
      if (open) w += "] ";
      w += std::to_string(glyph) + " [";
      open = true;
    } else {
      w += ' ';
    }
    w += number(per_mille(face, face.advance(glyph)));
    next = glyph + 1;
  }
  if (open) w += "]";
  return w + "]";
}

std::string hex4(unsigned v) {
  std::string t;
  append_hex4(t, v);
  return t;
}

std::string to_unicode_map(const UsedGlyphs& used) {
  std::vector<std::pair<std::uint32_t, char32_t>> entries;
  for (const auto& entry : used.glyphs())
    if (entry.first != 0) entries.push_back(entry);
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  constexpr std::size_t per_block = 100;  // what a CMap's block may hold
  // 250 entries give blocks of 100, 100 and 50; no entries give no block.
  for (std::size_t i = 0; i < entries.size(); i += per_block) {
    const std::size_t n = std::min(per_block, entries.size() - i);
    map += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      // The target is UTF-16, so a character beyond U+FFFF becomes a surrogate pair: U+1F600
      // leaves F600, which splits into D83D and DE00.
      const char32_t cp = entries[k].second;
      map += "<" + hex4(entries[k].first) + "> <";
      if (cp >= 0x10000)
        map += hex4(0xD800 + ((cp - 0x10000) >> 10)) + hex4(0xDC00 + ((cp - 0x10000) & 0x3FF));
      else
        map += hex4(static_cast<unsigned>(cp));
      map += ">\n";
    }
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

void put_font(PdfObjectSink& sink, std::uint32_t first, const TextFace& face, const UsedGlyphs& used,
              Deflater& deflater) {
  const std::string name = subset_tag(face, used) + "+" + face.postscript_name();
  const auto ref = [&](std::uint32_t k) { return "{" + std::to_string(first + k) + "}"; };
  sink.object(first, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                         " /Encoding /Identity-H /DescendantFonts [" + ref(1) + "] /ToUnicode " + ref(4) + " >>");
  sink.object(first + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                             " /FontDescriptor " + ref(2) + " /CIDToGIDMap /Identity /DW 1000 /W " +
                             widths(face, used) + " >>");
  // A font without these metrics gets three quarters and minus one quarter of the em: 1536 and
  // -512 at 2048 units. per_mille divides by the units per em, so face.font() has to be scaled to
  // them.
  hb_position_t ascender = 0, descender = 0;
  if (!hb_ot_metrics_get_position(face.font(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender))
    ascender = face.units_per_em() * 3 / 4;
  if (!hb_ot_metrics_get_position(face.font(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descender))
    descender = -face.units_per_em() / 4;
  sink.object(first + 2, "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox " + font_box(face) +
                             " /ItalicAngle 0 /Ascent " + number(per_mille(face, ascender)) + " /Descent " +
                             number(per_mille(face, descender)) + " /CapHeight " +
                             number(face.capital_height_per_em() * 1000) + " /StemV " +
                             (face.bold() ? "140" : "80") + " /FontFile2 " + ref(3) + " >>");
  // /Length1 is the size before compression, hence the file is held whole first.
  const std::string file = subset_file(face, used);
  sink.stream(first + 3, " /Length1 " + std::to_string(file.size()) + " /Filter /FlateDecode",
              deflater.compress(file));
  sink.stream(first + 4, " /Filter /FlateDecode", deflater.compress(to_unicode_map(used)));
}

}  // namespace mxd
