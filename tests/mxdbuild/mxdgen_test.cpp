// The generated drawings, read back by the reader: they must read cleanly,
// hold what the generator says, and end where their last table ends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mxdgen/mxd_sample.h"
#include "mxdgen/mxd_synthetic.h"
#include "wmx_test_support.h"

namespace {

// Start of the figure records, kept here as a plain number so that the walks below do not depend
// on the builder's own offsets.
constexpr std::size_t figures_at = 24576;

std::string file_bytes(const std::string& path) {
  // Binary mode keeps the bytes unchanged on platforms that translate line ends.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Synthetic {
  mxdgen::SyntheticSummary summary;
  std::string bytes;
};

// The generator writes to a path, so its output is read back from a temporary file. The summary is
// kept beside the bytes so that tests can compare what was claimed with what was written.
Synthetic synthetic(std::uint32_t num_figures, std::uint64_t seed) {
  wmxtest::TempFile file("");
  Synthetic result;
  result.summary = mxdgen::write_synthetic(file.path(), num_figures, seed);
  result.bytes = file_bytes(file.path());
  return result;
}

// Every text record points into the text-string table, and its font index
// into the font table, read through the reader's own field reads.
void expect_texts_within_tables(wmxFile& file, const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  const wmxFileHeader& header = file.file_header();
  for (std::size_t i = 0; i < header.num_figures(); ++i) {
    in.seekg(static_cast<std::streamoff>(figures_at + 64 * i));
    const int type = file.read_byte(in);
    // Types 8 and 18 are the text and dimension text records; both keep their indexes at the same
    // place.
    if (type != 8 && type != 18) continue;
    // The body starts 16 bytes into the record and the string index 24 bytes into the body, so
    // record 0 is read at 24576 + 40 = 24616.
    in.seekg(static_cast<std::streamoff>(figures_at + 64 * i + 16 + 24));
    const int string_index = file.read_word(in);
    // The font index is the next word in the stream, so these two reads must stay in this order.
    const int font_index = file.read_word(in);
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_GE(string_index, 0);
    EXPECT_LT(string_index, header.num_strings());
    EXPECT_GE(font_index, 0);
    EXPECT_LT(font_index, header.num_fonts());
  }
}

// Walks the text-string, font and group tables from the end of the hole
// positions and gives the offset after the last group record.
std::size_t end_of_tables(wmxFile& file, const std::string& bytes) {
  const wmxFileHeader& header = file.file_header();
  std::istringstream in(bytes, std::ios::binary);
  // The counts are widened to std::size_t before multiplying, so a large count cannot wrap in 32
  // bits.
  in.seekg(static_cast<std::streamoff>(figures_at + 64 * std::size_t{header.num_figures()} +
                                       24 * std::size_t{header.num_holes()}));
  // The length word is read before skip runs, since it is an argument, so the skip starts just
  // after it. Strings and fonts share this entry form and lie next to each other, which lets one
  // loop walk both.
  for (int i = 0; i < header.num_strings() + header.num_fonts(); ++i) file.skip(in, file.read_word(in));
  for (int i = 0; i < header.num_groups(); ++i) {
    file.skip(in, 18);
    const int num_elements = file.read_word(in);
    // The name and count words have used 20 of the 124 fixed bytes, leaving 104. With 2 elements
    // the skip is 104 + 16 = 120; a negative count adds nothing.
    file.skip(in, 124 - 20 + 8 * std::max(num_elements, 0));
  }
  return static_cast<std::size_t>(in.tellg());
}

TEST(SyntheticDrawing, SameSeedGivesTheSameBytes) {
  const Synthetic first = synthetic(500, 7);
  EXPECT_EQ(synthetic(500, 7).bytes, first.bytes);
  // A different seed must change the bytes, or the equality above would also hold for a generator
  // that ignored its seed.
  EXPECT_NE(synthetic(500, 8).bytes, first.bytes);
}

TEST(SyntheticDrawing, RefusesFigureCountsOutOfRangeAndUnwritablePaths) {
  wmxtest::TempFile file("");
  EXPECT_THROW(mxdgen::write_synthetic(file.path(), 0, 1), std::invalid_argument);
  EXPECT_THROW(mxdgen::write_synthetic(file.path(), mxdgen::max_synthetic_figures + 1, 1), std::invalid_argument);
  // The temporary file is used as if it were a folder, so opening fails whatever rights the user
  // has.
  EXPECT_THROW(mxdgen::write_synthetic(file.path() + "/not-a-folder.mxd", 1, 1), std::runtime_error);
}

TEST(SyntheticDrawing, IsReadCompletelyAndHoldsWhatItSays) {
  struct Case {
    std::uint32_t num_figures;
    std::uint64_t seed;
  };
  // 1 and 6 are too few for a dimension group of 7 records.
  const Case cases[] = {{1, 1}, {6, 2}, {7, 3}, {1000, 4}, {30000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("num_figures " + std::to_string(c.num_figures));
    const Synthetic s = synthetic(c.num_figures, c.seed);
    auto read = wmxtest::read_bytes(s.bytes);
    ASSERT_EQ(read->ok, 1);
    // The message is streamed only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(read->output.messages().empty()) << read->output.messages().front();
    EXPECT_TRUE(read->error.messages().empty()) << read->error.messages().front();

    const wmxFileHeader& header = read->file->file_header();
    EXPECT_EQ(header.num_figures(), c.num_figures);
    // The header is compared with the request and with the generator's summary, so an error shared
    // by the file and the summary still shows.
    EXPECT_EQ(header.num_figures(), s.summary.counts.num_figures);
    EXPECT_EQ(header.num_holes(), s.summary.counts.num_holes);
    EXPECT_EQ(header.num_strings(), s.summary.counts.num_strings);
    EXPECT_EQ(header.num_fonts(), s.summary.counts.num_fonts);
    EXPECT_EQ(header.num_groups(), s.summary.counts.num_groups);
    EXPECT_EQ(read->file->positions().size(), s.summary.counts.num_holes);
    EXPECT_EQ(read->file->num_hole_groups(), static_cast<int>(s.summary.num_hole_groups));

    // A dimension is one object whatever its members; each hole is one.
    const mxdgen::SyntheticSummary& k = s.summary;
    // The first term is 64 bits wide, which makes the whole sum 64-bit. Hole records are left out
    // because the holes themselves are counted: a group of 5 holes adds 5, not 6.
    const std::uint64_t expected_objects = std::uint64_t{k.num_lines} + k.num_arcs + k.num_circles + k.num_texts +
                                           k.num_dimensions + k.num_lone_dimension_parts + k.num_unsupported +
                                           k.counts.num_holes;
    EXPECT_EQ(static_cast<std::uint64_t>(read->file->num_objects()), expected_objects);
    expect_texts_within_tables(*read->file, s.bytes);
  }
}

TEST(SyntheticDrawing, FileEndsWhereItsLastTableEnds) {
  const Synthetic s = synthetic(3000, 11);
  auto read = wmxtest::read_bytes(s.bytes);
  ASSERT_EQ(read->ok, 1);
  // The walk uses counts and lengths from the file, so a wrong one, or stray bytes after the last
  // group, moves the end away from the file size.
  EXPECT_EQ(end_of_tables(*read->file, s.bytes), s.bytes.size());
  EXPECT_EQ(s.summary.file_bytes, s.bytes.size());
  // Without holes and groups the walk would pass over empty sections and prove less.
  EXPECT_GT(s.summary.counts.num_holes, 0u);
  EXPECT_GT(s.summary.counts.num_groups, 0);
}

TEST(SampleDrawing, IsReadCompletelyWithoutAMessage) {
  const MxdBytes bytes = mxdgen::sample_drawing().build();
  auto read = wmxtest::read_bytes(bytes.bytes());
  ASSERT_EQ(read->ok, 1);
  EXPECT_TRUE(read->output.messages().empty());
  EXPECT_TRUE(read->error.messages().empty());
  // 55 records: 5 dimension groups take 30 of them, and 2 HOLE records give 10 holes.
  EXPECT_EQ(read->file->num_objects(), 55 - 30 + 5 - 2 + 10);
  EXPECT_EQ(read->file->positions().size(), 10u);
  // Layer 7 of the sample must read back with state 0.
  EXPECT_EQ(read->file->layer_state(7), 0);
  EXPECT_EQ(end_of_tables(*read->file, bytes.bytes()), bytes.size());
  expect_texts_within_tables(*read->file, bytes.bytes());
}

}  // namespace
