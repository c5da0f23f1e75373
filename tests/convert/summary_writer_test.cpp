/*
 * Compares the plain-text summary of a model with the full expected text, once for a drawing with
 * failures, layers and messages and once for a failed read.
 */
#include "convert/summary_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model_builder.h"

namespace mxd {
namespace {

using namespace test;

TEST(WriteSummary, CountsItemsByKindFailuresLayersAndMessages) {
  // Seven items count because the polyline inside wx6 is added to the six at the top. The failed
  // arc is among the 5 curves but missing from the list of curve kinds, which adds up to 4. Items
  // without a layer come first, then layers by number. Messages keep their order, and their own
  // line ends are not doubled.
  Model m = model_of({
      line({}, {}).name("wx1").layer(3, "WALLS").visible(true),
      line({}, {}).name("wx2").layer(3, "WALLS").visible(true),
      arc({}, -1, 0, 1).name("wx3").layer(3, "WALLS").visible(true).failed(),
      circle({}, 1).name("wx4").layer(4, "Ma\xDF" "e").visible(false),
      text("A", {}, 1).name("wx5").failed(),
      compound({polyline({{0, 0, 0}, {1, 1, 0}}).name("wx6wx7").layer(4, "Ma\xDF" "e").visible(false)}).name("wx6"),
  }, "teil \xE4.mxd");
  m.messages = {{"error", "Arc (wx3): Zero or negative radius not supported.\n"},
                {"error", "No characters in text (wx5).\n"},
                {"output", "Warning: expecting zero in z axis (wx1)\n"}};
  std::ostringstream out;
  write_summary(m, out);
  EXPECT_EQ(out.str(),
            "input: teil \u00E4.mxd\n"
            "read: yes\n"
            "items: 7 (5 curves, 1 text, 1 compound; 6 at the top level)\n"
            "  curves: 2 lines, 1 circle, 1 polyline\n"
            "failed: 2\n"
            "  curve wx3\n"
            "  text wx5\n"
            "layers: 3\n"
            "  (no layer): 2 items\n"
            "  3 WALLS: 3 items\n"
            "  4 Ma\u00DF" "e: 2 items, not visible\n"
            "messages: 3 (1 output, 2 error)\n"
            "  error: Arc (wx3): Zero or negative radius not supported.\n"
            "  error: No characters in text (wx5).\n"
            "  output: Warning: expecting zero in z axis (wx1)\n");
}

TEST(WriteSummary, SaysWhenTheReadFailed) {
  Model m = model_of({});
  // Even then the summary prints its sections with zero counts, so its form stays the same.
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
