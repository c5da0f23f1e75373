#include "diagnosis.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>

#include "convert/convert.h"
#include "convert/text/numbers.h"
#include "reader/wmx_format.h"

namespace mxdinfo {
namespace {

// ---- the host's look at the first bytes ----

constexpr std::string_view drawing_mark(wmx_header::file_mark, wmx_header::mark.bytes);  // with its NUL

// Other programs' files, by the bytes they start with.
struct Signature {
  std::string_view start;
  const char* looks_like;
};
constexpr std::string_view zip_start = "PK\x03\x04";
constexpr Signature signatures[] = {
    {"%PDF-", "a PDF document"},
    {"\x89PNG\r\n\x1a\n", "a PNG image"},
    {"\xff\xd8\xff", "a JPEG image"},
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    {"\x1f\x8b", "a gzip-compressed file"},
    {zip_start, "a ZIP archive"},
    {"PK\x05\x06", "a ZIP archive"},  // one without entries
};

// Office documents are ZIP archives told apart by their first entries,
// whose names (and an OpenDocument's stored "mimetype") are plain bytes near
// the start.
struct ZipContent {
  std::string_view text;
  const char* looks_like;
};
constexpr ZipContent zip_contents[] = {
    {"application/vnd.oasis.opendocument.text", "an ODT text document"},
    {"application/vnd.oasis.opendocument.spreadsheet", "an ODS spreadsheet"},
    {"application/vnd.oasis.opendocument.presentation", "an ODP presentation"},
    {"application/vnd.oasis.opendocument.graphics", "an ODG drawing"},
    {"word/", "a DOCX document"},
    {"xl/", "an XLSX spreadsheet"},
    {"ppt/", "a PPTX presentation"},
};

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// No NUL and no control characters but the ones text has: tab, line
// breaks, form feed and the old end-of-file mark.
bool is_text(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b != 0x7f) || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v' || b == 0x1a;
  });
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A DXF file is pairs of lines, a group code and its value: it opens a
// section ("0", "SECTION") or with a comment (999).
bool is_dxf(std::string_view text) {
  std::string_view lines[2];
  for (std::string_view& line : lines) {
    const std::string_view::size_type end = text.find('\n');
    line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return (lines[0] == "0" && lines[1] == "SECTION") || lines[0] == "999";
}

std::string looks_like_text(std::string_view text) {
  if (starts_with(text, "\xef\xbb\xbf")) text.remove_prefix(3);  // a UTF-8 byte order mark
  const std::string_view start = trimmed(text);
  if (starts_with_ignoring_case(start, "<!doctype html") || starts_with_ignoring_case(start, "<html"))
    return "an HTML page";
  if (starts_with(start, "<svg") || (starts_with(start, "<") && text.find("<svg") != std::string_view::npos))
    return "an SVG image";
  if (starts_with(start, "<?xml")) return "an XML document";
  if (is_dxf(text)) return "a DXF drawing";
  return "plain text";
}

// A drawing whose mark took a blow rather than another program's file: at
// most two of the mark's bytes differ, letters compared ignoring case.
bool near_the_mark(std::string_view first_bytes) {
  if (first_bytes.size() < drawing_mark.size()) return false;
  int differ = 0;
  for (std::size_t i = 0; i < drawing_mark.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(first_bytes[i])) != drawing_mark[i]) ++differ;
  return differ <= 2;
}

// The mark, or a file so short that it is all a start of the mark.
bool starts_as_a_drawing(std::string_view first_bytes) {
  return starts_with(first_bytes, drawing_mark) ||
         (first_bytes.size() < drawing_mark.size() && starts_with(drawing_mark, first_bytes));
}

// ---- where the read failed ----

// What the reader's messages mean, in a user's words. A message not listed
// is told only as the reader's.
struct Wording {
  std::string_view reader_message;
  const char* what_is_wrong;
};
constexpr Wording wordings[] = {
    {"Invalid file format - mark is wrong", "not the drawing mark"},
    {"read_string expecting null terminator", "a text without its end"},
    {"invalid string length", "a length below zero"},
    {"More holes than the hole-position table can carry", "more holes than the hole-position table holds"},
    {"Hole position index out of range", "a position beyond the hole-position table"},
};

std::string what_is_wrong(const Failure& f) {
  if (f.section == wmxSection::header && f.field == wmx_header::mark.name) return "not the drawing mark";
  for (const Wording& w : wordings)
    if (f.message == w.reader_message) return w.what_is_wrong;
  return "unreadable";
}

std::uint64_t entries_of(long long count) { return static_cast<std::uint64_t>(std::max(0LL, count)); }

// The least a file with this header holds, from the counts alone (never
// more than arithmetic on them): every section at its least, and the one the
// read stopped in from the entry where it stopped. Always more than the file
// holds, since a read ran past its end.
std::uint64_t least_bytes(const Inspection& in) {
  std::uint64_t least = figures_offset;  // the header and the layer table, whatever the counts say
  if (in.header_read() && in.failure) {
    const wmxFileHeader& h = in.file->file_header();
    struct Part {
      wmxSection section;
      std::uint64_t num_entries;
      std::uint64_t least_entry_bytes;
    };
    // A text-string or font entry is its length and at least the NUL of its text.
    const Part parts[] = {
        {wmxSection::figures, h.num_figures(), record_bytes},
        {wmxSection::hole_positions, h.num_holes(), hole_position_bytes},
        {wmxSection::text_strings, entries_of(h.num_strings()), word_bytes + 1},
        {wmxSection::fonts, entries_of(h.num_fonts()), word_bytes + 1},
        {wmxSection::groups, entries_of(h.num_groups()), group_record_bytes},
    };
    for (const Part& p : parts) least += p.num_entries * p.least_entry_bytes;

    const Failure& f = *in.failure;
    const Section* stopped_in = in.section(f.section);
    const Part* part = std::find_if(std::begin(parts), std::end(parts),
                                    [&f](const Part& p) { return p.section == f.section; });
    if (stopped_in != nullptr && part != std::end(parts)) {
      std::uint64_t from = stopped_in->offset;
      std::uint64_t done = 0;
      const auto starts = in.entries.find(f.section);
      if (f.entry && starts != in.entries.end() && static_cast<std::uint64_t>(*f.entry) < starts->second.size()) {
        done = static_cast<std::uint64_t>(*f.entry);
        from = starts->second[done];
      }
      std::uint64_t rest = from + (part->num_entries - std::min(done, part->num_entries)) * part->least_entry_bytes;
      for (const Part* later = part + 1; later != std::end(parts); ++later)
        rest += later->num_entries * later->least_entry_bytes;
      least = std::max(least, rest);
    }
  }
  return std::max(least, in.file_bytes.value_or(0) + 1);
}

}  // namespace

const char* broken_kind_name(BrokenKind kind) {
  switch (kind) {
    case BrokenKind::kEmpty: return "empty file";
    case BrokenKind::kNotADrawing: return "not a WinMAX drawing";
    case BrokenKind::kCutShort: return "cut short";
    case BrokenKind::kDamaged: return "damaged";
  }
  return "damaged";
}

std::optional<BrokenKind> broken_kind_named(std::string_view name) {
  for (BrokenKind kind : {BrokenKind::kEmpty, BrokenKind::kNotADrawing, BrokenKind::kCutShort, BrokenKind::kDamaged})
    if (name == broken_kind_name(kind)) return kind;
  return std::nullopt;
}

std::string Diagnosis::line(const std::string& plugin_said) const {
  return mxd::read_failure_reason(what, reader_message, plugin_said);
}

std::string looks_like(std::string_view first_bytes) {
  for (const Signature& s : signatures) {
    if (!starts_with(first_bytes, s.start)) continue;
    if (s.start == zip_start)
      for (const ZipContent& c : zip_contents)
        if (first_bytes.find(c.text) != std::string_view::npos) return c.looks_like;
    return s.looks_like;
  }
  if (!first_bytes.empty() && is_text(first_bytes)) return looks_like_text(first_bytes);
  return {};
}

std::optional<Diagnosis> diagnose(const Inspection& in) {
  if (in.read || !in.open_error.empty() || in.stopped_at_limit_mb) return std::nullopt;
  Diagnosis d;
  if (in.failure) d.reader_message = in.failure->message;
  // Only a regular file's size and first bytes are known before its read.
  if (in.file_bytes == 0u) {
    d.kind = BrokenKind::kEmpty;
    d.what = broken_kind_name(d.kind);
    return d;
  }
  if (in.file_bytes && !starts_as_a_drawing(in.first_bytes)) {
    const std::string other = looks_like(in.first_bytes);
    if (!other.empty() || !near_the_mark(in.first_bytes)) {
      d.kind = BrokenKind::kNotADrawing;
      d.what = std::string(broken_kind_name(d.kind)) + " (" + (other.empty() ? "unknown bytes" : "it looks like " + other) +
               ")";
      return d;
    }
  }
  if (!in.failure) return std::nullopt;
  const Failure& f = *in.failure;
  if (f.past_end) {
    d.kind = BrokenKind::kCutShort;
    // A stream's length is not known: the place it ended in is.
    d.what = in.file_bytes ? "cut short: " + mxd::grouped_digits(*in.file_bytes) + " of at least " +
                                 mxd::grouped_digits(least_bytes(in)) + " bytes"
                           : "cut short at byte " + mxd::grouped_digits(f.offset) + ": " + f.place();
    return d;
  }
  d.kind = BrokenKind::kDamaged;
  d.what = "damaged at byte " + mxd::grouped_digits(f.offset) + " (" + mxd::hex_digits(f.offset) + "): " + f.place() + ": " +
           what_is_wrong(f);
  return d;
}

std::optional<Diagnosis> diagnose_failed_read(mxd::OpenedInput& input, std::optional<unsigned long long> max_memory_mb) {
  unsigned long long limit_mb = 0;
  if (!input.regular() || input.open_error() != 0 || input.stopped_at_memory_limit(limit_mb)) return std::nullopt;
  if (mxd::is_standard_input(input.path())) {
    // Standard input has been read: what the host saw of it before is all
    // there is to tell from.
    Inspection seen;
    seen.path = input.path();
    seen.file_bytes = input.size_bytes();
    seen.first_bytes = std::string(input.first_bytes());
    return diagnose(seen);
  }
  try {
    return diagnose(inspect(input.path(), max_memory_mb));
  } catch (const std::exception&) {
    return std::nullopt;  // the line that the read failed still stands
  }
}

}  // namespace mxdinfo
