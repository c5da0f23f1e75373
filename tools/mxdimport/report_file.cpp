/*
 * Reports on a batch run as JSON Lines, one JSON document or CSV. For JSON Lines, start opens the
 * file and puts it in place with a run line, input_done adds a flushed line as each input ends,
 * and finish adds the lines still lacking and an end line; the other two formats are written whole
 * in finish. The same put_ functions serve all three, the CSV rows holding their output as JSON
 * text inside a field. start must come first, since it takes the times the reports use. An output
 * error after that is printed once and remembered, and finish then returns false.
 */
#include "report_file.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>
#include <sstream>
#include <utility>

#include "convert/contours/contour_report.h"
#include "convert/text/encoding.h"
#include "convert/text/json_emitter.h"
#include "convert/text/numbers.h"
#include "failures.h"
#include "figures_json.h"

namespace mxd {
namespace {

// "2026-12-01T02:00:00Z"
std::string utc_text(std::chrono::system_clock::time_point t) {
  // gmtime_r fills the caller's own struct rather than a shared one. The text has no fractions of
  // a second; with a four-digit year it is 20 characters and a NUL, well within the buffer.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// KEY as it can be shown, and KEY_bytes: the hexadecimal digits of its
// bytes when they are not UTF-8, else null.
void put_path(JsonEmitter& json, const char* key, std::string_view path) {
  json.key(key);
  json.file_name(path);
  // For the key "path" this is "path_bytes". The digits let a reader recover a name whose bytes
  // are not UTF-8, which the shown form alone may not allow.
  json.key(std::string(key) + "_bytes");
  if (is_utf8(path))
    json.null();
  else
    json.word(hex_text(path));
}

void put_text_or_null(JsonEmitter& json, std::string_view utf8_text) {
  // An empty text and a missing one look the same to the reader of the report: both are null.
  if (utf8_text.empty())
    json.null();
  else
    json.string_utf8(utf8_text);
}

// {"paper": "A3", "orientation": "landscape", "width_mm": 420, "height_mm": 297,
// "scale": "1:2"}; the fit page is paper "fit" without an orientation.
void put_sheet(JsonEmitter& json, const std::optional<Sheet>& sheet) {
  if (!sheet) return json.null();
  json.begin_object(JsonLayout::kOneLine);
  json.key("paper");
  json.string_utf8(sheet->paper.empty() ? "fit" : sheet->paper);
  json.key("orientation");
  if (sheet->paper.empty())
    json.null();
  else
    json.word(orientation_name(sheet->orientation));
  json.key("width_mm");
  json.real(sheet->width_mm);
  json.key("height_mm");
  json.real(sheet->height_mm);
  json.key("scale");
  json.word(scale_text(sheet->scale));
  json.end_object();
}

// What a record says of the run that this run did not read it in.
bool read_before(const JobState& s) {
  // Such a state may still carry a result from an earlier run. The messages are left out for it in
  // JSON and CSV, while its other fields are filled from that result.
  return s.status == JobStatus::kUpToDate || s.status == JobStatus::kStillBroken;
}

// The pointer leads into `s`, so it is valid only while the state lives unchanged. Null covers no
// result, a drawing that was not read and a result without figures; callers need only the one
// test.
const DrawingFigures* figures_of(const JobState& s) {
  return s.has_result && s.result.read && s.result.figures ? &*s.result.figures : nullptr;
}

const ContourReport* contours_of(const JobState& s) {
  // Under the same conditions and lifetime as figures_of.
  return s.has_result && s.result.read && s.result.contours ? &*s.result.contours : nullptr;
}

void put_failed_items(JsonEmitter& json, const JobState& s) {
  json.begin_array(JsonLayout::kOneLine);
  // An input without a result gives an empty array here, not null. Mixing the member with a
  // temporary in the conditional makes a copy of the list, which the loop keeps alive until it
  // ends.
  for (const FailedItem& f : s.has_result ? s.result.failed_items : std::vector<FailedItem>{}) {
    json.begin_object(JsonLayout::kOneLine);
    json.key("name");
    json.string_utf8(f.name);  // display_name() made it UTF-8
    json.key("kind");
    json.word(f.kind);
    json.key("reason");
    put_text_or_null(json, f.reason);
    json.end_object();
  }
  json.end_array();
}

void put_outputs(JsonEmitter& json, const JobState& s, const std::vector<Format>& formats) {
  json.begin_array(JsonLayout::kOneLine);
  // outputs, formats, left_out and sheets share one index. The last three may be shorter, as when
  // a job has no result, so each is checked before it is read.
  for (std::size_t i = 0; i < s.job.outputs.size(); ++i) {
    json.begin_object(JsonLayout::kOneLine);
    put_path(json, "path", s.job.outputs[i]);
    json.key("format");
    json.word(i < formats.size() ? format_name(formats[i]) : "");
    json.key("in_place");
    json.boolean(BatchReport::output_in_place(s, i));
    // Why a format the drawing rules out was left out.
    json.key("reason");
    if (s.has_result && i < s.result.left_out.size() && !s.result.left_out[i].empty())
      json.string(s.result.left_out[i]);
    else
      json.null();
    json.key("sheet");
    put_sheet(json, s.has_result && i < s.result.sheets.size() ? s.result.sheets[i] : std::nullopt);
    json.end_object();
  }
  json.end_array();
}

// Each message as the plug-in gave it, in order; null when this run did not
// read the input, or its worker died before it could tell.
void put_messages(JsonEmitter& json, const JobState& s) {
  // Null and an empty array differ: the array means that the input was read in this run and
  // nothing was said about it.
  if (!s.has_result || read_before(s)) return json.null();
  json.begin_array(JsonLayout::kOneLine);
  for (const Message& m : s.result.messages) {
    json.begin_object(JsonLayout::kOneLine);
    json.key("channel");
    json.string(m.channel);
    json.key("text");
    json.file_name(m.text);  // it may quote the input's name
    json.key("item");
    put_text_or_null(json, m.item);
    json.end_object();
  }
  json.end_array();
}

// Why it was not read or not written; or what kept it from its worker.
const std::string& reason_of(const JobState& s) {
  // Both branches are members of `s`, so the reference is not to a temporary, but it must not
  // outlive the state. The result's own reason wins; the job's problem is used when that is empty
  // or there is no result, and may be empty too.
  return s.has_result && !s.result.reason.empty() ? s.result.reason : s.job.problem;
}

// Writes only the members; the caller opens and closes the object, which lets write_line put its
// "record" member first. Apart from "contours", every key is present in each record, with null for
// what is not known.
void put_record(JsonEmitter& json, const JobState& s, std::size_t index, const std::vector<Format>& formats) {
  json.key("index");
  json.integer(index);
  put_path(json, "path", s.job.input);
  json.key("size");
  if (s.key)
    json.integer(s.key->stamp.size_bytes);
  else
    json.null();
  json.key("hash");
  // A key can be there without a hash, so the size may be given while the hash is null.
  if (s.key && !s.key->hash.empty())
    json.word(s.key->hash);
  else
    json.null();
  json.key("status");
  json.string(status_text(s.status, s.signal_number));
  json.key("read");
  if (s.has_result)
    json.boolean(s.result.read);
  else
    json.null();
  // What is wrong with a file that was not read, when the inspector could
  // tell (for one still broken, when the run that found it could).
  json.key("class");
  if (s.has_result && !s.result.broken_class.empty())
    json.word(s.result.broken_class);
  else
    json.null();
  json.key("reason");
  if (!reason_of(s).empty())
    json.file_name(reason_of(s));  // it may quote a path, whose bytes it keeps
  else
    json.null();
  json.key("seconds");
  json.real(s.seconds);
  // Items, counts, extent and layers are null unless the drawing was read, so that a zero means an
  // empty drawing and not an unknown one.
  const bool read = s.has_result && s.result.read;
  json.key("items");
  if (read)
    json.integer(s.result.num_items);
  else
    json.null();
  const DrawingFigures* figures = figures_of(s);
  json.key("counts");
  if (figures)
    put_counts(json, figures->counts);
  else
    json.null();
  json.key("failed_items");
  put_failed_items(json, s);
  json.key("extent_mm");
  put_extent(json, figures ? figures->extent : std::nullopt);
  json.key("layers");
  if (figures)
    put_layers(json, figures->layers);
  else
    json.null();
  json.key("outputs");
  put_outputs(json, s, formats);
  json.key("messages");
  put_messages(json, s);
  // Only with --contours, and only of a drawing this run read.
  if (const ContourReport* contours = contours_of(s)) {
    // Left out altogether when there is no contour report, unlike the other members.
    json.key("contours");
    write_contour_report(json, *contours, false);
  }
}

// {"-d": "out", "--update": true, "--exclude": ["old/", "*.bak"], ...}: each
// option as given, by its name in --help.
void put_options(JsonEmitter& json, const Options& options) {
  json.begin_object(JsonLayout::kOneLine);
  for (const GivenSetting& given : options.given) {
    json.key(given.name);
    if (given.takes == Takes::kNothing) {
      json.boolean(true);
    } else if (given.takes == Takes::kValue && given.values.size() == 1) {
      json.file_name(given.values.front());
    } else {
      // A setting that can take several values is an array even when it was given once, so its
      // type does not depend on the number of values.
      json.begin_array(JsonLayout::kOneLine);
      for (const std::string& value : given.values) json.file_name(value);
      json.end_array();
    }
  }
  json.end_object();
}

void put_operands(JsonEmitter& json, const Options& options) {
  json.begin_array(JsonLayout::kOneLine);
  for (const std::string& input : options.inputs) json.file_name(input);
  json.end_array();
}

void put_run(JsonEmitter& json, const ReportFile::Run& run, const Options& options, const std::string& started) {
  // Writes members into an object the caller has open: the first line of JSON Lines, or the top
  // object of the JSON report.
  json.key("program");
  json.word("mxdimport");
  json.key("version");
  json.string_utf8(run.program_version);
  json.key("plugin");
  if (run.plugin_hash.empty())
    json.null();
  else
    json.word(run.plugin_hash);
  json.key("options");
  put_options(json, options);
  json.key("operands");
  put_operands(json, options);
  json.key("started");
  json.word(started);
}

void put_totals(JsonEmitter& json, const BatchReport::Totals& t, std::size_t num_inputs, double seconds) {
  json.begin_object(JsonLayout::kOneLine);
  json.key("inputs");
  json.integer(num_inputs);
  // Walks the statuses by number from zero, so they must be consecutive with kNotRun as the last,
  // and t.count needs an entry for each. A status added after kNotRun would be missing from the
  // totals.
  for (int i = 0; i <= static_cast<int>(JobStatus::kNotRun); ++i) {
    // The text for a crash depends on a signal number, which a total over many inputs does not
    // have, so its key is fixed. Spaces become underscores to make the other texts usable as keys.
    std::string key = i == static_cast<int>(JobStatus::kCrashed) ? "crashed" : status_text(static_cast<JobStatus>(i));
    std::replace(key.begin(), key.end(), ' ', '_');
    json.key(key);
    json.integer(t.count[i]);
  }
  json.key("items");
  json.integer(t.num_items);
  json.key("failed_items");
  json.integer(t.num_failed_items);
  json.key("seconds");
  json.real(seconds);
  json.end_object();
}

// ---- CSV ----

// A field as RFC 4180 has it: quoted when it holds a comma, a quote or a
// line break, its quotes doubled.
std::string csv_field(std::string_view text) {
  // Text without these characters stays as it is, and empty text stays empty. For a,"b the loop
  // doubles the quote and the result is "a,""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

// What `put` emits, as one JSON text for a field.
template <class Put>
std::string json_text(Put&& put) {
  std::ostringstream text;
  {
    // The emitter's scope ends before the text is taken, so anything it writes when destroyed is
    // included.
    JsonEmitter json(text);
    put(json);
  }
  return text.str();
}

// An unknown number is an empty field, which keeps it apart from a real 0.
std::string number_field(std::optional<std::uint64_t> n) { return n ? std::to_string(*n) : std::string(); }

std::string bytes_field(std::string_view path) { return is_utf8(path) ? std::string() : hex_text(path); }

// The columns, in order; mxdimport(1) lists them.
std::vector<std::string> csv_columns() {
  // write_csv builds its rows separately in this same order, and nothing compares the two: a
  // column added, moved or removed here needs the same change there. The 11 fixed names come
  // first, and the last six are the run's own columns.
  std::vector<std::string> columns = {"index", "path",    "path_bytes", "size",  "hash",
                                      "status", "read",   "class",      "reason", "seconds", "items"};
  for (const char* name : count_names) columns.push_back(name);
  columns.insert(columns.end(), {"failed", "failed_items"});
  for (const char* key : extent_keys) columns.push_back(key);
  columns.insert(columns.end(),
                 {"layers", "outputs", "messages", "contours", "version", "plugin", "started", "ended", "options", "operands"});
  return columns;
}

}  // namespace

ReportFile::ReportFile(OutputTarget target, ReportFormat format, const Options& options,
                       const std::vector<Format>& formats, Run run)
    : target_(std::move(target)), format_(format), options_(options), formats_(formats), run_(std::move(run)) {}

ReportFile::~ReportFile() = default;

void ReportFile::fail(const OutputError& e) {
  // Only the first error is printed. Dropping lines_ makes later write_line calls return at once,
  // so a full disk does not bring a message for each input.
  if (!failed_) print_failure(e.what());
  failed_ = true;
  lines_.reset();
}

void ReportFile::start() {
  // Two clocks: the system clock gives the time of day shown in the report, and the steady clock
  // the duration, which a change of the system time must not distort.
  started_at_ = std::chrono::system_clock::now();
  started_ = std::chrono::steady_clock::now();
  if (format_ != ReportFormat::kJsonl) return;
  // An OutputError from here to the end goes to the caller, as it is not caught the way those of
  // write_line and finish are.
  lines_ = std::make_unique<OutputFile>(target_);
  {
    JsonEmitter json(lines_->stream());
    json.begin_object(JsonLayout::kOneLine);
    json.key("record");
    json.word("run");
    put_run(json, run_, options_, utc_text(started_at_));
    json.end_object();
    json.finish();
  }
  // Called after the run line is written, so the file has that line from the moment it appears
  // under its name.
  lines_->place_early();
}

void ReportFile::write_line(const JobState& state, std::size_t index) {
  // Covers the other formats, which have no line file, and a JSON Lines report that has already
  // failed.
  if (!lines_) return;
  // Inputs may end in any order. If index 2 is done first, the flags grow to three with 0 and 1
  // still false, and finish later sees which lines are lacking.
  if (index >= line_written_.size()) line_written_.resize(index + 1, false);
  if (line_written_[index]) return;
  // Marked before the writing, so a line that fails halfway is not written a second time.
  line_written_[index] = true;
  try {
    {
      JsonEmitter json(lines_->stream());
      json.begin_object(JsonLayout::kOneLine);
      json.key("record");
      json.word("input");
      put_record(json, state, index, formats_);
      json.end_object();
      json.finish();
    }
    // Flushed line by line, so a reader can follow the run and the lines of finished inputs are in
    // the file if the run is cut short.
    lines_->flush();
  } catch (const OutputError& e) {
    fail(e);
  }
}

void ReportFile::input_done(const JobState& state, std::size_t index) { write_line(state, index); }

bool ReportFile::finish(const std::vector<JobState>& states, const BatchReport::Totals& totals) {
  try {
    switch (format_) {
      case ReportFormat::kJsonl: {
        // Inputs that never reached input_done get their line here; write_line skips those already
        // written.
        for (std::size_t i = 0; i < states.size(); ++i) write_line(states[i], i);
        // Null here when a line failed, now or earlier; no end line is written then, and failed_
        // gives the result below.
        if (!lines_) break;
        {
          JsonEmitter json(lines_->stream());
          json.begin_object(JsonLayout::kOneLine);
          json.key("record");
          json.word("end");
          json.key("ended");
          json.word(utc_text(std::chrono::system_clock::now()));
          json.key("totals");
          put_totals(json, totals, states.size(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
          json.end_object();
          json.finish();
        }
        lines_->commit();
        lines_.reset();
        break;
      }
      case ReportFormat::kJson: write_json(states, totals); break;
      case ReportFormat::kCsv: write_csv(states); break;
    }
  } catch (const OutputError& e) {
    fail(e);
  }
  return !failed_;
}

void ReportFile::write_json(const std::vector<JobState>& states, const BatchReport::Totals& totals) {
  // Opened only now, at the end of the run, and an exception before the commit leaves the report
  // unfinished for finish to record as failed.
  OutputFile file(target_);
  {
    JsonEmitter json(file.stream());
    json.begin_object();
    put_run(json, run_, options_, utc_text(started_at_));
    json.key("ended");
    json.word(utc_text(std::chrono::system_clock::now()));
    json.key("inputs");
    json.begin_array();
    for (std::size_t i = 0; i < states.size(); ++i) {
      json.begin_object(JsonLayout::kOneLine);
      put_record(json, states[i], i, formats_);
      json.end_object();
    }
    json.end_array();
    json.key("totals");
    put_totals(json, totals, states.size(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
    json.end_object();
    json.finish();
  }
  file.commit();
}

void ReportFile::write_csv(const std::vector<JobState>& states) {
  OutputFile file(target_);
  std::ostream& out = file.stream();
  const auto row = [&out](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i == 0 ? "" : ",") << csv_field(fields[i]);
    // RFC 4180 ends its records with CR and LF, whatever the platform's own line end.
    out << "\r\n";
  };
  row(csv_columns());
  // The run's own columns, the same on every row.
  const std::vector<std::string> run = {
      run_.program_version, run_.plugin_hash, utc_text(started_at_), utc_text(std::chrono::system_clock::now()),
      json_text([this](JsonEmitter& json) { put_options(json, options_); }),
      json_text([this](JsonEmitter& json) { put_operands(json, options_); })};
  for (std::size_t i = 0; i < states.size(); ++i) {
    const JobState& s = states[i];
    const bool read = s.has_result && s.result.read;
    const DrawingFigures* figures = figures_of(s);
    std::vector<std::string> fields = {
        std::to_string(i),
        utf8_from_file_name(s.job.input),
        bytes_field(s.job.input),
        s.key ? std::to_string(s.key->stamp.size_bytes) : std::string(),
        s.key ? s.key->hash : std::string(),
        status_text(s.status, s.signal_number),
        s.has_result ? (s.result.read ? "true" : "false") : "",
        s.has_result ? s.result.broken_class : std::string(),
        utf8_from_file_name(reason_of(s)),
        format_real(s.seconds),
        number_field(read ? std::optional<std::uint64_t>(s.result.num_items) : std::nullopt),
    };
    // Without figures a default ItemCounts still supplies the right number of entries, each
    // written as an empty field; skipping them would shift all later columns to the left.
    for (std::uint64_t n : named_counts(figures ? figures->counts : ItemCounts{}))
      fields.push_back(number_field(figures ? std::optional<std::uint64_t>(n) : std::nullopt));
    fields.push_back(number_field(read ? std::optional<std::uint64_t>(s.result.failed_items.size()) : std::nullopt));
    // An array even for an input without a result, while the count before it is then an empty
    // field.
    fields.push_back(json_text([&s](JsonEmitter& json) { put_failed_items(json, s); }));
    // Runs over the keys rather than the values, so a drawing without an extent still fills its
    // columns with empty fields.
    for (std::size_t k = 0; k < std::size(extent_keys); ++k)
      fields.push_back(figures && figures->extent ? format_real(extent_values(*figures->extent)[k]) : std::string());
    fields.push_back(figures ? json_text([figures](JsonEmitter& json) { put_layers(json, figures->layers); })
                             : std::string());
    fields.push_back(json_text([&](JsonEmitter& json) { put_outputs(json, s, formats_); }));
    // Tested here as well as in put_messages, which would otherwise put the word null into the
    // field.
    fields.push_back(!s.has_result || read_before(s) ? std::string()
                                                     : json_text([&s](JsonEmitter& json) { put_messages(json, s); }));
    const ContourReport* contours = contours_of(s);
    fields.push_back(contours ? json_text([contours](JsonEmitter& json) { write_contour_report(json, *contours, false, JsonLayout::kOneLine); })
                              : std::string());
    // These six values match the last six names of csv_columns, so nothing may be added to
    // `fields` after them.
    fields.insert(fields.end(), run.begin(), run.end());
    row(fields);
  }
  file.commit();
}

}  // namespace mxd
