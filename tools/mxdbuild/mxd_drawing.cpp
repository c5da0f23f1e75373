/*
 * Collects the parts of a drawing in separate buffers, so figures, holes, strings, fonts and
 * groups may be added in any order, and joins them in file order in build(). Each figure helper
 * calls next_record(), which writes the record header and returns the figure buffer for the body
 * to be appended. Table calls count their entries as they append them, and counts() uses these
 * tallies wherever no override is set. build() changes nothing in the object, so more can be added
 * and the file built again.
 */
#include "mxdbuild/mxd_drawing.h"

#include <stdexcept>

// Naming the same index twice keeps only the later name and state.
MxdDrawing& MxdDrawing::layer(int index, std::string_view name, int state) {
  if (index < 0 || index >= mxd::num_layers) throw std::out_of_range("MxdDrawing: layer " + std::to_string(index));
  layers_[static_cast<std::size_t>(index)] = Layer{std::string(name), state};
  return *this;
}

// The caller must append exactly body_bytes to the returned buffer, or later records leave the
// 64-byte grid that record_offset() assumes. The counter goes up first, so the first record is
// number 1. A record_num in the header does not disturb the sequence: if the second record names
// 40, the third still gets 3.
MxdBytes& MxdDrawing::next_record(const MxdRecordHeader& header, int type) {
  ++num_records_;
  mxd::record_header(figures_, header, type, static_cast<std::uint32_t>(num_records_));
  return figures_;
}

MxdDrawing& MxdDrawing::line(const MxdRecordHeader& header, MxdPoint3 start, MxdPoint3 end) {
  mxd::line_body(next_record(header, mxd::LINE), start, end);
  return *this;
}

MxdDrawing& MxdDrawing::circle(const MxdRecordHeader& header, MxdPoint3 centre, double radius, double start_angle,
                               double end_angle) {
  mxd::circle_body(next_record(header, mxd::CIRCLE), centre, radius, start_angle, end_angle);
  return *this;
}

// first_position is written as given and no positions are added, so a record can point anywhere,
// even beyond the table.
MxdDrawing& MxdDrawing::hole(const MxdRecordHeader& header, int num_holes, double diameter,
                             std::uint32_t first_position) {
  mxd::hole_body(next_record(header, mxd::HOLE), num_holes, diameter, first_position);
  return *this;
}

MxdDrawing& MxdDrawing::hole_group(const MxdRecordHeader& header, double diameter,
                                   std::initializer_list<MxdPoint3> positions) {
  return hole_group(header, diameter, std::vector<MxdPoint3>(positions));
}

MxdDrawing& MxdDrawing::hole_group(const MxdRecordHeader& header, double diameter,
                                   const std::vector<MxdPoint3>& positions) {
  // num_positions_ must be read before the loop raises it, since it is the zero-based index of the
  // first new position. With 5 positions in the table and 3 passed in, the record holds count 3
  // and first position 5, and the table grows to 8.
  hole(header, static_cast<int>(positions.size()), diameter, num_positions_);
  for (const MxdPoint3& p : positions) hole_position(p);
  return *this;
}

MxdDrawing& MxdDrawing::text(const MxdRecordHeader& header, const MxdText& text) {
  mxd::text_body(next_record(header, mxd::STRING), text);
  return *this;
}

MxdDrawing& MxdDrawing::dim_text(const MxdRecordHeader& header, const MxdText& text) {
  mxd::text_body(next_record(header, mxd::DIMSTRING), text);
  return *this;
}

MxdDrawing& MxdDrawing::dim_line(const MxdRecordHeader& header, MxdPoint3 start, MxdPoint3 end) {
  mxd::line_body(next_record(header, mxd::DIMLINE), start, end);
  return *this;
}

MxdDrawing& MxdDrawing::dim_arc(const MxdRecordHeader& header, MxdPoint3 centre, double radius, double start_angle,
                                double end_angle) {
  mxd::circle_body(next_record(header, mxd::DIMCIRCLE), centre, radius, start_angle, end_angle);
  return *this;
}

MxdDrawing& MxdDrawing::dim_arrow(const MxdRecordHeader& header, MxdPoint2 tip, MxdPoint2 barb1, MxdPoint2 barb2) {
  mxd::arrow_body(next_record(header, mxd::DIMARROW), tip, barb1, barb2);
  return *this;
}

MxdDrawing& MxdDrawing::dim_info(const MxdRecordHeader& header) {
  mxd::zero_body(next_record(header, mxd::DIMINFO));
  return *this;
}

MxdDrawing& MxdDrawing::figure(const MxdRecordHeader& header, std::string_view body) {
  // Checked before next_record(), so a rejected body leaves neither a header nor a raised count
  // behind, and the padding size below cannot wrap.
  if (body.size() > mxd::body_bytes)
    throw std::invalid_argument("MxdDrawing: a record body holds 48 bytes, not " + std::to_string(body.size()));
  next_record(header, 0).raw(body).zeros(mxd::body_bytes - body.size());
  return *this;
}

MxdDrawing& MxdDrawing::hole_position(MxdPoint3 position) {
  mxd::hole_position(positions_, position);
  ++num_positions_;
  return *this;
}

// An optional marks the well-formed case because every int, 0 and -1 included, is a length word a
// test may ask for. The entry counts as one even when its length word disagrees with its field.
MxdDrawing& MxdDrawing::add_entry(Table& table, std::optional<int> length_word, std::string_view field) {
  if (length_word)
    mxd::table_entry_raw(table.bytes, *length_word, field);
  else
    mxd::table_entry(table.bytes, field);
  ++table.num_entries;
  return *this;
}

MxdDrawing& MxdDrawing::text_string(std::string_view text) { return add_entry(strings_, std::nullopt, text); }
MxdDrawing& MxdDrawing::text_string_raw(int length_word, std::string_view field) {
  return add_entry(strings_, length_word, field);
}
MxdDrawing& MxdDrawing::font(std::string_view name) { return add_entry(fonts_, std::nullopt, name); }
MxdDrawing& MxdDrawing::font_raw(int length_word, std::string_view field) {
  return add_entry(fonts_, length_word, field);
}

MxdDrawing& MxdDrawing::group(std::string_view name, int num_elements) {
  mxd::group_record(groups_.bytes, name, num_elements);
  ++groups_.num_entries;
  return *this;
}

MxdDrawing& MxdDrawing::trailing(std::string_view bytes) {
  trailing_.raw(bytes);
  return *this;
}

// The override is kept apart from the tally, so it holds whether it is set before or after the
// figures are added. The same goes for the four below.
MxdDrawing& MxdDrawing::num_figures(std::uint32_t n) {
  num_figures_override_ = n;
  return *this;
}

MxdDrawing& MxdDrawing::num_holes(std::uint32_t n) {
  num_holes_override_ = n;
  return *this;
}

MxdDrawing& MxdDrawing::num_strings(int n) {
  num_strings_override_ = n;
  return *this;
}

MxdDrawing& MxdDrawing::num_fonts(int n) {
  num_fonts_override_ = n;
  return *this;
}

MxdDrawing& MxdDrawing::num_groups(int n) {
  num_groups_override_ = n;
  return *this;
}

MxdDrawing& MxdDrawing::header_raw(std::size_t at, std::string_view bytes) {
  // The limit is the header's own size, so a patch cannot spill into the layer records: at 8190
  // two bytes fit and three throw.
  if (at > mxd::header_bytes || mxd::header_bytes - at < bytes.size())
    throw std::out_of_range("MxdDrawing: header bytes at " + std::to_string(at) + " run past the header");
  header_raw_.emplace_back(at, std::string(bytes));
  return *this;
}

MxdCounts MxdDrawing::counts() const {
  MxdCounts counts;
  // An override of 0 still counts as set, so num_figures(0) gives a header that claims no figures
  // while the records are present.
  counts.num_figures = num_figures_override_.value_or(static_cast<std::uint32_t>(num_records_));
  counts.num_holes = num_holes_override_.value_or(num_positions_);
  counts.num_strings = num_strings_override_.value_or(strings_.num_entries);
  counts.num_fonts = num_fonts_override_.value_or(fonts_.num_entries);
  counts.num_groups = num_groups_override_.value_or(groups_.num_entries);
  return counts;
}

MxdBytes MxdDrawing::build() const {
  MxdBytes out;
  mxd::file_header(out, counts());
  // Patches go on after the counts, so they win where the two overlap, and a later patch wins over
  // an earlier one.
  for (const auto& [at, bytes] : header_raw_) out.set_raw(at, bytes);
  // All the layers are written, named or not, because figures_offset relies on the full table:
  // 8192 + 256 * 64 = 24576.
  for (const Layer& l : layers_) mxd::layer_record(out, l.name, l.state);
  // This order has to match the chain of offset functions from holes_offset() to
  // trailing_offset().
  out.append(figures_).append(positions_).append(strings_.bytes).append(fonts_.bytes).append(groups_.bytes).append(trailing_);
  return out;
}
