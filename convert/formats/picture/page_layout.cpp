#include "convert/formats/picture/page_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "convert/formats/picture/text_fonts.h"

namespace mxd {
namespace {

struct Size {
  double width = 0;
  double height = 0;
};

Size extent_size(const Extent& e) {
  if (e.empty) return {};
  return {e.max[0] - e.min[0], e.max[1] - e.min[1]};
}

// Within the room, with room for rounding.
bool fits(double needed_mm, double available_mm) { return needed_mm <= available_mm * (1 + 1e-12); }

// "A4", "A4 or A3", "A4, A3 or A2".
std::string either_of(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// What must find room on the page, in millimetres: the drawing at the
// scale, and the scale label under it when there is one.
struct Content {
  double drawing_width = 0;
  double drawing_height = 0;
  double width = 0;
  double height = 0;
};

// Where the content's top left corner goes, in millimetres from the page's.
struct Placement {
  double left = 0;
  double top = 0;
};

// One way the drawing goes on a page: a paper (none for the fit page) in
// an orientation, at a scale.
struct Choice {
  double scale = 1;
  const Paper* paper = nullptr;
  Orientation orientation = Orientation::kBestFit;
  double width_mm = 0;
  double height_mm = 0;
  Content content;
  Placement at;
};

class PageFinder {
 public:
  PageFinder(const Extent& extent, const PageOptions& page)
      : extent_(extent), size_(extent_size(extent)), page_(page),
        label_(page.scale_label && !page.title_block) {}

  Choice choose() {
    return page_.papers.empty() ? choose_fit_page() : choose_paper();
  }

  // The fit page at `scale`: the content plus the margins, the title block
  // below it.
  Choice fit_page(double scale) {
    Choice c;
    c.scale = scale;
    c.content = content_at(scale);
    const double m = page_.margin_mm;
    double width = c.content.width, height = c.content.height;
    if (page_.title_block) {
      width = std::max(width, title_block_width_mm);
      height += title_block_gap_mm + title_block_height_mm;
    }
    const double least_mm = min_page_units / points_per_mm;
    c.width_mm = std::max(width + 2 * m, least_mm);
    c.height_mm = std::max(height + 2 * m, least_mm);
    c.at = {(c.width_mm - c.content.width) / 2, page_.title_block ? m : (c.height_mm - c.content.height) / 2};
    return c;
  }

  PageLayout layout_of(const Choice& c) {
    PageLayout layout;
    layout.width_pt = c.width_mm * points_per_mm;
    layout.height_pt = c.height_mm * points_per_mm;
    layout.scale = c.scale;
    // The extent's centre is placed; coordinates are taken relative to
    // it, which keeps their precision far from the origin.
    layout.centre_x = extent_.empty ? 0 : extent_.min[0] / 2 + extent_.max[0] / 2;
    layout.centre_y = extent_.empty ? 0 : extent_.min[1] / 2 + extent_.max[1] / 2;
    layout.at_x_pt = (c.at.left + c.content.width / 2) * points_per_mm;
    layout.at_y_pt = (c.at.top + c.content.drawing_height / 2) * points_per_mm;
    layout.sheet = {c.scale, c.paper ? paper_name(*c.paper) : std::string(), c.orientation, c.width_mm, c.height_mm};
    const double m = page_.margin_mm;
    if (page_.title_block) {
      layout.title_block = true;
      layout.block = {(c.width_mm - m - title_block_width_mm) * points_per_mm,
                      (c.height_mm - m - title_block_height_mm) * points_per_mm, title_block_width_mm * points_per_mm,
                      title_block_height_mm * points_per_mm};
    } else if (label_) {
      layout.scale_label = true;
      layout.label_x_pt = layout.at_x_pt;
      layout.label_y_pt = (c.at.top + c.content.drawing_height + scale_label_gap_mm + scale_label_size_mm) * points_per_mm;
    }
    return layout;
  }

 private:
  double label_width_mm(double scale) {
    const TextFace& face = text_face(false);
    return text_reach(face, scale_label_text(scale), scale_label_size_mm / face.capital_height_per_em());
  }

  Content content_at(double scale) {
    Content c;
    c.drawing_width = size_.width * scale;
    c.drawing_height = size_.height * scale;
    c.width = c.drawing_width;
    c.height = c.drawing_height;
    if (label_) {
      c.width = std::max(c.width, label_width_mm(scale));
      c.height += scale_label_band_mm;
    }
    return c;
  }

  // Centred on the page when it can be; with a title block, else centred
  // in the room above the block, or else in the room left of it.
  std::optional<Placement> place(double width_mm, double height_mm, const Content& c) const {
    const double m = page_.margin_mm;
    const double room_w = width_mm - 2 * m, room_h = height_mm - 2 * m;
    if (!(room_w > 0 && room_h > 0)) return std::nullopt;
    const Placement centred{(width_mm - c.width) / 2, (height_mm - c.height) / 2};
    const bool in_room = fits(c.width, room_w) && fits(c.height, room_h);
    if (!page_.title_block) return in_room ? std::optional<Placement>(centred) : std::nullopt;
    if (!fits(title_block_width_mm, room_w) || !fits(title_block_height_mm, room_h)) return std::nullopt;
    const double clear_right = width_mm - m - title_block_width_mm - title_block_gap_mm;
    const double clear_bottom = height_mm - m - title_block_height_mm - title_block_gap_mm;
    if (in_room && (fits(centred.left + c.width, clear_right) || fits(centred.top + c.height, clear_bottom)))
      return centred;
    if (fits(c.width, room_w) && fits(c.height, clear_bottom - m))
      return Placement{centred.left, m + (clear_bottom - m - c.height) / 2};
    if (fits(c.width, clear_right - m) && fits(c.height, room_h))
      return Placement{m + (clear_right - m - c.width) / 2, centred.top};
    return std::nullopt;
  }

  // As large as the room allows: the whole room, or with a title block the
  // room above it or left of it, whichever allows more.
  double fit_scale(double width_mm, double height_mm) const {
    const double m = page_.margin_mm;
    const double room_w = width_mm - 2 * m, room_h = height_mm - 2 * m;
    const auto scale_in = [&](double w, double h) {
      if (!(w > 0 && h > 0)) return 0.0;
      const double by_width = size_.width > 0 ? w / size_.width : HUGE_VAL;
      const double by_height = size_.height > 0 ? h / size_.height : HUGE_VAL;
      return std::min(by_width, by_height);
    };
    double scale = 0;
    if (!page_.title_block) {
      scale = scale_in(room_w, room_h - (label_ ? scale_label_band_mm : 0));
    } else {
      scale = std::max(scale_in(room_w, room_h - title_block_height_mm - title_block_gap_mm),
                       scale_in(room_w - title_block_width_mm - title_block_gap_mm, room_h));
    }
    if (!std::isfinite(scale)) scale = 1;  // a drawing without size keeps 1:1
    return std::min(scale, bounds_of(Bounded::kScale).most);
  }

  // The paper's sides in an orientation.
  static Size turned(const Paper& paper, Orientation orientation) {
    const double short_side = std::min(paper.size.width_mm, paper.size.height_mm);
    const double long_side = std::max(paper.size.width_mm, paper.size.height_mm);
    return orientation == Orientation::kPortrait ? Size{short_side, long_side} : Size{long_side, short_side};
  }

  // In the orientation asked, if one was.
  bool block_fits(const Paper& paper, Orientation orientation) const {
    if (page_.orientation != Orientation::kBestFit && orientation != page_.orientation) return false;
    const Size sides = turned(paper, orientation);
    return fits(title_block_width_mm, sides.width - 2 * page_.margin_mm) &&
           fits(title_block_height_mm, sides.height - 2 * page_.margin_mm);
  }

  std::optional<Choice> on_paper(std::optional<double> scale, const Paper& paper, Orientation orientation) {
    const Size sides = turned(paper, orientation);
    Choice c;
    c.paper = &paper;
    c.orientation = orientation;
    c.width_mm = sides.width;
    c.height_mm = sides.height;
    c.scale = scale ? *scale : fit_scale(c.width_mm, c.height_mm);
    if (!(c.scale > 0)) return std::nullopt;
    c.content = content_at(c.scale);
    const std::optional<Placement> at = place(c.width_mm, c.height_mm, c.content);
    if (!at) return std::nullopt;
    c.at = *at;
    return c;
  }

  // Landscape first; with --scale fit, the way that takes the drawing larger.
  std::optional<Choice> on_paper(std::optional<double> scale, const Paper& paper) {
    if (page_.orientation != Orientation::kBestFit) return on_paper(scale, paper, page_.orientation);
    std::optional<Choice> landscape = on_paper(scale, paper, Orientation::kLandscape);
    if (landscape && scale) return landscape;
    std::optional<Choice> portrait = on_paper(scale, paper, Orientation::kPortrait);
    if (landscape && portrait) return portrait->scale > landscape->scale ? portrait : landscape;
    return landscape ? landscape : portrait;
  }

  // Each paper in turn, at each scale in turn.
  Choice choose_paper() {
    std::vector<std::optional<double>> scales(page_.scales.begin(), page_.scales.end());
    if (scales.empty()) scales.push_back(std::nullopt);
    for (const Paper& paper : page_.papers)
      for (const std::optional<double>& scale : scales)
        if (std::optional<Choice> c = on_paper(scale, paper)) return *c;
    std::vector<std::string> sizes;
    for (double scale : page_.scales)
      sizes.push_back(size_text(size_.width * scale, size_.height * scale) + " at " + scale_text(scale));
    const std::string margins = " within its " + mm_text(page_.margin_mm) + " mm margins";
    const std::string block = "the " + size_text(title_block_width_mm, title_block_height_mm) + " title block";
    if (page_.title_block && std::none_of(page_.papers.begin(), page_.papers.end(), [&](const Paper& p) {
          return block_fits(p, Orientation::kLandscape) || block_fits(p, Orientation::kPortrait);
        }))
      throw PageError(block + " does not fit " + papers_text() + margins + "; choose a larger paper");
    const std::string where = papers_text() + margins + (page_.title_block ? " clear of " + block : std::string());
    if (page_.scales.empty()) throw PageError("the drawing does not fit " + where + "; choose a larger paper");
    throw PageError("the drawing is " + either_of(sizes) + " and does not fit " + where +
                    "; choose a smaller scale, a larger paper or --scale fit");
  }

  // The papers as the user named them, and which way they were tried:
  // "A4 or 200x100 paper either way", "A4 paper (portrait)", and for one
  // that had to be turned to the way asked "200x100 paper turned to
  // portrait (100 x 200 mm)".
  std::string papers_text() const {
    std::vector<std::string> names;
    for (const Paper& paper : page_.papers) names.push_back(paper_name(paper));
    if (page_.orientation == Orientation::kBestFit) return either_of(names) + " paper either way";
    const std::string way = orientation_name(page_.orientation);
    const auto is_turned = [&](const Paper& paper) {
      return turned(paper, page_.orientation).width != paper.size.width_mm;
    };
    if (std::none_of(page_.papers.begin(), page_.papers.end(), is_turned))
      return either_of(names) + " paper (" + way + ")";
    std::vector<std::string> each;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Paper& paper = page_.papers[i];
      const Size sides = turned(paper, page_.orientation);
      each.push_back(names[i] + " paper" +
                     (is_turned(paper) ? " turned to " + way + " (" + size_text(sides.width, sides.height) + ")"
                                       : " (" + way + ")"));
    }
    return either_of(each);
  }

  // The first scale whose page a PDF can hold.
  Choice choose_fit_page() {
    const double most_mm = bounds_of(Bounded::kPaperSide).most;
    std::vector<std::string> sizes, pages;
    // No scale to fit to: the drawing's own size.
    const std::vector<double> scales = page_.scales.empty() ? std::vector<double>{1.0} : page_.scales;
    for (double scale : scales) {
      const Choice c = fit_page(scale);
      if (c.width_mm <= most_mm && c.height_mm <= most_mm) return c;
      sizes.push_back(size_text(c.content.drawing_width, c.content.drawing_height) + " at " + scale_text(scale));
      pages.push_back(size_text(c.width_mm, c.height_mm));
    }
    throw PageError("the drawing is " + either_of(sizes) + ", so its page" + (pages.size() > 1 ? "s" : "") +
                    " would be " + either_of(pages) + ", larger than a PDF page can be (" + mm_text(most_mm) +
                    " mm); choose a smaller scale, or a paper with --scale fit");
  }

  const Extent& extent_;
  const Size size_;
  const PageOptions& page_;
  const bool label_;  // the scale label under the drawing
};

// The smallest whole UserUnit that brings the longer side within a PDF
// page; a shorter side then below the least a page can be grows to it.
PageLayout in_user_units(PageLayout layout) {
  const double longer = std::max(layout.width_pt, layout.height_pt);
  double unit = std::max(1.0, std::ceil(longer / max_page_units));
  while (longer / unit > max_page_units) ++unit;
  layout.user_unit = unit;
  // The drawing stays in the middle, the block in its corner.
  const double grown_w = std::max(0.0, min_page_units * unit - layout.width_pt);
  const double grown_h = std::max(0.0, min_page_units * unit - layout.height_pt);
  layout.width_pt += grown_w;
  layout.height_pt += grown_h;
  layout.at_x_pt += grown_w / 2;
  layout.at_y_pt += grown_h / 2;
  layout.label_x_pt += grown_w / 2;
  layout.label_y_pt += grown_h / 2;
  layout.block.x_pt += grown_w;
  layout.block.y_pt += grown_h;
  return layout;
}

}  // namespace

PageLayout page_layout(const Extent& extent, const PageOptions& page) {
  PageFinder finder(extent, page);
  return in_user_units(finder.layout_of(finder.choose()));
}

PageLayout picture_layout(const Extent& extent, const PageOptions& page) {
  if (!page.papers.empty() && !picture_takes_paper_loop(page)) {
    PageOptions fit_page = page;
    fit_page.papers.clear();
    fit_page.orientation = Orientation::kBestFit;
    return picture_layout(extent, fit_page);
  }
  PageFinder finder(extent, page);
  const Choice chosen = finder.choose();
  if (page.title_block || chosen.paper == nullptr) return finder.layout_of(chosen);
  // Within the paper, so within what a page can be.
  PageLayout layout = finder.layout_of(finder.fit_page(chosen.scale));
  layout.sheet = finder.layout_of(chosen).sheet;
  return layout;
}

std::string sheet_scale_text(double scale) {
  const std::string exact = scale_text(scale);
  const double n = scale <= 1 ? 1 / scale : scale;
  if (exact.size() <= 9) return exact;  // "1:1000000", "1:2.5"
  char text[64];
  const int figures = n >= 1000 ? 0 : n >= 100 ? 1 : n >= 10 ? 2 : 3;
  const auto end = std::to_chars(text, text + sizeof text, n, std::chars_format::fixed, figures).ptr;
  std::string rounded(text, end);
  if (rounded.find('.') != std::string::npos) {
    while (rounded.back() == '0') rounded.pop_back();
    if (rounded.back() == '.') rounded.pop_back();
  }
  return "\u2248" + (scale <= 1 ? "1:" + rounded : rounded + ":1");
}

std::string scale_label_text(double scale) { return "Scale " + sheet_scale_text(scale); }

}  // namespace mxd
