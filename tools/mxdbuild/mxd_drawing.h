// A whole WinMAX file in a few readable lines:
//
//   MxdBytes file = MxdDrawing()
//                       .layer(3, "WALLS", 1)
//                       .line({.layer = 3}, {0, 0}, {10, 0})
//                       .text({.layer = 3}, {.position = {1, 2}, .string_index = 0, .height = 3.5f})
//                       .text_string("Door")
//                       .build();
//
// Figure records are numbered from 1 in the order they are added unless the
// header names its own record_num. The header counts follow what was added
// unless overridden, so a test can make them disagree with the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mxdbuild/mxd_bytes.h"
#include "mxdbuild/mxd_records.h"

class MxdDrawing {
 public:
  // Layers not named here have an empty name field and state 0.
  MxdDrawing& layer(int index, std::string_view name, int state);

  // Figure records. The header's type, when set, replaces the helper's own,
  // so a LINE body can go out under type 12 or a STRING body under 18.
  MxdDrawing& line(const MxdRecordHeader& header, MxdPoint3 start, MxdPoint3 end);
  MxdDrawing& circle(const MxdRecordHeader& header, MxdPoint3 centre, double radius, double start_angle = 0.0,
                     double end_angle = 0.0);
  MxdDrawing& hole(const MxdRecordHeader& header, int num_holes, double diameter, std::uint32_t first_position);
  // A HOLE record for `positions`, which are added to the hole-position
  // table; its first_position is where they start.
  MxdDrawing& hole_group(const MxdRecordHeader& header, double diameter, std::initializer_list<MxdPoint3> positions);
  MxdDrawing& hole_group(const MxdRecordHeader& header, double diameter, const std::vector<MxdPoint3>& positions);
  MxdDrawing& text(const MxdRecordHeader& header, const MxdText& text);      // STRING
  MxdDrawing& dim_text(const MxdRecordHeader& header, const MxdText& text);  // DIMSTRING
  MxdDrawing& dim_line(const MxdRecordHeader& header, MxdPoint3 start, MxdPoint3 end);
  MxdDrawing& dim_arc(const MxdRecordHeader& header, MxdPoint3 centre, double radius, double start_angle,
                      double end_angle);
  MxdDrawing& dim_arrow(const MxdRecordHeader& header, MxdPoint2 tip, MxdPoint2 barb1, MxdPoint2 barb2);
  MxdDrawing& dim_info(const MxdRecordHeader& header = {});  // type 59, the head of a dimension group
  // Any type with a body given as bytes; a shorter body is padded with
  // zeros, a longer one throws std::invalid_argument. The type defaults to 0.
  MxdDrawing& figure(const MxdRecordHeader& header, std::string_view body = {});

  // Trailing tables.
  MxdDrawing& hole_position(MxdPoint3 position);
  MxdDrawing& text_string(std::string_view text);
  MxdDrawing& text_string_raw(int length_word, std::string_view field);  // see mxd::table_entry_raw
  MxdDrawing& font(std::string_view name);
  MxdDrawing& font_raw(int length_word, std::string_view field);
  MxdDrawing& group(std::string_view name = {}, int num_elements = 0);
  MxdDrawing& trailing(std::string_view bytes);  // after the group table

  // Header overrides.
  MxdDrawing& num_figures(std::uint32_t n);
  MxdDrawing& num_holes(std::uint32_t n);
  MxdDrawing& num_strings(int n);
  MxdDrawing& num_fonts(int n);
  MxdDrawing& num_groups(int n);
  // Bytes written over the header after the counts (e.g. a broken mark).
  MxdDrawing& header_raw(std::size_t at, std::string_view bytes);

  MxdCounts counts() const;  // what the header will hold
  MxdBytes build() const;

  // Where things land in the built file, from what was added.
  std::size_t num_records() const { return num_records_; }
  static std::size_t record_offset(std::size_t position) { return mxd::figures_offset + position * mxd::record_bytes; }
  static std::size_t body_offset(std::size_t position) { return record_offset(position) + mxd::record_header_bytes; }
  std::size_t holes_offset() const { return mxd::figures_offset + figures_.size(); }
  std::size_t strings_offset() const { return holes_offset() + positions_.size(); }
  std::size_t fonts_offset() const { return strings_offset() + strings_.bytes.size(); }
  std::size_t groups_offset() const { return fonts_offset() + fonts_.bytes.size(); }
  std::size_t trailing_offset() const { return groups_offset() + groups_.bytes.size(); }

 private:
  struct Layer {
    std::string name;
    int state = 0;
  };

  struct Table {
    MxdBytes bytes;
    int num_entries = 0;
  };

  MxdBytes& next_record(const MxdRecordHeader& header, int type);
  // `length_word` unset: a well-formed entry for the text `field`.
  MxdDrawing& add_entry(Table& table, std::optional<int> length_word, std::string_view field);

  std::array<Layer, mxd::num_layers> layers_{};
  MxdBytes figures_;
  MxdBytes positions_;
  Table strings_;
  Table fonts_;
  Table groups_;
  MxdBytes trailing_;
  std::size_t num_records_ = 0;
  std::uint32_t num_positions_ = 0;
  std::optional<std::uint32_t> num_figures_override_{};
  std::optional<std::uint32_t> num_holes_override_{};
  std::optional<int> num_strings_override_{};
  std::optional<int> num_fonts_override_{};
  std::optional<int> num_groups_override_{};
  std::vector<std::pair<std::size_t, std::string>> header_raw_;
};
