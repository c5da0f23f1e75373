/*
 * Finds the regular and bold font files, loads them through HarfBuzz and measures text with them.
 * The first call of text_face runs faces(), which locates both files, builds both TextFace objects
 * and keeps either the pair or the reason for its absence; later calls get that same result, so a
 * font installed meanwhile is not noticed until the next run. The constructor does all the work
 * that changes a face, including its glyph cache, so that reading it afterwards needs no lock.
 */
#include "convert/formats/picture/text_fonts.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "convert/text/encoding.h"

namespace mxd {
namespace {

constexpr const char* standard_folder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* missing_text =
    "PDF and PNG need the DejaVu Sans font (regular and bold), which this system does not have: install the "
    "package fonts-dejavu-core";

const char* file_name(bool bold) { return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }

bool readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A face of the family itself, never the stand-in fontconfig offers for
// a family it lacks.
std::optional<std::string> found_by_fontconfig(bool bold) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
  // and then the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<std::string> path;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  int weight = 0;
  // The match is only the closest face, so its family and weight are checked again. A regular face
  // offered for bold fails the last test, and a bold one offered for regular fails it too.
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      std::string_view(reinterpret_cast<const char*>(family)) == "DejaVu Sans" &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
      (weight >= FC_WEIGHT_BOLD) == bold) {
    // Copied now because `file` points into the match, which is destroyed below.
    const std::string p(reinterpret_cast<const char*>(file));
    if (readable(p)) path = p;
  }
  FcPatternDestroy(match);
  return path;
}

// MXD_TEST_FONT_DIR, for the tests only, names the one folder to look in,
// so that a system without the fonts can be played.
std::optional<std::string> font_file(bool bold) {
  // When the variable is set, a file missing from its folder ends the search: neither the standard
  // folder nor fontconfig is asked.
  if (const char* folder = std::getenv("MXD_TEST_FONT_DIR")) {
    const std::string path = std::string(folder) + "/" + file_name(bold);
    return readable(path) ? std::optional<std::string>(path) : std::nullopt;
  }
  const std::string standard = std::string(standard_folder) + "/" + file_name(bold);
  if (readable(standard)) return standard;
  return found_by_fontconfig(bold);
}

// A name as a PDF name may hold it.
std::string postscript_name_of(hb_face_t* face, bool bold) {
  char text[128];
  // Goes in as the buffer's capacity and comes back as the length written, so a longer name is cut
  // to fit.
  unsigned int size = sizeof text;
  std::string name;
  if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, text) > 0)
    for (unsigned i = 0; i < size && text[i] != '\0'; ++i) {
      const char c = text[i];
      // Other characters are dropped, spaces and PDF delimiters among them; a name with nothing
      // left falls back to the fixed one.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') name += c;
    }
  return name.empty() ? (bold ? "DejaVuSans-Bold" : "DejaVuSans") : name;
}

// Either `missing` is empty and both faces are set, or it holds the reason and both are null.
// text_face relies on this when it dereferences them.
struct Faces {
  std::unique_ptr<TextFace> regular, bold;
  std::string missing;  // why not, when they are not both there
};

const Faces& faces() {
  // C++ runs the initialiser of a local static once, even when several threads arrive together.
  static const Faces loaded = [] {
    Faces f;
    const std::optional<std::string> regular = font_file(false), bold = font_file(true);
    if (!regular || !bold) {
      f.missing = missing_text;
      return f;
    }
    // A failure of the second face drops the first as well, to keep the pair whole. Other
    // exceptions, such as bad_alloc, pass through and leave the static unset, so the next call
    // tries again.
    try {
      f.regular = std::make_unique<TextFace>(*regular, false);
      f.bold = std::make_unique<TextFace>(*bold, true);
    } catch (const FontsMissing& e) {
      f.regular.reset();
      f.bold.reset();
      f.missing = e.what();
    }
    return f;
  }();
  return loaded;
}

}  // namespace

TextFace::TextFace(const std::string& path, bool bold) : path_(path), bold_(bold) {
  blob_ = hb_blob_create_from_file_or_fail(path.c_str());
  if (blob_ == nullptr) throw FontsMissing("cannot read the font " + path + ": " + missing_text);
  face_ = hb_face_create(blob_, 0);
  font_ = hb_font_create(face_);
  units_per_em_ = static_cast<std::int32_t>(hb_face_get_upem(face_));
  // With the scale equal to the em, HarfBuzz gives advances and boxes in font units. It has to be
  // set before the font is made immutable, which ignores later changes.
  hb_font_set_scale(font_, units_per_em_, units_per_em_);
  hb_font_make_immutable(font_);
  hb_face_make_immutable(face_);
  // hb_face_create gives an empty face, not null, for data that is no font; having no glyphs is
  // what shows it.
  if (hb_face_get_glyph_count(face_) == 0 || units_per_em_ <= 0) {
    // The destructor does not run for a constructor that throws, so the three objects are released
    // here.
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
    throw FontsMissing("the font " + path + " is not one that can be read: " + missing_text);
  }
  postscript_name_ = postscript_name_of(face_, bold);
  // Has to come before glyph(U'H') below, which reads this cache.
  for (char32_t cp = 0; cp < num_cached; ++cp) cached_[cp] = lookup(cp);
  hb_glyph_extents_t h{};
  const Glyph capital = glyph(U'H');
  // Without a usable H the ratio is taken as 1493/2048, about 0.729, so it is always positive and
  // may be divided by.
  capital_height_per_em_ = capital.id != 0 && extents(capital.id, h) && h.y_bearing > 0
                               ? static_cast<double>(h.y_bearing) / units_per_em_
                               : 1493.0 / 2048.0;
}

TextFace::~TextFace() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
  hb_blob_destroy(blob_);
}

Glyph TextFace::lookup(char32_t code_point) const {
  hb_codepoint_t id = 0;
  if (!hb_font_get_nominal_glyph(font_, code_point, &id)) id = 0;
  return {id, advance(id)};
}

std::int32_t TextFace::advance(std::uint32_t glyph_id) const { return hb_font_get_glyph_h_advance(font_, glyph_id); }

bool TextFace::extents(std::uint32_t glyph_id, hb_glyph_extents_t& box) const {
  return hb_font_get_glyph_extents(font_, glyph_id, &box) && box.width != 0;
}

const TextFace& text_face(bool bold) {
  const Faces& f = faces();
  if (!f.missing.empty()) throw FontsMissing(f.missing);
  return bold ? *f.bold : *f.regular;
}

// Asking for the regular face is enough, as text_face throws when either is missing.
void require_text_fonts() { text_face(false); }

double text_reach(const TextFace& face, std::string_view utf8, double size) {
  std::int64_t pen = 0, reach = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Glyph g = face.glyph(next_utf8(utf8, i));
    hb_glyph_extents_t box{};
    // Ink can pass the last advance: after a glyph of advance 1000, a second one of the same
    // advance with bearing 100 and width 950 reaches 2050 while the pen stops at 2000.
    if (face.extents(g.id, box)) reach = std::max<std::int64_t>(reach, pen + box.x_bearing + box.width);
    pen += g.advance;
  }
  return static_cast<double>(std::max(pen, reach)) * size / face.units_per_em();
}

std::string drawable_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    append_utf8(out, drawable_code_point(next_utf8(utf8, i)));
  }
  return out;
}

std::string text_font_library_version() { return std::string("HarfBuzz ") + hb_version_string(); }

}  // namespace mxd
