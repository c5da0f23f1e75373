#include "report.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <string>

#include "attributes/wmx_attribute_mapping.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"
#include "convert/text/terminal_text.h"

namespace mxdinfo {

namespace {

struct TypeCount {
  long long records = 0;
};

// Records by type code, and by layer (-1: a header that names no layer).
struct Tally {
  std::map<int, long long> by_type;
  std::map<int, long long> by_layer;
};

Tally tally(const Inspection& in) {
  Tally t;
  for (const Record& r : in.records) {
    if (!r.header) continue;
    ++t.by_type[r.header->type()];
    ++t.by_layer[r.header->layer() >= 0 ? r.header->layer() : -1];
  }
  return t;
}

std::string layer_name(const Inspection& in, int layer) {
  if (layer < 0) return "";
  utString name = in.file->layer_name(layer);
  return name.invalid() ? "" : std::string(name.view());
}

std::string type_name(int type) {
  const char* name = wmx_record_kind(type).name;
  return name != nullptr ? name : "(unrecognised)";
}

std::string pad(std::string text, std::size_t width, bool right = false) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

std::string number(std::uint64_t n) { return std::to_string(n); }

// Every line of the text report: names from the file may hold control characters.
void line(std::ostream& out, const std::string& text) { out << mxd::escaped_for_terminal(text) << '\n'; }

}  // namespace

std::string failure_line(const Failure& failure) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(failure.offset));
  return "read fails at byte " + number(failure.offset) + " (" + hex + "): " + failure.place() + ": " +
         failure.message;
}

void write_text(const Inspection& in, const ReportOptions& options, std::ostream& out) {
  line(out, in.path + ": " + number(in.file_bytes) + " bytes");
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
  for (const Section& s : in.sections)
    line(out, "  " + pad(wmx_section_name(s.section), 16) + pad(number(s.offset), 12, true) +
                  pad(s.size ? number(*s.size) : "?", 12, true));
  if (in.read && in.file_bytes > in.end_offset)
    line(out, "  " + pad("(not read)", 16) + pad(number(in.end_offset), 12, true) +
                  pad(number(in.file_bytes - in.end_offset), 12, true));

  const Tally t = tally(in);
  if (!t.by_layer.empty()) {
    line(out, "layers in use");
    line(out, "  " + pad("layer", 6, true) + "  " + pad("name", 16) + pad("records", 9, true));
    for (const auto& [layer, count] : t.by_layer)
      line(out, "  " + pad(layer >= 0 ? std::to_string(layer) : "none", 6, true) + "  " +
                    pad(mxd::utf8_from_cp1252(layer_name(in, layer)), 16) + pad(std::to_string(count), 9, true));
  }
  line(out, "tables");
  for (wmxSection s : {wmxSection::hole_positions, wmxSection::text_strings, wmxSection::fonts, wmxSection::groups}) {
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
    line(out, "  " + pad("index", 8, true) + pad("offset", 12, true) + pad("type", 6, true) + "  " + pad("name", 15) +
                  pad("layer", 6, true) + "  " + pad("record", 13) + pad("colour", 7, true) + pad("style", 6, true) +
                  pad("width", 7, true));
    for (const Record& r : in.records) {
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
  if (in.read)
    line(out, "read: the whole file");
  else if (in.failure)
    line(out, failure_line(*in.failure));
}

namespace {

std::string file_name_json(std::string_view name) {
  std::string out;
  mxd::append_json_file_name(out, name);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out;
  mxd::append_json_string(out, text);
  return out;
}

std::string json_optional(const std::optional<std::uint64_t>& n) { return n ? number(*n) : "null"; }

}  // namespace

void write_json(const Inspection& in, const ReportOptions& options, std::ostream& out) {
  out << "{\n  \"file\": " << file_name_json(in.path) << ",\n  \"bytes\": " << in.file_bytes
      << ",\n  \"read\": " << (in.read ? "true" : "false");
  if (in.header_read()) {
    const wmxFileHeader& h = in.file->file_header();
    out << ",\n  \"header\": {\"figure_records\": " << h.num_figures() << ", \"hole_positions\": " << h.num_holes()
        << ", \"text_strings\": " << h.num_strings() << ", \"fonts\": " << h.num_fonts()
        << ", \"groups\": " << h.num_groups() << "}";
  } else {
    out << ",\n  \"header\": null";
  }
  out << ",\n  \"sections\": [";
  for (std::size_t i = 0; i < in.sections.size(); ++i) {
    const Section& s = in.sections[i];
    out << (i ? ",\n    " : "\n    ") << "{\"name\": " << json_string(wmx_section_name(s.section))
        << ", \"offset\": " << s.offset << ", \"size\": " << json_optional(s.size) << "}";
  }
  out << (in.sections.empty() ? "]" : "\n  ]");
  out << ",\n  \"unread_bytes\": " << (in.read ? number(in.file_bytes - std::min(in.file_bytes, in.end_offset)) : "null");

  const Tally t = tally(in);
  out << ",\n  \"layers\": [";
  bool first = true;
  for (const auto& [layer, count] : t.by_layer) {
    out << (first ? "\n    " : ",\n    ") << "{\"number\": " << (layer >= 0 ? std::to_string(layer) : "null")
        << ", \"name\": " << (layer >= 0 ? json_string(layer_name(in, layer)) : "null") << ", \"records\": " << count
        << "}";
    first = false;
  }
  out << (first ? "]" : "\n  ]");
  out << ",\n  \"tables\": {";
  first = true;
  for (wmxSection s : {wmxSection::hole_positions, wmxSection::text_strings, wmxSection::fonts, wmxSection::groups}) {
    if (in.section(s) == nullptr) continue;
    const TableSize size = in.table(s);
    out << (first ? "" : ", ") << json_string(wmx_section_name(s)) << ": {\"entries\": " << size.entries
        << ", \"bytes\": " << json_optional(size.bytes) << "}";
    first = false;
  }
  out << "}";
  out << ",\n  \"types\": [";
  first = true;
  for (const auto& [type, count] : t.by_type) {
    const wmxRecordKind kind = wmx_record_kind(type);
    out << (first ? "\n    " : ",\n    ") << "{\"type\": " << type
        << ", \"name\": " << (kind.name ? json_string(kind.name) : "null")
        << ", \"kind\": " << json_string(wmx_record_class_name(kind.kind)) << ", \"records\": " << count << "}";
    first = false;
  }
  out << (first ? "]" : "\n  ]");
  if (options.records) {
    out << ",\n  \"records\": [";
    first = true;
    for (const Record& r : in.records) {
      if (!r.header) continue;
      const wmxAttributes& h = *r.header;
      const wmxRecordKind kind = wmx_record_kind(h.type());
      const RecordAttributes a = attributes_of(h);
      out << (first ? "\n    " : ",\n    ") << "{\"index\": " << r.index << ", \"offset\": " << r.offset
          << ", \"type\": " << h.type() << ", \"name\": " << (kind.name ? json_string(kind.name) : "null")
          << ", \"kind\": " << json_string(wmx_record_class_name(kind.kind)) << ", \"layer\": " << h.layer()
          << ", \"record_num\": " << h.record_num()
          << ", \"record_name\": " << json_string(wmx_record_name(h.record_num()).c_str())
          << ", \"colour\": " << h.colour() << ", \"style\": " << h.style()
          << ", \"width\": " << (a.width ? mxd::format_real(*a.width) : "null") << "}";
      first = false;
    }
    out << (first ? "]" : "\n  ]");
  }
  out << ",\n  \"error\": ";
  if (!in.failure) {
    out << "null";
  } else {
    const Failure& f = *in.failure;
    out << "{\"offset\": " << f.offset << ", \"section\": " << json_string(wmx_section_name(f.section))
        << ", \"record\": " << (f.record ? std::to_string(*f.record) : "null");
    if (f.header) {
      const wmxRecordKind kind = wmx_record_kind(f.header->type());
      out << ", \"type\": " << f.header->type() << ", \"name\": " << (kind.name ? json_string(kind.name) : "null")
          << ", \"record_name\": " << json_string(wmx_record_name(f.header->record_num()).c_str());
    }
    out << ", \"entry\": " << (f.entry ? std::to_string(*f.entry) : "null")
        << ", \"field\": " << (f.field.empty() ? "null" : json_string(f.field))
        << ", \"message\": " << json_string(f.message) << ", \"text\": " << json_string(failure_line(f)) << "}";
  }
  out << "\n}\n";
}

}  // namespace mxdinfo
