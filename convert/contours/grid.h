// A uniform grid over the plane, one per group (layer), as a sorted list of
// cells: what the contour building looks things up in instead of
// comparing every pair.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "convert/contours/geometry.h"

namespace mxd {

// The cell of a coordinate; far beyond any drawing the cells stop growing,
// so an index always fits (the look-ups still compare true distances).
inline std::int64_t cell_of(double v, double cell_size) {
  constexpr double limit = 4e18;
  const double q = std::floor(v / cell_size);
  return static_cast<std::int64_t>(std::clamp(q, -limit, limit));
}

struct CellKey {
  std::uint32_t group;
  std::int64_t x, y;
  friend bool operator<(const CellKey& a, const CellKey& b) {
    return std::tie(a.group, a.x, a.y) < std::tie(b.group, b.x, b.y);
  }
  friend bool operator==(const CellKey& a, const CellKey& b) {
    return a.group == b.group && a.x == b.x && a.y == b.y;
  }
};

// Entries (indices of the caller's) filed under the cells they cover, each
// cell's entries in the order they were filed.
class CellGrid {
 public:
  explicit CellGrid(double cell_size) : cell_size_(cell_size) {}
  double cell_size() const { return cell_size_; }
  CellKey key(std::uint32_t group, Vec2 p) const { return {group, cell_of(p.x, cell_size_), cell_of(p.y, cell_size_)}; }

  void file(const CellKey& key, std::size_t entry) { filed_.push_back({key, entry}); }
  // After the last file(): sorts the cells.
  void build() {
    std::stable_sort(filed_.begin(), filed_.end(), [](const Filed& a, const Filed& b) { return a.key < b.key; });
    for (std::size_t i = 0; i < filed_.size();) {
      std::size_t j = i;
      while (j < filed_.size() && filed_[j].key == filed_[i].key) ++j;
      cells_.push_back({filed_[i].key, i, j});
      i = j;
    }
  }

  struct Cell {
    CellKey key;
    std::size_t begin, end;  // in entries
  };
  const std::vector<Cell>& cells() const { return cells_; }
  std::size_t entry(std::size_t i) const { return filed_[i].entry; }
  // The cell of `key`, or null when nothing was filed there.
  const Cell* find(const CellKey& key) const {
    const auto at = std::lower_bound(cells_.begin(), cells_.end(), key,
                                     [](const Cell& c, const CellKey& k) { return c.key < k; });
    return at != cells_.end() && at->key == key ? &*at : nullptr;
  }
  std::size_t num_filed() const { return filed_.size(); }

 private:
  struct Filed {
    CellKey key;
    std::size_t entry;
  };
  double cell_size_;
  std::vector<Filed> filed_;
  std::vector<Cell> cells_;
};

}  // namespace mxd
