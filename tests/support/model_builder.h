// Builds model items by hand for the writer tests: one call per item, with
// the attributes chained on.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/model/model.h"

namespace mxd::test {

// Owns one item and changes it in place. Each attribute setter stores the value and also raises
// its bit in `present`, so an attribute that was never set stays distinct from one set to a
// default-looking value. Setters return the maker itself, which is what lets calls chain.
class ItemMaker {
 public:
  explicit ItemMaker(Item item) : item_(std::move(item)) {}

  ItemMaker& name(std::string name) {
    item_.attributes.present |= Attributes::kName;
    item_.attributes.name = std::move(name);
    return *this;
  }
  // One bit covers both the number and the name, so they are set together.
  ItemMaker& layer(int number, std::string name) {
    item_.attributes.present |= Attributes::kLayer;
    item_.attributes.layer_number = number;
    item_.attributes.layer_name = std::move(name);
    return *this;
  }
  ItemMaker& visible(bool visible) {
    item_.attributes.present |= Attributes::kVisible;
    item_.attributes.visible = visible;
    return *this;
  }
  // An empty optional still raises the bit: the colour is then present but has no number, unlike
  // an item on which this was never called.
  ItemMaker& colour(std::optional<int> colour) {
    item_.attributes.present |= Attributes::kColour;
    item_.attributes.colour = colour;
    return *this;
  }
  ItemMaker& font(std::string name, std::vector<double> segments = {}) {
    item_.attributes.present |= Attributes::kCurveFont;
    item_.attributes.curve_font = SharedFont(CurveFont{std::move(name), std::move(segments)});
    return *this;
  }
  // Present but with no font object, which differs both from font() and from leaving the attribute
  // out.
  ItemMaker& default_font() {
    item_.attributes.present |= Attributes::kCurveFont;
    item_.attributes.curve_font.reset();
    return *this;
  }
  ItemMaker& width(double width) {
    item_.attributes.present |= Attributes::kLineWidth;
    item_.attributes.line_width = width;
    return *this;
  }
  // Status 1 and no geometry, as the host keeps a failed item.
  ItemMaker& failed() {
    item_.status = 1;
    item_.clear_geometry();
    return *this;
  }

  // Gives a copy, so one maker can supply several items; it also lets makers be listed directly in
  // the braces of compound() and model_of().
  operator Item() const { return item_; }  // NOLINT: lets a maker stand where an Item is wanted

 private:
  Item item_;
};

inline ItemMaker curve_item(Curve curve) {
  Item item;
  item.set_curve(std::move(curve));
  return ItemMaker(std::move(item));
}

inline ItemMaker line(Point3 start, Point3 end) { return curve_item(Curve::line(start, end)); }

inline ItemMaker circle(Point3 centre, double radius) { return curve_item(Curve::circle(centre, radius)); }

inline ItemMaker arc(Point3 centre, double radius, double start_angle, double end_angle) {
  return curve_item(Curve::arc(centre, radius, start_angle, end_angle));
}

inline ItemMaker polyline(std::vector<Point3> points) { return curve_item(Curve::polyline(Points(points))); }

// The axes are stored as given, neither normalised nor checked for being perpendicular.
inline ItemMaker framed_text(std::string string, Point3 origin, double height, Point3 x_axis,
                             Point3 y_axis, double width = 0.0, std::string font = "default_font") {
  Item item;
  Text t;
  t.string = std::move(string);
  t.font = std::move(font);
  t.height = height;
  t.width = width;
  t.origin = origin;
  t.x_axis = x_axis;
  t.y_axis = y_axis;
  item.set_text(std::move(t));
  return ItemMaker(std::move(item));
}

// A text as the plug-in frames it: baseline at `angle` radians, upright.
inline ItemMaker text(std::string string, Point3 origin, double height, double angle = 0.0,
                      double width = 0.0, std::string font = "default_font") {
  // The y axis is the x axis turned a quarter turn anticlockwise: angle 0 gives (1,0,0) and
  // (0,1,0), and pi/2 gives about (0,1,0) and (-1,0,0).
  const double c = std::cos(angle), s = std::sin(angle);
  return framed_text(std::move(string), origin, height, {c, s, 0}, {-s, c, 0}, width, std::move(font));
}

// Attributes chained on the result go to the compound itself; members keep those they were built
// with.
inline ItemMaker compound(std::vector<Item> members, std::string compound_class = "annDimension") {
  Item item;
  item.set_members(std::move(members));
  item.compound_class = compound_class;
  return ItemMaker(std::move(item));
}

// The model is marked as read and its registration is the same for every test; messages are left
// for the caller to fill in.
inline Model model_of(std::vector<Item> items, std::string input = "test.mxd") {
  Model m;
  m.input = std::move(input);
  m.registration = {"velder", "WINMAX", 141, {7}, {}, "WinMAX Files (*.mxd)|*.mxd", "WinMAX", "APPLICATION"};
  m.read = true;
  m.items = std::move(items);
  return m;
}

}  // namespace mxd::test
