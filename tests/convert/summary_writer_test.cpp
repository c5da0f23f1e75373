/*
 * Checks the plain-text summary by comparing the whole output of write_summary with one expected
 * string, so a changed space, plural or line order breaks a test. Each test builds a model with
 * model_of, then sets the messages or the read flag on it before writing to a string stream. Model
 * strings hold one byte per character, while the summary is expected in UTF-8.
 */
#include "convert/formats/summary/summary_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model_builder.h"

namespace mxd {
namespace {

using namespace test;

// Failures by the reason the error linked to each gives; identical
// messages once with their count.
TEST(WriteSummary, CountsItemsByKindFailuresLayersAndMessages) {
  // Six top-level items and the polyline inside wx6 make 7. A member counts for its own layer, so
  // layer 4 has 2 items while its compound, wx6, falls under no layer.
  Model m = model_of({
      line({}, {}).name("wx1").layer(3, "WALLS").visible(true),
      line({}, {}).name("wx2").layer(3, "WALLS").visible(true),
      arc({}, -1, 0, 1).name("wx3").layer(3, "WALLS").visible(true).failed(),
      circle({}, 1).name("wx4").layer(4, "Ma\xDF" "e").visible(false),
      text("A", {}, 1).name("wx5").failed(),
      compound({polyline({{0, 0, 0}, {1, 1, 0}}).name("wx6wx7").layer(4, "Ma\xDF" "e").visible(false)}).name("wx6"),
  }, "teil \xE4.mxd");
  m.messages = {{"error", "Arc (wx3): Zero or negative radius not supported.\n", "wx3"},
                {"error", "No characters in text (wx5).\n", "wx5"},
                {"output", "Warning: expecting zero in z axis (wx1)\n", "wx1"},
                {"output", "Warning: expecting zero in z axis (wx1)\n", "wx1"}};
  std::ostringstream out;
  write_summary(m, out);
  // The failed arc counts among the 5 curves and the 3 items of WALLS, but not among the kinds: 2
  // lines, 1 circle and 1 polyline make 4.
  EXPECT_EQ(out.str(),
            "input: teil \u00E4.mxd\n"
            "read: yes\n"
            "items: 7 (5 curves, 1 text, 1 compound; 6 at the top level)\n"
            "  curves: 2 lines, 1 circle, 1 polyline\n"
            "failed: 2 (1 arc without a positive radius, 1 text without characters)\n"
            "  curve wx3\n"
            "  text wx5\n"
            "layers: 3\n"
            "  (no layer): 2 items\n"
            "  3 WALLS: 3 items\n"
            "  4 Ma\u00DF" "e: 2 items, not visible\n"
            "messages: 4 (2 output, 2 error)\n"
            "  error: Arc (wx3): Zero or negative radius not supported.\n"
            "  error: No characters in text (wx5).\n"
            "  output: Warning: expecting zero in z axis (wx1) (2 times)\n");
}

// The summary goes to a terminal: what the file and its name hold must not
// reach it as control characters, however they are encoded.
TEST(WriteSummary, ShowsTheControlCharactersOfNamesAndMessages) {
  Model m = model_of({
      line({}, {}).name("wx1\x1b]0;t\x07").layer(3, "R\x1b[31mED\x07\r\x8d").failed(),
  }, "in\x1b[2J\x81.mxd");
  // 0x9B is a printable quote in Windows-1252 and comes out as U+203A, while 0x81 and 0x8D have no
  // character there and are shown escaped. The message names no item, so the failure of wx1 stays
  // without one.
  m.messages = {{"error", "line\nforged\x9b\r\n"}};
  std::ostringstream out;
  write_summary(m, out);
  EXPECT_EQ(out.str(),
            "input: in\\x1b[2J\\u0081.mxd\n"
            "read: yes\n"
            "items: 1 (1 curve, 0 texts, 0 compounds; 1 at the top level)\n"
            "failed: 1 (1 failure without a message)\n"
            "  curve wx1\\x1b]0;t\\x07\n"
            "layers: 1\n"
            "  3 R\\x1b[31mED\\x07\\x0d\\u008d: 1 item\n"
            "messages: 1 (0 output, 1 error)\n"
            "  error: line\\nforged\u203A\n");
}

TEST(WriteSummary, SaysWhenTheReadFailed) {
  Model m = model_of({});
  // The headings stay when the read fails, with zero counts.
  m.read = false;
  std::ostringstream out;
  write_summary(m, out);
  EXPECT_EQ(out.str(),
            "input: test.mxd\n"
            "read: no\n"
            "items: 0 (0 curves, 0 texts, 0 compounds; 0 at the top level)\n"
            "failed: 0\n"
            "layers: 0\n"
            "messages: 0 (0 output, 0 error)\n");
}

}  // namespace
}  // namespace mxd
