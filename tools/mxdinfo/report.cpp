/*
 * Turns one Inspection into a text report, a JSON object or a one-line verdict. All three count
 * records through the same tally, and all take the wording of a failed read from failure_line()
 * when they quote the reader. The JSON and verdict forms first settle a file that could not be
 * opened or that hit the memory limit; write_text() has no such test, so its caller must have
 * dealt with both. The text report escapes its lines itself, whereas a verdict is returned
 * unescaped for the caller to treat.
 */
#include "report.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "attributes/wmx_attribute_mapping.h"
#include "convert/text/encoding.h"
#include "convert/text/json_emitter.h"
#include "convert/text/numbers.h"
#include "convert/text/terminal_text.h"
#include "convert/model/watched_input.h"
#include "diagnosis.h"

namespace mxdinfo {

namespace {

struct TypeCount {
  long long records = 0;
};

// Records by type code, and by layer (-1: a header that names no layer).
struct Tally {
  // A map keeps its keys in order, so both reports list types and layers by rising number, with
  // the records of no layer (-1) ahead of layer 0.
  std::map<int, long long> by_type;
  std::map<int, long long> by_layer;
};

Tally tally(const Inspection& in) {
  Tally t;
  for (const Record& r : in.records) {
    // A record without a header has no type or layer to count, so the sums here can be lower than
    // the number of records.
    if (!r.header) continue;
    ++t.by_type[r.header->type()];
    // All negative layers share one key: records on -1 and -7 add up to a single row.
    ++t.by_layer[r.header->layer() >= 0 ? r.header->layer() : -1];
  }
  return t;
}

std::string layer_name(const Inspection& in, int layer) {
  // Returns before in.file is touched, so the key -1 of the tally may be passed in. The name found
  // comes back in the file's own encoding; write_text() converts it from cp1252 before printing.
  if (layer < 0) return "";
  utString name = in.file->layer_name(layer);
  return name.invalid() ? "" : std::string(name.view());
}

std::string type_name(int type) {
  const char* name = wmx_record_kind(type).name;
  return name != nullptr ? name : "(unrecognised)";
}

// Fills with spaces after the text, or before it when `right` is set: pad("7", 3, true) gives "
// 7". Text that is already wide enough is returned whole and never cut, so a long name shifts the
// rest of its row. The width counts bytes.
std::string pad(std::string text, std::size_t width, bool right = false) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

std::string number(std::uint64_t n) { return std::to_string(n); }

// Every line of the text report: names from the file may hold control characters.
void line(std::ostream& out, const std::string& text) { out << mxd::escaped_for_terminal(text) << '\n'; }

}  // namespace

std::string failure_line(const Failure& failure) {
  // The text report, the JSON key "text" and the verdict's fallback share this wording, so a
  // change here shows in all of them.
  return "read fails at byte " + number(failure.offset) + " (" + mxd::hex_digits(failure.offset) +
         "): " + failure.place() + ": " + failure.message;
}

void write_text(const Inspection& in, const ReportOptions& options, std::ostream& out) {
  line(out, in.path + ": " + (in.file_bytes ? number(*in.file_bytes) + " bytes" : "a stream (its size is not known)"));
  // The counts exist only once the header has been read; for a file cut short inside it the report
  // goes straight on to the sections.
  if (in.header_read()) {
    const wmxFileHeader& h = in.file->file_header();
    line(out, "header");
    line(out, "  figure records   " + std::to_string(h.num_figures()));
    line(out, "  hole positions   " + std::to_string(h.num_holes()));
    line(out, "  text strings     " + std::to_string(h.num_strings()));
    line(out, "  fonts            " + std::to_string(h.num_fonts()));
    line(out, "  groups           " + std::to_string(h.num_groups()));
  }
  line(out, "sections");
  line(out, "  " + pad("section", 16) + pad("offset", 12, true) + pad("size", 12, true));
  // A section whose size is not known shows '?', so it can't be taken for one of 0 bytes.
  for (const Section& s : in.sections)
    line(out, "  " + pad(wmx_section_name(s.section), 16) + pad(number(s.offset), 12, true) +
                  pad(s.size ? number(*s.size) : "?", 12, true));
  // Only a whole read of known size can tell what lies past its end: 28672 bytes with an
  // end_offset of 28000 give a row at 28000 of size 672. The comparison also keeps the difference
  // above zero.
  if (in.read && in.file_bytes && *in.file_bytes > in.end_offset)
    line(out, "  " + pad("(not read)", 16) + pad(number(in.end_offset), 12, true) +
                  pad(number(*in.file_bytes - in.end_offset), 12, true));

  const Tally t = tally(in);
  if (!t.by_layer.empty()) {
    line(out, "layers in use");
    line(out, "  " + pad("layer", 6, true) + "  " + pad("name", 16) + pad("records", 9, true));
    // The key -1 prints as "none" with an empty name.
    for (const auto& [layer, count] : t.by_layer)
      line(out, "  " + pad(layer >= 0 ? std::to_string(layer) : "none", 6, true) + "  " +
                    pad(mxd::utf8_from_cp1252(layer_name(in, layer)), 16) + pad(std::to_string(count), 9, true));
  }
  line(out, "tables");
  for (wmxSection s : {wmxSection::hole_positions, wmxSection::text_strings, wmxSection::fonts, wmxSection::groups}) {
    // A table that has no section in this inspection is left out, which keeps it apart from one
    // that is there with 0 entries.
    if (in.section(s) == nullptr) continue;
    const TableSize size = in.table(s);
    line(out, "  " + pad(wmx_section_name(s), 16) + pad(std::to_string(size.entries), 8, true) + " entries" +
                  pad(size.bytes ? number(*size.bytes) : "?", 12, true) + " bytes");
  }
  if (!t.by_type.empty()) {
    line(out, "records by type");
    line(out, "  " + pad("type", 5, true) + "  " + pad("name", 15) + pad("kind", 16) + pad("records", 9, true));
    for (const auto& [type, count] : t.by_type)
      line(out, "  " + pad(std::to_string(type), 5, true) + "  " + pad(type_name(type), 15) +
                    pad(wmx_record_class_name(wmx_record_kind(type).kind), 16) + pad(std::to_string(count), 9, true));
  }
  if (options.records) {
    line(out, "records");
    // The widths and the two-space gaps here are repeated in the row below; change both together
    // or the columns no longer line up.
    line(out, "  " + pad("index", 8, true) + pad("offset", 12, true) + pad("type", 6, true) + "  " + pad("name", 15) +
                  pad("layer", 6, true) + "  " + pad("record", 13) + pad("colour", 7, true) + pad("style", 6, true) +
                  pad("width", 7, true));
    for (const Record& r : in.records) {
      // The skipped record leaves a gap in the index column, because r.index is printed and not a
      // running count.
      if (!r.header) continue;
      const wmxAttributes& h = *r.header;
      const RecordAttributes a = attributes_of(h);
      line(out, "  " + pad(std::to_string(r.index), 8, true) + pad(number(r.offset), 12, true) +
                    pad(std::to_string(h.type()), 6, true) + "  " + pad(type_name(h.type()), 15) +
                    pad(std::to_string(h.layer()), 6, true) + "  " +
                    pad(wmx_record_name(h.record_num()).c_str(), 13) + pad(std::to_string(h.colour()), 7, true) +
                    pad(std::to_string(h.style()), 6, true) + pad(a.width ? mxd::format_real(*a.width) : "-", 7, true));
    }
  }
  // The last line is either this or the failure; a read with neither result recorded gets no
  // closing line.
  if (in.read)
    line(out, "read: the whole file");
  else if (in.failure)
    line(out, failure_line(*in.failure));
}

namespace {

// The program's own names (sections, record kinds), which may be unknown.
void name_or_null(mxd::JsonEmitter& json, const char* name) {
  if (name != nullptr)
    json.string(name);
  else
    json.null();
}

template <class T>
void integer_or_null(mxd::JsonEmitter& json, const std::optional<T>& n) {
  // An absent number is written as null, so a reader of the JSON can tell "not known" from 0.
  if (n)
    json.integer(*n);
  else
    json.null();
}

}  // namespace

void write_json(const Inspection& in, const ReportOptions& options, std::ostream& out) {
  mxd::JsonEmitter json(out);
  // The value is written apart from finish(), because inspect_each() puts many such values into
  // one document and finishes it once.
  write_json_value(in, options, json);
  json.finish();
}

void write_json_not_read(const std::string& path, std::string_view error_class, const std::string& message,
                         mxd::JsonEmitter& json) {
  constexpr mxd::JsonLayout one_line = mxd::JsonLayout::kOneLine;
  // Uses the key names of the full object ("file", "read", and "class" and "message" within
  // "error"), so a program can test "read" first and find the error in the same place in either
  // shape.
  json.begin_object(one_line);
  json.key("file");
  json.file_name(path);
  json.key("read");
  json.boolean(false);
  json.key("error");
  json.begin_object(one_line);
  json.key("class");
  json.word(error_class);
  json.key("message");
  json.file_name(message);  // it may quote a path, whose bytes it keeps
  json.end_object();
  json.end_object();
}

void write_json_value(const Inspection& in, const ReportOptions& options, mxd::JsonEmitter& json) {
  constexpr mxd::JsonLayout one_line = mxd::JsonLayout::kOneLine;
  // Both early exits come before begin_object(), since write_json_not_read() opens and closes an
  // object of its own, and before in.file is used.
  if (!in.open_error.empty())
    return write_json_not_read(in.path, "cannot open", in.open_error, json);
  if (in.stopped_at_limit_mb)
    return write_json_not_read(in.path, "out of memory", mxd::out_of_memory(*in.stopped_at_limit_mb), json);
  json.begin_object();
  json.key("file");
  json.file_name(in.path);
  json.key("bytes");
  integer_or_null(json, in.file_bytes);
  json.key("read");
  json.boolean(in.read);
  // What isn't known is written as null or an empty array and its key is kept, so the top-level
  // keys are the same for every file that gets this far; only "records" depends on an option.
  json.key("header");
  if (in.header_read()) {
    const wmxFileHeader& h = in.file->file_header();
    json.begin_object(one_line);
    json.key("figure_records");
    json.integer(h.num_figures());
    json.key("hole_positions");
    json.integer(h.num_holes());
    json.key("text_strings");
    json.integer(h.num_strings());
    json.key("fonts");
    json.integer(h.num_fonts());
    json.key("groups");
    json.integer(h.num_groups());
    json.end_object();
  } else {
    json.null();
  }
  json.key("sections");
  json.begin_array();
  for (const Section& s : in.sections) {
    json.begin_object(one_line);
    json.key("name");
    json.string(wmx_section_name(s.section));
    json.key("offset");
    json.integer(s.offset);
    json.key("size");
    integer_or_null(json, s.size);
    json.end_object();
  }
  json.end_array();
  json.key("unread_bytes");
  // std::min holds the result at 0 when the read ended past the known size: 100 bytes and an
  // end_offset of 120 give 0, not a difference below zero. After a failed read the answer is null,
  // since the bytes beyond the failure were not passed over by choice.
  if (in.read && in.file_bytes)
    json.integer(*in.file_bytes - std::min(*in.file_bytes, in.end_offset));
  else
    json.null();

  const Tally t = tally(in);
  json.key("layers");
  json.begin_array();
  for (const auto& [layer, count] : t.by_layer) {
    json.begin_object(one_line);
    json.key("number");
    // The tally's -1 stands for "no layer" only inside this program, so it leaves as null, and so
    // does its name.
    integer_or_null(json, layer >= 0 ? std::optional<int>(layer) : std::nullopt);
    json.key("name");
    if (layer >= 0)
      json.string(layer_name(in, layer));
    else
      json.null();
    json.key("records");
    json.integer(count);
    json.end_object();
  }
  json.end_array();
  json.key("tables");
  json.begin_object(one_line);
  for (wmxSection s : {wmxSection::hole_positions, wmxSection::text_strings, wmxSection::fonts, wmxSection::groups}) {
    // Left out as in the text report: a missing key means no such section, not an empty table.
    if (in.section(s) == nullptr) continue;
    const TableSize size = in.table(s);
    json.key(wmx_section_name(s));
    json.begin_object(one_line);
    json.key("entries");
    json.integer(size.entries);
    json.key("bytes");
    integer_or_null(json, size.bytes);
    json.end_object();
  }
  json.end_object();
  json.key("types");
  json.begin_array();
  for (const auto& [type, count] : t.by_type) {
    const wmxRecordKind kind = wmx_record_kind(type);
    json.begin_object(one_line);
    json.key("type");
    json.integer(type);
    json.key("name");
    // A type code without a name gives null here, where the text report prints "(unrecognised)".
    name_or_null(json, kind.name);
    json.key("kind");
    json.string(wmx_record_class_name(kind.kind));
    json.key("records");
    json.integer(count);
    json.end_object();
  }
  json.end_array();
  // Without the option the key is absent, so an empty array means that there was no record with a
  // header to list.
  if (options.records) {
    json.key("records");
    json.begin_array();
    for (const Record& r : in.records) {
      if (!r.header) continue;
      const wmxAttributes& h = *r.header;
      const wmxRecordKind kind = wmx_record_kind(h.type());
      const RecordAttributes a = attributes_of(h);
      json.begin_object(one_line);
      json.key("index");
      json.integer(r.index);
      json.key("offset");
      json.integer(r.offset);
      json.key("type");
      json.integer(h.type());
      json.key("name");
      name_or_null(json, kind.name);
      json.key("kind");
      json.string(wmx_record_class_name(kind.kind));
      json.key("layer");
      json.integer(h.layer());
      json.key("record_num");
      json.integer(h.record_num());
      json.key("record_name");
      json.string(wmx_record_name(h.record_num()).c_str());
      json.key("colour");
      json.integer(h.colour());
      json.key("style");
      json.integer(h.style());
      json.key("width");
      // No width is null here and '-' in the text report.
      if (a.width)
        json.real(*a.width);
      else
        json.null();
      json.end_object();
    }
    json.end_array();
  }
  json.key("error");
  if (!in.failure) {
    json.null();
  } else {
    const Failure& f = *in.failure;
    json.begin_object(one_line);
    json.key("offset");
    json.integer(f.offset);
    json.key("section");
    json.string(wmx_section_name(f.section));
    json.key("record");
    // The record and entry numbers are null when the failure has none, as can be the case for one
    // outside a record or table.
    integer_or_null(json, f.record);
    // These three keys appear only when the failing record's header is known, so a program must
    // allow for their absence.
    if (f.header) {
      const wmxRecordKind kind = wmx_record_kind(f.header->type());
      json.key("type");
      json.integer(f.header->type());
      json.key("name");
      name_or_null(json, kind.name);
      json.key("record_name");
      json.string(wmx_record_name(f.header->record_num()).c_str());
    }
    json.key("entry");
    integer_or_null(json, f.entry);
    json.key("field");
    if (f.field.empty())
      json.null();
    else
      json.string(f.field);
    json.key("message");
    json.string(f.message);
    json.key("text");
    json.string(failure_line(f));
    // A failure may have no diagnosis. Class and reason are then null, while the offset, message
    // and text written above still tell where the read stopped.
    const std::optional<Diagnosis> d = diagnose(in);
    json.key("class");
    if (d)
      json.word(broken_kind_name(d->kind));
    else
      json.null();
    json.key("reason");
    if (d)
      json.string_utf8(d->line());
    else
      json.null();
    json.end_object();
  }
  json.end_object();
}

namespace {

// "1 font", "12,288 figure records"
std::string counted(std::uint64_t n, const char* noun) {
  // Only 1 is singular, so none gives "0 fonts". The plural just adds an 's', so a noun passed in
  // must form it that way.
  return mxd::grouped_digits(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace

std::string verdict_line(const Inspection& in) {
  const std::string name = in.path + ": ";
  // The order matters: a file that was not opened, or whose read was stopped at the limit, is
  // answered before its read result or any diagnosis is looked at.
  if (!in.open_error.empty()) return name + "cannot read: " + in.open_error;
  if (in.stopped_at_limit_mb) return name + mxd::out_of_memory(*in.stopped_at_limit_mb);
  if (in.read) {
    const Tally t = tally(in);
    const auto entries = [&in](wmxSection s) { return static_cast<std::uint64_t>(in.table(s).entries); };
    // The key -1 is no layer and is not counted: records on layers 0 and 3 and on none give "2
    // layers in use".
    const auto layers = static_cast<std::uint64_t>(
        std::count_if(t.by_layer.begin(), t.by_layer.end(), [](const auto& layer) { return layer.first >= 0; }));
    return name + "ok (" + counted(in.records.size(), "figure record") + ", " + counted(layers, "layer") +
           " in use, " + counted(entries(wmxSection::hole_positions), "hole position") + ", " +
           counted(entries(wmxSection::text_strings), "text string") + ", " +
           counted(entries(wmxSection::fonts), "font") + ", " + counted(entries(wmxSection::groups), "group") + ")";
  }
  if (const std::optional<Diagnosis> d = diagnose(in)) return name + d->line();
  // Without a diagnosis the reader's own failure is quoted, and without that a fixed phrase, so
  // the name never stands alone.
  return name + (in.failure ? failure_line(*in.failure) : std::string("cannot be read"));
}

}  // namespace mxdinfo
