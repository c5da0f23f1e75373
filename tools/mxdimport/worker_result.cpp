#include "worker_result.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>


namespace mxd {

void put_number(std::string& out, std::uint64_t n) {
  char bytes[sizeof n];
  std::memcpy(bytes, &n, sizeof n);
  out.append(bytes, sizeof n);
}

void put_real(std::string& out, double x) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof x);
  std::memcpy(&bits, &x, sizeof bits);
  put_number(out, bits);
}

void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out += text;
}

std::uint64_t FieldReader::number() {
  std::uint64_t n = 0;
  if (rest_.size() < sizeof n) return fail();
  std::memcpy(&n, rest_.data(), sizeof n);
  rest_.remove_prefix(sizeof n);
  return n;
}

double FieldReader::real() {
  const std::uint64_t bits = number();
  double x = 0;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::string FieldReader::text() {
  const std::uint64_t n = number();
  if (!ok_ || n > rest_.size()) return fail(), std::string();
  std::string t(rest_.substr(0, n));
  rest_.remove_prefix(n);
  return t;
}

std::uint64_t FieldReader::count(std::size_t bytes_each) {
  const std::uint64_t n = number();
  return ok_ && n <= rest_.size() / bytes_each ? n : fail();
}

std::uint64_t FieldReader::fail() {
  ok_ = false;
  rest_ = {};
  return 0;
}

namespace {

constexpr std::uint64_t end_mark = 0x6d78646f6e65ull;  // "mxdone": the worker got to the end

void put_sheet(std::string& out, const std::optional<Sheet>& sheet) {
  put_number(out, sheet ? 1 : 0);
  if (!sheet) return;
  put_real(out, sheet->scale);
  put_text(out, sheet->paper);
  put_number(out, static_cast<std::uint64_t>(sheet->orientation));
  put_real(out, sheet->width_mm);
  put_real(out, sheet->height_mm);
}

// False for a sheet that cannot be.
bool take_sheet(FieldReader& in, std::optional<Sheet>& sheet) {
  if (in.number() == 0) return true;
  Sheet s;
  s.scale = in.real();
  s.paper = in.text();
  const std::uint64_t orientation = in.number();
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
  figures = std::move(f);
}

}  // namespace

std::string status_text(JobStatus status, int signal_number) {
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
  put_number(out, end_mark);
  return out;
}

std::optional<WorkerResult> decode(std::string_view bytes) {
  FieldReader in(bytes);
  WorkerResult r;
  const std::uint64_t status = in.number();
  if (status > static_cast<std::uint64_t>(JobStatus::kNotRun)) return std::nullopt;
  r.status = static_cast<JobStatus>(status);
  r.read = in.number() != 0;
  r.broken = in.number() != 0;
  r.num_items = static_cast<std::size_t>(in.number());
  take_figures(in, r.figures);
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
    r.sheets.emplace_back();
    if (!take_sheet(in, r.sheets.back())) return std::nullopt;
  }
  if (in.number() != end_mark || !in.ok() || !in.at_end()) return std::nullopt;
  return r;
}

std::string encode(const JobOutcome& outcome) {
  std::string out;
  put_number(out, static_cast<std::uint64_t>(outcome.status));
  put_number(out, static_cast<std::uint64_t>(outcome.signal_number));
  put_real(out, outcome.seconds);
  put_text(out, outcome.messages);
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
  if (!in.ok() || !in.at_end()) return std::nullopt;
  if (!result.empty()) {
    o.result = decode(result);
    if (!o.result) return std::nullopt;
  }
  return o;
}

namespace {

constexpr std::size_t frame_head_bytes = 24;

}  // namespace

std::string framed(FrameKind kind, std::size_t job, std::string_view fields) {
  std::string frame;
  put_number(frame, frame_head_bytes + fields.size());
  put_number(frame, static_cast<std::uint64_t>(kind));
  put_number(frame, job);
  frame += fields;
  return frame;
}

std::optional<Frame> take_frame(std::string& inbox) {
  if (inbox.size() < frame_head_bytes) return std::nullopt;
  FieldReader head(std::string_view(inbox).substr(0, frame_head_bytes));
  const std::uint64_t size = head.number();
  Frame frame;
  frame.kind = head.number();
  frame.job = head.number();
  if (size < frame_head_bytes) {
    inbox.clear();
    return std::nullopt;
  }
  if (inbox.size() < size) return std::nullopt;
  frame.fields = inbox.substr(frame_head_bytes, size - frame_head_bytes);
  inbox.erase(0, size);
  return frame;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace mxd
