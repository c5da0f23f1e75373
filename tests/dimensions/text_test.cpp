// STRING and DIMSTRING records: the text and font they look up, the checks
// made at every translation, and the width and frame handed to the host.
#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dimensions/wmx_dimension_string.h"
#include "figure_checks.h"
#include "host/ann.h"

using testing::ElementsAre;
using testing::IsEmpty;
using wmxtest::process;
using wmxtest::read_drawing;

namespace {

// Tests cast this to float before storing it, and the rounding shows: the cosine of the stored
// angle is about -4.4e-8, not 0.
constexpr double half_pi = 1.5707963267948966;

// The checks here record a failure but do not stop the test, and the cast gives null when the item
// holds no annotation or one of another class. Callers therefore assert on the pointer before
// using it.
const annTextItem* text_of(const trnabsItem& item) {
  EXPECT_EQ(item.kind, trnabsItem::kText);
  EXPECT_FALSE(item.status.failed());
  return dynamic_cast<const annTextItem*>(item.annotation.get());
}
// A temporary item would be destroyed at the end of the statement and leave the pointer dangling.
// With this overload deleted, such a call does not compile, so callers keep the item in a named
// variable.
const annTextItem* text_of(const trnabsItem&& item) = delete;  // the item owns the text

// Asks the file for a translator on each call; the index is the figure's place in the file's
// object list.
trnabsItem translate(wmxtest::ReadResult& read, int index) {
  return process(*read.file->make_translator(trnabsContext(), index));
}

std::string bytes_of(const utString& s) { return std::string(s.view()); }

TEST(TextTest, StringAndDimStringGiveTheSameText) {
  const MxdText text{.position = {3, 4}, .string_index = 0, .font_index = 0, .char_width = 1.5f,
                     .height = 2.5f, .angle = 0.25f};
  auto read = read_drawing(MxdDrawing()
                               .layer(6, "NOTES", 1)
                               .text({.layer = 6, .colour = 2, .record_num = 9}, text)
                               .dim_text({.layer = 6, .colour = 2, .record_num = 9}, text)
                               .text_string("Door")
                               .font("Arial"));
  ASSERT_EQ(read->ok, 1);
  trnabsItem items[] = {translate(*read, 0), translate(*read, 1)};
  const annTextItem* string = text_of(items[0]);
  const annTextItem* dimstring = text_of(items[1]);
  ASSERT_TRUE(string && dimstring);
  // The first pass checks the STRING against the expected values and, for the axes, against
  // itself; the second pass is the one that compares the DIMSTRING's axes with the STRING's.
  for (const annTextItem* t : {string, dimstring}) {
    EXPECT_EQ(bytes_of(t->text()), "Door");
    EXPECT_EQ(bytes_of(t->font()), "Arial");
    EXPECT_EQ(t->height(), 2.5);
    // Four characters of width 1.5 give 6.0. These values are exact in binary, so equality needs
    // no tolerance.
    EXPECT_EQ(t->width(), 6.0);
    EXPECT_EQ(t->frame().origin().x(), 3.0);
    EXPECT_EQ(t->frame().origin().y(), 4.0);
    EXPECT_EQ(t->frame().origin().z(), 0.0);
    EXPECT_EQ(t->frame().x_axis().x(), string->frame().x_axis().x());
    EXPECT_EQ(t->frame().y_axis().x(), string->frame().y_axis().x());
  }
  for (const trnabsItem& item : items) {
    EXPECT_EQ(wmxtest::name_of(item), "wx9");
    ASSERT_NE(item.attributes.layer(), nullptr);
    EXPECT_EQ(item.attributes.layer()->name(), utString("NOTES"));
  }
  EXPECT_THAT(read->error.messages(), IsEmpty());
  EXPECT_THAT(read->output.messages(), IsEmpty());
}

TEST(TextTest, MissingTextOrNamelessFontFailsWithItsMessage) {
  struct Case {
    const char* name;
    int string_index, font_index;
    bool text_field_empty, font_field_empty;
    const char* message;
  };
  const char* no_text = "No characters in text (wx21).\n";
  const char* no_font = "Invalid font specified (wx21).\n";
  // The drawing holds one string and one font, so 0 is the sole index inside either table. In the
  // last case font index 7 would not be an error by itself, since a font outside the table falls
  // back to the default; the text message is the one expected.
  const Case cases[] = {
      {"StringIndexMinusOne", -1, 0, false, false, no_text},
      {"StringIndexIsTheCount", 1, 0, false, false, no_text},
      {"StringFieldBeginsWithNul", 0, 0, true, false, no_text},
      {"FontFieldBeginsWithNul", 0, 0, false, true, no_font},
      {"BothWrongReportsOnlyTheText", 0, 0, true, true, no_text},
      {"MissingTextAndFontOutside", -1, 7, false, false, no_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdDrawing drawing;
    drawing.text({.record_num = 21}, {.string_index = c.string_index, .font_index = c.font_index, .char_width = 1});
    // The field starts with NUL, so it counts as empty although "ab" follows. The explicit length
    // 3 is needed because std::string would otherwise stop at the NUL and drop the rest.
    if (c.text_field_empty)
      drawing.text_string_raw(3, std::string("\0ab", 3));
    else
      drawing.text_string("Hi");
    if (c.font_field_empty)
      drawing.font_raw(2, std::string("\0\0", 2));
    else
      drawing.font("Mono");
    auto read = read_drawing(drawing);
    ASSERT_EQ(read->ok, 1);
    EXPECT_THAT(read->error.messages(), IsEmpty());  // nothing is checked while reading

    // No latch: each translation checks, and reports, again.
    for (int request = 1; request <= 2; ++request) {
      trnabsItem item = translate(*read, 0);
      EXPECT_EQ(item.kind, trnabsItem::kText);
      EXPECT_TRUE(item.status.failed());
      EXPECT_FALSE(item.annotation);
      EXPECT_EQ(wmxtest::name_of(item), "wx21");
    }
    // Two requests give two equal messages. When text and font are both wrong the text message
    // still stands alone, so the text is checked first and its failure ends the translation.
    EXPECT_THAT(read->error.messages(), ElementsAre(c.message, c.message));
    EXPECT_THAT(read->error.categories(), ElementsAre("DO_NOT_TRANSLATE", "DO_NOT_TRANSLATE"));
  }
}

TEST(TextTest, FailingTextWithoutErrorChannelStillFails) {
  auto read = read_drawing(MxdDrawing().text({}, {.string_index = 4}));
  // The channel is detached after reading and before translating, so the failure has to show in
  // the item's status alone. The drawing has no strings, which puts index 4 outside the table.
  read->file->set_error(nullptr);
  EXPECT_TRUE(translate(*read, 0).status.failed());
  EXPECT_THAT(read->error.messages(), IsEmpty());
}

TEST(TextTest, FontIndexOutsideTheTableGivesTheDefaultFont) {
  // With one font in the table, 1 is the first index past its end; 32767 is the largest signed
  // 16-bit value.
  const int font_indices[] = {-1, 1, 32767};
  for (int font_index : font_indices) {
    SCOPED_TRACE(font_index);
    auto read = read_drawing(
        MxdDrawing().text({}, {.font_index = font_index, .height = 4.0f}).text_string("A").font("Mono"));
    const trnabsItem text_item = translate(*read, 0);
    const annTextItem* text = text_of(text_item);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(bytes_of(text->font()), "default_font");
    EXPECT_EQ(text->height(), 4.0);
    EXPECT_THAT(read->error.messages(), IsEmpty());
  }
}

TEST(TextTest, WidthIsTheNumberOfCharactersTimesTheCharacterWidth) {
  auto read = read_drawing(MxdDrawing()
                               .text({}, {.string_index = 0, .char_width = 2.5f})
                               .text({}, {.string_index = 1, .char_width = 2.5f})
                               .text_string("ABC"));
  const trnabsItem text_item = translate(*read, 0);
  const annTextItem* text = text_of(text_item);
  ASSERT_NE(text, nullptr);
  // "ABC" has three characters: 3 x 2.5 = 7.5.
  EXPECT_EQ(text->width(), 7.5);
  // The second record asks for string 1 of a table with one entry. Its translation would fail and
  // give no annotation to inspect, so the width is read from the object itself.
  const auto& missing = dynamic_cast<const wmxDimensionString&>(*read->file->objects().at(1));
  EXPECT_EQ(missing.text_width(), 0.0);
}

TEST(TextTest, FrameTurnsAnticlockwiseWithTheAngle) {
  // The cosine and sine of each stored angle, worked out apart from the code
  // (to 30 digits, of the binary32 value the file holds).
  struct Case {
    const char* name;
    float angle;
    double cos, sin;
  };
  // The float nearest to a quarter turn lies slightly above it, which makes the first cosine a
  // small negative number. The 20 radian case is more than three full turns and shows that large
  // angles need no reduction beforehand.
  const Case cases[] = {
      {"QuarterTurn", static_cast<float>(half_pi), -4.37113900018624143885728940026e-8,
       0.999999999999999044657192052541},
      {"Negative", -0.5f, 0.877582561890372716116281582604, -0.479425538604203000273287935216},
      {"SeveralTurns", 20.0f, 0.408082061813391986062267860928, 0.912945250727627654376099983846},
  };
  // Tight enough to require double precision: a sine or cosine rounded to float would typically be
  // off by around 1e-8.
  constexpr double tolerance = 1e-15;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_drawing(
        MxdDrawing().text({}, {.position = {-2, 7}, .char_width = 1, .angle = c.angle}).text_string("N"));
    const trnabsItem text_item = translate(*read, 0);
    const annTextItem* text = text_of(text_item);
    ASSERT_NE(text, nullptr);
    const giWorkplane3& frame = text->frame();
    EXPECT_EQ(frame.origin().x(), -2.0);
    EXPECT_EQ(frame.origin().y(), 7.0);
    EXPECT_EQ(frame.origin().z(), 0.0);
    // The upward axis is (-sin, cos) and the baseline (cos, sin). For the angle -0.5 that gives
    // about (0.479, 0.878) and (0.878, -0.479), a clockwise turn.
    EXPECT_NEAR(frame.y_axis().x(), -c.sin, tolerance);  // the upward direction of the characters
    EXPECT_NEAR(frame.y_axis().y(), c.cos, tolerance);
    EXPECT_EQ(frame.y_axis().z(), 0.0);
    EXPECT_EQ(frame.z_axis().z(), 1.0);
    EXPECT_NEAR(frame.x_axis().x(), c.cos, tolerance);  // the baseline
    EXPECT_NEAR(frame.x_axis().y(), c.sin, tolerance);
    EXPECT_EQ(frame.x_axis().z(), 0.0);
  }
}

TEST(TextTest, FrameAtZeroIsTheWorldsAndAtAQuarterTurnTheBaselinePointsUp) {
  auto read = read_drawing(MxdDrawing()
                               .text({}, {.char_width = 1, .angle = static_cast<float>(half_pi)})
                               .text({}, {.char_width = 1, .angle = 0.0f})
                               .text_string("N"));
  const trnabsItem turned_item = translate(*read, 0);
  const annTextItem* turned = text_of(turned_item);
  const trnabsItem level_item = translate(*read, 1);
  const annTextItem* level = text_of(level_item);
  ASSERT_TRUE(turned && level);
  // The components that would be 0 at an exact quarter turn carry the float's rounding of about
  // 4.4e-8, hence 1e-7. Those near 1 or -1 are off by only about 1e-15, so 1e-12 is enough for
  // them.
  EXPECT_NEAR(turned->frame().x_axis().x(), 0.0, 1e-7);
  EXPECT_NEAR(turned->frame().x_axis().y(), 1.0, 1e-12);
  EXPECT_NEAR(turned->frame().y_axis().x(), -1.0, 1e-12);
  EXPECT_NEAR(turned->frame().y_axis().y(), 0.0, 1e-7);
  // Cosine and sine of 0 are exactly 1 and 0, so these compare without tolerance. A negated sine
  // of -0.0 would still equal 0.0.
  EXPECT_EQ(level->frame().x_axis().x(), 1.0);
  EXPECT_EQ(level->frame().x_axis().y(), 0.0);
  EXPECT_EQ(level->frame().y_axis().x(), 0.0);
  EXPECT_EQ(level->frame().y_axis().y(), 1.0);
}

// Text bytes are Windows-1252 and stay as they are: one byte per character.
TEST(TextTest, Windows1252BytesAreKeptAndCountedOneByteEach) {
  // The second literal is split because a hex escape takes in all hex digits that follow it:
  // "\xD810" would be read as one oversized escape, not as a byte followed by "10".
  const std::string texts[] = {"45\xB0", "\xD8" "10"};
  for (const std::string& bytes : texts) {
    SCOPED_TRACE(bytes);
    auto read = read_drawing(MxdDrawing().text({}, {.char_width = 2.0f}).text_string(bytes).font("\xC9t\xE9"));
    ASSERT_EQ(read->ok, 1);
    ASSERT_EQ(read->file->strings().size(), 1u);
    // Converted to UTF-8, the byte above 0x7F would take two bytes; the length would become 4 and
    // the width below 8.0 instead of 6.0.
    EXPECT_EQ(read->file->strings()[0].length(), 3);
    const trnabsItem text_item = translate(*read, 0);
    const annTextItem* text = text_of(text_item);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(bytes_of(text->text()), bytes);
    EXPECT_EQ(text->text().length(), 3);
    EXPECT_EQ(text->width(), 6.0);
    EXPECT_EQ(bytes_of(text->font()), "\xC9t\xE9");
  }
}

}  // namespace
