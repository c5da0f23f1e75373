// How the reader turns a record into objects without knowing their classes:
// for each row of the table of record kinds, the function that makes its
// object. The plug-in fills them in, in one place; the reader and the
// dimension groups look them up.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/gi.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_format.h"
#include "reader/wmx_object.h"

class wmxFile;
class wmxInputBuffer;

// A record whose figures stand at entries of the hole-position table, which
// follows the figure records: they are made once the table has been read.
class wmxPositionedRecord : public utPackedPooled {
 public:
  virtual ~wmxPositionedRecord() = default;
  virtual const wmxAttributes& header() const = 0;
  // The entries it takes: num_positions() of them from first_position() on.
  virtual int num_positions() const = 0;
  virtual unsigned int first_position() const = 0;
  // Appends its figures to `objects`; `ok` is 0 when an entry lies outside
  // `positions` (the figures appended before it stay).
  virtual void make_objects(wmxObjectList& objects, const std::vector<giPoint3>& positions, int& ok) const = 0;
};

class wmxRecordMakers {
 public:
  // A figure that reads exactly its 48 body bytes. It gets the reader's
  // handle to the header, which the reader no longer needs.
  using MakeFigure = std::unique_ptr<wmxObject> (*)(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  // A group head that reads on through the records it gathers; on return
  // `header` and `record_index` name the first record it did not take (its
  // body unread), or hold an invalid header and `num_figures`.
  using MakeGroup = std::unique_ptr<wmxObject> (*)(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf& header,
                                                   unsigned int& record_index, unsigned int num_figures);
  using MakePositioned = std::unique_ptr<wmxPositionedRecord> (*)(wmxFile* file, wmxInputBuffer& in,
                                                                   wmxAttributescoPrf header);

  // Every record that no maker of its own claims (unrecognised codes among
  // them) is made with `unsupported`.
  constexpr explicit wmxRecordMakers(MakeFigure unsupported) : unsupported_(unsupported) {}

  constexpr wmxRecordMakers& figure(int type, MakeFigure make) {
    rows_[row(type)].figure = make;
    return *this;
  }
  constexpr wmxRecordMakers& group(int type, MakeGroup make) {
    rows_[row(type)].group = make;
    return *this;
  }
  constexpr wmxRecordMakers& positioned(int type, MakePositioned make) {
    rows_[row(type)].positioned = make;
    return *this;
  }

  // By row of the table (wmx_record_kind_index), -1 for an unrecognised code.
  MakeGroup group_of(int row) const { return row >= 0 ? rows_[row].group : nullptr; }
  MakePositioned positioned_of(int row) const { return row >= 0 ? rows_[row].positioned : nullptr; }
  MakeFigure figure_of(int row) const {
    return row >= 0 && rows_[row].figure != nullptr ? rows_[row].figure : unsupported_;
  }
  // Inside a dimension group only the member kinds are figures of their own.
  MakeFigure member_of(int row) const { return row >= 0 && wmx_record_kinds[row].member ? figure_of(row) : unsupported_; }

 private:
  struct Row {
    MakeFigure figure = nullptr;
    MakeGroup group = nullptr;
    MakePositioned positioned = nullptr;
  };
  static constexpr int row(int type) {
    for (int i = 0; i < num_record_kinds; ++i)
      if (wmx_record_kinds[i].code == type) return i;
    throw std::invalid_argument("no row of the table of record kinds lists this type code");
  }

  MakeFigure unsupported_;
  std::array<Row, num_record_kinds> rows_{};
};
