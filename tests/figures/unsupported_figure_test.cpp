// Records the importer does not translate: consumed, and reported by type
// once, when the host first asks for their curve.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "figure_checks.h"

using testing::ElementsAre;
using testing::IsEmpty;
using wmxtest::process;
using wmxtest::read_drawing;

namespace {

// Checks that a record without a translation is read without complaint and fails only when its
// curve is requested, and that a file cut off inside a figure's body fails at the read. The first
// kind leaves ok at 1 and puts its message on the error channel on the first request; the second
// leaves ok at 0 with a message already there. Tests that remove the error channel do so after
// reading and before making the translator.
TEST(UnsupportedFigureTest, ReportsItsTypeOnceWhenTranslated) {
  struct Case {
    int type;
    const char* message;
  };
  // Types with a known name are reported by that name, the others by their signed number.
  const Case cases[] = {
      {10, "Unsupported figure type (POINTS)\n"},     {22, "Unsupported figure type (HATCHLINE)\n"},
      {23, "Unsupported figure type (HATCHCIRCLE)\n"}, {33, "Unsupported figure type (FINISH)\n"},
      {51, "Unsupported figure type (DIMINFOP)\n"},   {52, "Unsupported figure type (DIMINFOL)\n"},
      {53, "Unsupported figure type (DIMINFOC)\n"},   {62, "Unsupported figure type (HATCHINFO)\n"},
      {7, "Unrecognised figure type (7)\n"},          {0, "Unrecognised figure type (0)\n"},
      {-1, "Unrecognised figure type (-1)\n"},        {-128, "Unrecognised figure type (-128)\n"},
      {127, "Unrecognised figure type (127)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto read = read_drawing(MxdDrawing().figure({.type = c.type, .record_num = 5}, std::string(48, '\xFF')));
    ASSERT_EQ(read->ok, 1);
    // Both channels must still be empty after the read, otherwise the single report expected below
    // could not be told from an earlier one.
    EXPECT_THAT(read->error.messages(), IsEmpty());
    EXPECT_THAT(read->output.messages(), IsEmpty());

    wmxtest::expect_fails_reporting_once(*read->file->make_translator(trnabsContext(), 0), read->error, c.message);
  }
}

TEST(UnsupportedFigureTest, TypeByteIsReadSigned) {
  // As a signed byte, 0xFF is 255 - 256 = -1 and 0x80 is 128 - 256 = -128.
  auto read = read_drawing(MxdDrawing().figure({.type = 0xFF}).figure({.type = 0x80}));
  // Each record has its own translator, so the first report does not silence the second; the
  // messages appear in the order of processing.
  process(*read->file->make_translator(trnabsContext(), 0));
  process(*read->file->make_translator(trnabsContext(), 1));
  EXPECT_THAT(read->error.messages(),
              ElementsAre("Unrecognised figure type (-1)\n", "Unrecognised figure type (-128)\n"));
}

TEST(UnsupportedFigureTest, WithoutAnErrorChannelItFailsSilently) {
  auto read = read_drawing(MxdDrawing().figure({.type = 22}));
  read->file->set_error(nullptr);
  trnabsTranslatorcoPrf translator = read->file->make_translator(trnabsContext(), 0);
  EXPECT_TRUE(process(*translator).status.failed());
  // Silence is no success: setting the channel afterwards changes nothing.
  read->file->set_error(&read->error);
  // The first failure was already settled without a channel, so the same translator fails again
  // and does not report late.
  EXPECT_TRUE(process(*translator).status.failed());
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

}  // namespace

namespace {

// Every figure reads its whole body; a file that ends inside one fails as a
// whole, with the one read message.
TEST(FigureBodyTest, FileEndingInsideABodyFailsTheRead) {
  struct Case {
    const char* name;
    MxdDrawing drawing;
  };
  // One row for each kind of body, the unsupported one included: its bytes must be read through as
  // well, even though no curve comes of them.
  const Case cases[] = {
      {"Line", MxdDrawing().line({}, {1, 1, 0}, {2, 2, 0})},
      {"Circle", MxdDrawing().circle({}, {1, 1, 0}, 2)},
      {"Hole", MxdDrawing().hole({}, 1, 2, 0)},
      {"String", MxdDrawing().text({}, {})},
      {"DimString", MxdDrawing().dim_text({}, {})},
      {"DimLine", MxdDrawing().dim_line({}, {1, 1, 0}, {2, 2, 0})},
      {"DimCircle", MxdDrawing().dim_arc({}, {1, 1, 0}, 2, 0, 1)},
      {"DimArrow", MxdDrawing().dim_arrow({}, {}, {-1, 1}, {-1, -1})},
      {"Unsupported", MxdDrawing().figure({.type = 22})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdBytes bytes = c.drawing.build();
    // Keeps everything up to the first record's body and 20 bytes of that body, so the header is
    // complete and the data runs out inside the figure.
    bytes.truncate(MxdDrawing::body_offset(0) + 20);
    auto read = wmxtest::read_bytes(bytes.bytes());
    EXPECT_EQ(read->ok, 0);
    EXPECT_THAT(read->error.messages(), ElementsAre("This file contains unsupported data and could not be read\n"));
  }
}

}  // namespace
