/*
 * Turns a worker's result and a slot's outcome into flat byte strings and back. Fields carry no
 * names or tags, so each reading function must take them in exactly the order, and with the same
 * kinds, that its writing partner put them; a field added on one side alone shifts everything
 * after it. Optional parts are led by a 0 or 1, and lists by their length. The worker sends an
 * encoded WorkerResult through its pipe, and a JobOutcome carries one nested as a single text
 * field. Both decoders return nothing for bytes that do not come out as one whole record.
 */
#include "worker_result.h"

#include <cstdint>

namespace mxd {

namespace {

constexpr std::uint64_t end_mark = 0x6d78646f6e65ull;  // "mxdone": the worker got to the end

// Two reals, x first. The counts that the readers pass to count() include both, so a change here
// changes those sizes too.
void put_xy(std::string& out, Vec2 p) {
  put_real(out, p.x);
  put_real(out, p.y);
}
Vec2 xy_of(FieldReader& in) {
  // Read in a statement of its own, so x is taken from the stream before y.
  const double x = in.real();
  return {x, in.real()};
}
// Four fields, written even when no gap was found, so a gap takes the same room either way.
void put_gap(std::string& out, const Gap& g) {
  put_number(out, g.found ? 1 : 0);
  put_real(out, g.size);
  put_xy(out, g.to);
}
Gap gap_of(FieldReader& in) {
  Gap g;
  g.found = in.number() != 0;
  g.size = in.real();
  g.to = xy_of(in);
  return g;
}

// The contour report as the batch report gives it: without the pieces.
void put_contours(std::string& out, const ContourReport& report) {
  put_real(out, report.join_tolerance);
  put_number(out, report.crossings_complete ? 1 : 0);
  put_number(out, report.layers.size());
  for (const LayerContours& l : report.layers) {
    put_number(out, l.key.present ? 1 : 0);
    // Widened with its sign before it becomes unsigned: a layer number of -1 travels as 2^64 - 1,
    // and the casts in contours_of bring back -1.
    put_number(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(l.key.number)));
    put_text(out, l.key.name);
    put_number(out, l.closed.size());
    for (const ClosedReport& c : l.closed) {
      put_real(out, c.area);
      put_real(out, c.length);
      put_xy(out, c.start);
      put_number(out, c.anticlockwise ? 1 : 0);
      put_number(out, c.depth);
      // Only how many pieces the contour has is sent, so a decoded report can give the count but
      // not the pieces.
      put_number(out, c.num_pieces);
    }
    put_number(out, l.open.size());
    for (const OpenReport& o : l.open) {
      put_xy(out, o.start);
      put_xy(out, o.end);
      put_real(out, o.length);
      put_gap(out, o.at_start);
      put_gap(out, o.at_end);
      put_number(out, o.num_pieces);
    }
    // Meetings go before crossings, each list with its own length; contours_of walks the two in
    // the same order.
    for (const std::vector<PlaceReport>* places : {&l.meetings, &l.crossings}) {
      put_number(out, places->size());
      for (const PlaceReport& p : *places) {
        put_xy(out, p.at);
        put_number(out, p.num_pieces);
      }
    }
    // Sent as a field of its own rather than taken from the length of the crossings list on the
    // other side.
    put_number(out, l.num_crossings);
    put_number(out, l.num_too_short);
  }
}

ContourReport contours_of(FieldReader& in) {
  ContourReport r;
  r.join_tolerance = in.real();
  r.crossings_complete = in.number() != 0;
  // The argument is the least an entry can take, at eight bytes a field. A layer has nine: the
  // key's flag, number and name, four list lengths and the two closing counts, so 72 bytes with
  // every list and the name empty.
  for (std::uint64_t i = 0, n = in.count(8 * 9); i < n; ++i) {
    LayerContours l;
    l.key.present = in.number() != 0;
    l.key.number = static_cast<int>(static_cast<std::int64_t>(in.number()));
    l.key.name = SharedText(in.text());
    // Seven fields to a closed contour: area, length, x and y of the start, direction, depth and
    // number of pieces.
    for (std::uint64_t k = 0, m = in.count(8 * 7); k < m; ++k) {
      ClosedReport c;
      c.area = in.real();
      c.length = in.real();
      c.start = xy_of(in);
      c.anticlockwise = in.number() != 0;
      c.depth = static_cast<unsigned>(in.number());
      c.num_pieces = static_cast<std::size_t>(in.number());
      l.closed.push_back(c);
    }
    // Fourteen fields: two points make 4, the length 1, two gaps of four 8, and the number of
    // pieces 1.
    for (std::uint64_t k = 0, m = in.count(8 * 14); k < m; ++k) {
      OpenReport o;
      o.start = xy_of(in);
      o.end = xy_of(in);
      o.length = in.real();
      o.at_start = gap_of(in);
      o.at_end = gap_of(in);
      o.num_pieces = static_cast<std::size_t>(in.number());
      l.open.push_back(o);
    }
    for (std::vector<PlaceReport>* places : {&l.meetings, &l.crossings})
      for (std::uint64_t k = 0, m = in.count(8 * 3); k < m; ++k) {
        PlaceReport p;
        p.at = xy_of(in);
        p.num_pieces = static_cast<std::size_t>(in.number());
        places->push_back(p);
      }
    l.num_crossings = static_cast<std::size_t>(in.number());
    l.num_too_short = static_cast<std::size_t>(in.number());
    r.layers.push_back(std::move(l));
  }
  return r;
}

void put_sheet(std::string& out, const std::optional<Sheet>& sheet) {
  put_number(out, sheet ? 1 : 0);
  // A sheet that is absent is the flag alone, which is why decode counts sheets at 8 bytes each.
  if (!sheet) return;
  put_real(out, sheet->scale);
  put_text(out, sheet->paper);
  put_number(out, static_cast<std::uint64_t>(sheet->orientation));
  put_real(out, sheet->width_mm);
  put_real(out, sheet->height_mm);
}

// False for a sheet that cannot be.
bool take_sheet(FieldReader& in, std::optional<Sheet>& sheet) {
  // No sheet is a valid answer, so this is true with `sheet` left as it was.
  if (in.number() == 0) return true;
  Sheet s;
  s.scale = in.real();
  s.paper = in.text();
  const std::uint64_t orientation = in.number();
  // Tested while still a number, before the cast to the enumeration. An orientation added after
  // kLandscape would be refused here until this bound moves.
  if (orientation > static_cast<std::uint64_t>(Orientation::kLandscape)) return false;
  s.orientation = static_cast<Orientation>(orientation);
  s.width_mm = in.real();
  s.height_mm = in.real();
  sheet = std::move(s);
  return true;
}

void put_figures(std::string& out, const std::optional<DrawingFigures>& figures) {
  put_number(out, figures ? 1 : 0);
  if (!figures) return;
  const ItemCounts& c = figures->counts;
  put_number(out, c.num_curves);
  put_number(out, c.num_texts);
  put_number(out, c.num_compounds);
  // No length goes before these: take_figures reads as many as its own ItemCounts holds, so both
  // ends must be built with the same number of curve types.
  for (std::uint64_t n : c.num_by_curve_type) put_number(out, n);
  put_number(out, figures->layers.size());
  for (const LayerCount& l : figures->layers) {
    put_number(out, l.key.present ? 1 : 0);
    put_number(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(l.key.number)));
    put_text(out, l.key.name);
    put_number(out, l.num_items);
  }
  put_number(out, figures->extent ? 1 : 0);
  if (const std::optional<PlaneExtent>& e = figures->extent) {
    put_real(out, e->min_x);
    put_real(out, e->min_y);
    put_real(out, e->max_x);
    put_real(out, e->max_y);
  }
}

void take_figures(FieldReader& in, std::optional<DrawingFigures>& figures) {
  if (in.number() == 0) return;
  DrawingFigures f;
  ItemCounts& c = f.counts;
  c.num_curves = in.number();
  c.num_texts = in.number();
  c.num_compounds = in.number();
  for (std::uint64_t& n : c.num_by_curve_type) n = in.number();
  // Four fields of eight bytes: the key's flag, number and name, and the item count.
  for (std::uint64_t i = 0, n = in.count(32); i < n; ++i) {
    LayerCount l;
    l.key.present = in.number() != 0;
    l.key.number = static_cast<int>(static_cast<std::int64_t>(in.number()));
    l.key.name = SharedText(in.text());
    l.num_items = in.number();
    f.layers.push_back(std::move(l));
  }
  if (in.number() != 0) {
    PlaneExtent e;
    e.min_x = in.real();
    e.min_y = in.real();
    e.max_x = in.real();
    e.max_y = in.real();
    f.extent = e;
  }
  // Set only once all fields are taken. Whether the reads succeeded is not asked here; decode asks
  // once, at its end.
  figures = std::move(f);
}

}  // namespace

std::string status_text(JobStatus status, int signal_number) {
  // Without a default case, a compiler that checks switches can point out a status that has no
  // text. The return after it serves values outside the enumeration.
  switch (status) {
    case JobStatus::kOk: return "ok";
    case JobStatus::kUpToDate: return "up to date";
    case JobStatus::kSkipped: return "skipped";
    case JobStatus::kStillBroken: return "still broken";
    case JobStatus::kFailed: return "failed";
    case JobStatus::kNotWritten: return "not written";
    case JobStatus::kPartlyWritten: return "partly written";
    case JobStatus::kCrashed: return "crashed (signal " + std::to_string(signal_number) + ")";
    case JobStatus::kTimeout: return "timeout";
    case JobStatus::kOutOfMemory: return "out of memory";
    case JobStatus::kInterrupted: return "interrupted";
    case JobStatus::kNotRun: return "not run";
  }
  return "unknown";
}

std::string encode(const WorkerResult& result) {
  std::string out;
  // The status travels as its position in JobStatus, so both ends must share the same order of
  // enumerators.
  put_number(out, static_cast<std::uint64_t>(result.status));
  put_number(out, result.read ? 1 : 0);
  put_number(out, result.broken ? 1 : 0);
  put_number(out, result.num_items);
  put_figures(out, result.figures);
  put_number(out, result.failed_items.size());
  for (const FailedItem& f : result.failed_items) {
    put_text(out, f.name);
    put_text(out, f.kind);
    put_text(out, f.reason);
  }
  put_number(out, result.messages.size());
  for (const Message& m : result.messages) {
    put_text(out, m.channel);
    put_text(out, m.text);
    put_text(out, m.item);
  }
  put_number(out, result.left_out.size());
  for (const std::string& why : result.left_out) put_text(out, why);
  put_text(out, result.broken_class);
  put_text(out, result.broken_what);
  put_text(out, result.reason);
  put_number(out, result.sheets.size());
  for (const std::optional<Sheet>& sheet : result.sheets) put_sheet(out, sheet);
  put_number(out, result.contours ? 1 : 0);
  if (result.contours) put_contours(out, *result.contours);
  put_number(out, end_mark);
  return out;
}

std::optional<WorkerResult> decode(std::string_view bytes) {
  FieldReader in(bytes);
  WorkerResult r;
  const std::uint64_t status = in.number();
  // kNotRun is the last enumerator, at 11, so 12 and above are refused before the cast. A status
  // added after it would need this bound and the one in decode_outcome moved.
  if (status > static_cast<std::uint64_t>(JobStatus::kNotRun)) return std::nullopt;
  r.status = static_cast<JobStatus>(status);
  r.read = in.number() != 0;
  r.broken = in.number() != 0;
  r.num_items = static_cast<std::size_t>(in.number());
  take_figures(in, r.figures);
  // Three texts to an entry, each at least eight bytes even when empty.
  for (std::uint64_t i = 0, n = in.count(24); i < n; ++i) {
    FailedItem f;
    f.name = in.text();
    f.kind = in.text();
    f.reason = in.text();
    r.failed_items.push_back(std::move(f));
  }
  for (std::uint64_t i = 0, n = in.count(24); i < n; ++i) {
    Message m;
    m.channel = in.text();
    m.text = in.text();
    m.item = in.text();
    r.messages.push_back(std::move(m));
  }
  for (std::uint64_t i = 0, n = in.count(8); i < n; ++i) r.left_out.push_back(in.text());
  r.broken_class = in.text();
  r.broken_what = in.text();
  r.reason = in.text();
  for (std::uint64_t i = 0, n = in.count(8); i < n; ++i) {
    // The entry is added before it is read, so an output without a sheet still keeps its place and
    // the index stays that of the output.
    r.sheets.emplace_back();
    if (!take_sheet(in, r.sheets.back())) return std::nullopt;
  }
  if (in.number() != 0) r.contours = contours_of(in);
  // The mark has to be read first, since at_end() can hold only after it is consumed. Together the
  // tests refuse a result that was cut short, one whose fields went out of step, and one with
  // bytes left over.
  if (in.number() != end_mark || !in.ok() || !in.at_end()) return std::nullopt;
  return r;
}

std::string encode(const JobOutcome& outcome) {
  std::string out;
  put_number(out, static_cast<std::uint64_t>(outcome.status));
  put_number(out, static_cast<std::uint64_t>(outcome.signal_number));
  put_real(out, outcome.seconds);
  put_text(out, outcome.messages);
  // An encoded result holds at least its status and end mark, so an empty text can only mean that
  // there was none.
  put_text(out, outcome.result ? encode(*outcome.result) : std::string());
  return out;
}

std::optional<JobOutcome> decode_outcome(std::string_view bytes) {
  FieldReader in(bytes);
  JobOutcome o;
  const std::uint64_t status = in.number();
  if (status > static_cast<std::uint64_t>(JobStatus::kNotRun)) return std::nullopt;
  o.status = static_cast<JobStatus>(status);
  o.signal_number = static_cast<int>(in.number());
  o.seconds = in.real();
  o.messages = in.text();
  const std::string result = in.text();
  // The outer record has no end mark and relies on these two tests. They come before the nested
  // bytes are used, which decode then checks by its own rules.
  if (!in.ok() || !in.at_end()) return std::nullopt;
  if (!result.empty()) {
    o.result = decode(result);
    // A nested result that does not decode spoils the whole outcome, rather than passing for a
    // worker that sent none.
    if (!o.result) return std::nullopt;
  }
  return o;
}

}  // namespace mxd
