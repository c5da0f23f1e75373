#include "attributes/wmx_attribute_mapping.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "attributes/wmx_colour_table.h"
#include "attributes/wmx_line_style.h"

namespace {

constexpr int thick_style = 5;
constexpr double thick_line_width = 0.6;

// A name of a few words and numbers, put together in place and made a
// utString once: every item is named, so this is on every item's path.
class NameText {
 public:
  template <std::size_t N>
  NameText& operator<<(const char (&word)[N]) {
    return put(word, N - 1);
  }
  NameText& operator<<(const char* word) { return put(word, std::strlen(word)); }
  // In decimal, as utString writes an int.
  NameText& operator<<(int value) {
    end_ = std::to_chars(end_, text_ + sizeof text_, value).ptr;
    return *this;
  }
  utString string() const { return utString(text_, static_cast<std::size_t>(end_ - text_)); }

 private:
  // A part named by a caller of the public wmx_record_name may be longer
  // than ours: it is cut at the end of the room, never written past it.
  NameText& put(const char* word, std::size_t n) {
    n = std::min(n, static_cast<std::size_t>(text_ + sizeof text_ - end_));
    std::memcpy(end_, word, n);
    end_ += n;
    return *this;
  }

  char text_[48];  // two numbers of at most 11 characters and words of our own
  char* end_ = text_;
};

}  // namespace

utString wmx_record_name(unsigned int record_num) {
  return (NameText() << "wx" << static_cast<int>(record_num)).string();
}

utString wmx_record_name(unsigned int record_num, const char* part, int index) {
  return (NameText() << "wx" << static_cast<int>(record_num) << part << index).string();
}

void wmx_map_attributes(const wmxAttributeSource& source, trnabsAttributeSet& set) {
  {
    trnabsNametrnabsAttributePtr name;
    set.check_out(trnabsNAME, name);
    *name = trnabsName(source.part != nullptr ? wmx_record_name(source.record_num, source.part, source.part_index)
                                              : wmx_record_name(source.record_num),
                       0);
  }
  if (source.layer >= 0) {
    trnabsLayertrnabsAttributePtr layer;
    set.check_out(trnabsLAYER, layer);
    if (source.layer_name == nullptr || source.layer_name->invalid())
      *layer = trnabsLayer(source.layer, (NameText() << "Layer_" << source.layer).string());
    else
      *layer = trnabsLayer(source.layer, *source.layer_name);
    utBooltrnabsAttributePtr visible;
    set.check_out(trnabsVISIBLE, visible);
    *visible = source.layer_state != 0 ? 1 : 0;
  }
  {
    trnabsColourtrnabsAttributePtr colour;
    set.check_out(trnabsCOLOUR, colour);
    *colour = wmxColourTable().colour(source.colour);
  }
  {
    trnabsCurveFonttrnabsAttributePtr font;
    set.check_out(trnabsCURVEFONT, font);
    *font = wmxLineStyle::font_of(source.style);
  }
  if (source.style == thick_style) {
    doubletrnabsAttributePtr width;
    set.check_out(trnabsLINEWIDTH, width);
    *width = thick_line_width;
  }
}
