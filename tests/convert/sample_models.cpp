/*
 * Builds the fixed drawings that the writer tests and the sample program share. Each function
 * passes a list of items to model_of and then sets by hand what the list cannot express: the
 * messages and whether the read succeeded. sample_models pairs each drawing with a short name,
 * which serves as a lookup key, a file name and a test label. Nothing here depends on time or
 * outside input, so each call gives an equal model, which the byte-for-byte comparisons need.
 */
#include "sample_models.h"

#include <cmath>
#include <limits>

#include "model_builder.h"

namespace mxd::test {
namespace {

constexpr double pi = 3.141592653589793;

}  // namespace

Model rich_model() {
  // Dash patterns alternate drawn and blank lengths, and a drawn length of 0 is a dot: 2 on, 1
  // off, dot, 1 off. The second pattern has one more dot and gap.
  const std::vector<double> one_point = {2.0, 1.0, 0.0, 1.0};
  const std::vector<double> two_point = {2.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  // These stand for coordinates and heights that are not finite numbers; wx34 and wx35 use them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Members of a dimension carry the group's name in front of their own, as in wx21wx22, which is
  // how the host names them. Texts are single-byte, so 0xDF is a sharp s; the literal is split
  // after it because the e would otherwise be read as another hex digit. wx5 runs from 5 to 1 + 2
  // pi, about 7.28, and so crosses the zero angle. wx32, wx33 and wx36 have nothing to draw: a
  // radius of 0, a radius of -2 and a polyline of one point.
  Model m = model_of({
      line({0, 0, 0}, {100, 0, 0}).name("wx1").layer(1, "OUTLINE").visible(true).colour(0).font("solid"),
      polyline({{100, 0, 0}, {100, 60, 0}, {0, 60, 0}})
          .name("wx2").layer(1, "OUTLINE").visible(true).colour(1).font("solid").width(0.6),
      line({0, 60, 0}, {0, 0, 0}).name("wx3").layer(1, "OUTLINE").visible(true).colour({}).default_font(),
      arc({80, 40, 0}, 10, 0, pi / 2).name("wx4").layer(1, "OUTLINE").visible(true).colour(2).font("dashed"),
      arc({20, 40, 0}, 8, 5, 1 + 2 * pi).name("wx5").layer(1, "OUTLINE").visible(true).colour(3).font("dotted"),
      arc({50, 30, 0}, 5, 0, 2 * pi)
          .name("wx6").layer(1, "OUTLINE").visible(true).colour(4).font("onepointchain", one_point),
      polyline({{10, 20, 0}, {20, 25, 1}, {30, 20, 0}}).name("wx7").layer(1, "OUTLINE").visible(true).colour(0),
      circle({15, 10, 0}, 3).name("wx8").layer(2, "Holes").visible(true).colour(5).font("twopointchain", two_point),
      circle({30, 10, 0}, 3).name("wx9").layer(2, "Holes").visible(true).colour(6).font("twopointchain", two_point),
      circle({45, 10, 0}, 3).name("wx10").layer(2, "Holes").visible(true).colour(7).font("solid"),
      circle({60, 10, 0}, 3).name("wx11").layer(2, "Holes").visible(true).colour({}).font("solid"),
      line({10, 50, 0}, {40, 50, 0}).name("wx12").layer(3, "hidden stuff").visible(false).colour(1).font("dashed"),
      line({60, 50, 0}, {70, 50, 0}).name("wx13").layer(5, "A B").visible(true).colour(0).font("solid"),
      line({60, 52, 0}, {70, 52, 0}).name("wx14").layer(6, "A_B").visible(true).colour(0).font("solid"),
      text("45\xB0", {60, 30, 0}, 3.5, pi / 6).name("wx15").layer(7, "Ma\xDF" "e").visible(true).colour(1).font("solid"),
      text("\xD8" "10", {10, 30, 0}, 2.5, 0, 0, "ISO").name("wx16").layer(7, "Ma\xDF" "e").visible(true).colour(0).font("solid"),
      text("\xB1" "0.1 50% 5%%d", {70, 20, 0}, 2.5, pi / 2).name("wx17").layer(7, "Ma\xDF" "e").visible(true).colour(5),
      text("WIDE", {20, 5, 0}, 2, 0, 30).name("wx18").layer(7, "Ma\xDF" "e").visible(true).colour(6),
      framed_text("MIRROR", {40, 40, 0}, 2, {1, 0, 0}, {0, -1, 0}).name("wx19").layer(7, "Ma\xDF" "e").visible(true),
      line({-5, -5, 0}, {5, 5, 0}).name("wx20").colour(0).font("solid"),
      compound({
          line({0, -10, 0}, {100, -10, 0}).name("wx21wx22").layer(4, "DIMENSIONS").visible(true).colour(3).font("solid"),
          polyline({{2, -9, 0}, {0, -10, 0}, {2, -11, 0}}).name("wx21wx23").layer(4, "DIMENSIONS").visible(true).colour(3).font("solid"),
          polyline({{98, -9, 0}, {100, -10, 0}, {98, -11, 0}}).name("wx21wx24").layer(4, "DIMENSIONS").visible(true).colour(3).font("solid"),
          text("100", {46, -9, 0}, 2.5, 0, 0, "ISO").name("wx21wx25").layer(4, "DIMENSIONS").visible(true).colour(3),
          line({0, -12, 0}, {0, -2, 0}).name("wx21wx26").layer(3, "hidden stuff").visible(false).colour(3).font("solid"),
      }).name("wx21").layer(4, "DIMENSIONS").visible(true).colour(3).font("solid"),
      compound({
          line({-10, 0, 0}, {-10, 60, 0}).name("wx27wx28").layer(4, "DIMENSIONS").visible(true).colour(3).font("solid"),
          text("", {-9, 30, 0}, 2.5, pi / 2).name("wx27wx29").layer(4, "DIMENSIONS").visible(true).failed(),
      }).name("wx27").layer(4, "DIMENSIONS").visible(true).colour(3).font("solid"),
      line({0, 0, 0}, {1, 1, 0}).name("wx30").layer(1, "OUTLINE").visible(true).failed(),
      text("x", {0, 0, 0}, 1).name("wx31").layer(7, "Ma\xDF" "e").visible(true).failed(),
      circle({90, 10, 0}, 0).name("wx32").layer(2, "Holes").visible(true).colour(0).font("solid"),
      arc({90, 20, 0}, -2, 0, 1).name("wx33").layer(2, "Holes").visible(true).colour(0).font("solid"),
      line({nan, 0, 0}, {1, 1, 0}).name("wx34").layer(1, "OUTLINE").visible(true),
      text("INF", {0, 0, 0}, inf).name("wx35").layer(7, "Ma\xDF" "e").visible(true),
      polyline({{1, 1, 0}}).name("wx36").layer(1, "OUTLINE").visible(true),
  }, "part.mxd");
  // Each message refers to an item above: wx33 has the radius -2, the middle point of wx7 lies at
  // z = 1, and wx29 has an empty text.
  m.messages = {{"error", "Arc (wx33): Zero or negative radius not supported.\n"},
                {"output", "Warning: expecting zero in z axis (wx7)\n"},
                {"error", "No characters in text (wx29).\n"}};
  return m;
}

Model awkward_model() {
  // The two names made from this have 41 characters and differ only in the last, so cutting them
  // to 40 or fewer makes them equal.
  const std::string long_name(40, 'L');
  // WALLS_2 is already taken as a name, so numbering the clash of walls and WALLS can run into it.
  // Layer 8 has one item that is off and one that is on. The name wx1 is used by a compound and by
  // two compounds inside it. The last arc starts at 10 and ends at about 7.28, so its end lies
  // below its start even though a full turn has been added to it.
  Model m = model_of({
      line({0, 0, 0}, {10, 0, 0}).name("a1").layer(1, "walls"),
      line({0, 1, 0}, {10, 1, 0}).name("a2").layer(2, "WALLS"),
      line({0, 2, 0}, {10, 2, 0}).name("a3").layer(3, "WALLS_2"),
      line({0, 3, 0}, {10, 3, 0}).name("a4").layer(4, long_name + "1"),
      line({0, 4, 0}, {10, 4, 0}).name("a5").layer(5, long_name + "2"),
      line({0, 5, 0}, {10, 5, 0}).name("a6").layer(6, ""),
      line({0, 6, 0}, {10, 6, 0}).name("a7").layer(7, "0"),
      line({0, 7, 0}, {10, 7, 0}).name("a8").layer(8, "mixed").visible(false),
      line({0, 8, 0}, {10, 8, 0}).name("a9").layer(8, "mixed").visible(true),
      line({0, 9, 0}, {10, 9, 0}).name("a10").layer(-3, "neg\t<&>\"'"),
      text("tab\there\x01\x7F\x81 <&>\"'", {0, 12, 0}, 1.5, 0, 0, "it's \\ odd").name("a\n11"),
      compound({
          compound({line({0, 15, 0}, {5, 15, 0}).name("inner line")}).name("wx1"),
          compound({line({0, 16, 0}, {5, 16, 0}).font("dashed", {3})}).name("wx1"),
          circle({3, 18, 0}, 1).font("dashed", {1.5, 0.5}).colour(12),
      }, "annDimension").name("wx1").layer(9, "DIM"),
      compound({}).name("$MODEL_SPACE"),
      line({1e300, 0, 0}, {0, 0, 0}).name("huge").layer(1, "walls"),
      polyline({{0, 20, 0}, {5, 21, 0}, {8, 20, 0}}).name("width zero").width(0),
      arc({5, 25, 0}, 2, 1, 1).name("equal angles"),
      arc({10, 25, 0}, 2, 10, 1 + 2 * pi).name("still below the start"),
  }, "awkward \xE9.mxd");
  // The line break in the middle tests writers that put one message on a line.
  m.messages = {{"output", "two\nlines\n"}};
  return m;
}

Model empty_model() {
  Model m = model_of({}, "unreadable.mxd");
  // model_of gives a model that counts as read, so the failure has to be set here.
  m.read = false;
  m.messages = {{"error", "This file contains unsupported data and could not be read\n"}};
  return m;
}

Model apart_model() {
  struct Place {
    int layer;
    const char* name;
    bool visible;
    double x, y;
  };
  // The squares are 40 wide and start 60 apart, which leaves gaps of 20 between neighbours; TOP
  // lies above MIDDLE.
  const Place places[] = {{1, "LEFT", true, 0, 0}, {2, "MIDDLE", false, 60, 0}, {3, "Right", true, 120, 0},
                          {4, "TOP", true, 60, 60}};
  std::vector<Item> items;
  for (const Place& p : places) {
    // The running number is the size of the list before the item is added, so the names go LEFT 0,
    // LEFT 1, LEFT 2, MIDDLE 3 and stay unique across layers.
    const auto on_layer = [&](ItemMaker item) -> Item {
      return item.name(std::string(p.name) + " " + std::to_string(items.size())).layer(p.layer, p.name).visible(p.visible);
    };
    const double x = p.x, y = p.y;
    items.push_back(on_layer(polyline({{x, y, 0}, {x + 40, y, 0}, {x + 40, y + 40, 0}, {x, y + 40, 0}, {x, y, 0}})
                                 .colour(p.layer).width(0.5)));
    // The circle covers y + 14 to y + 34, clear of the text of height 4 that starts at y + 4.
    items.push_back(on_layer(circle({x + 20, y + 24, 0}, 10).colour(0).font("dashed")));
    items.push_back(on_layer(text(std::string(p.name) + " \xD8" "10", {x + 4, y + 4, 0}, 4).colour(5)));
  }
  return model_of(std::move(items), "apart.mxd");
}

// Names must stay unique: write_samples uses them as file names, and a second model of the same
// name would overwrite the first.
std::vector<std::pair<std::string, Model>> sample_models() {
  return {{"rich", rich_model()}, {"awkward", awkward_model()}, {"empty", empty_model()}, {"apart", apart_model()}};
}

}  // namespace mxd::test
