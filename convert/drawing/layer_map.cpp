/*
 * Parses the CSV text of a layer map into entries, or throws LayerMapError with the line at fault.
 * Reader cuts the bytes into records of fields, handling quotes, line breaks and line numbers;
 * parse_layer_map then checks what each field says and builds one entry per record, in file order.
 * The first error ends the parse, so no partial list is returned.
 */
#include "convert/drawing/layer_map.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "convert/text/encoding.h"

namespace mxd {
namespace {

// The quoted flag outlives the quotes themselves, because parse_layer_map needs it to tell the
// name "12" from the layer number 12.
struct Field {
  std::string text;
  bool quoted = false;
};

[[noreturn]] void fail(std::size_t line, const std::string& what) {
  throw LayerMapError("line " + std::to_string(line) + ": " + what);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool all_digits(std::string_view s) {
  // The test for empty is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of at most three digits within [least, most].
std::optional<int> small_number(std::string_view s, int least, int most) {
  // Three digits at most means that from_chars cannot overflow and its result needs no check.
  // "007" gives 7, but "0255" is refused for its length.
  if (!all_digits(s) || s.size() > 3) return std::nullopt;
  int n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  if (n < least || n > most) return std::nullopt;
  return n;
}

// The records of the file, each with the line it starts on. A quoted field
// may hold line breaks, as the format allows.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {
    if (rest_.substr(0, 3) == "\xEF\xBB\xBF") rest_.remove_prefix(3);
  }

  // False at the end.
  bool next(std::vector<Field>& fields, std::size_t& line) {
    fields.clear();
    while (!rest_.empty() && (rest_.front() == '\n' || rest_.front() == '\r')) eat_line_break();
    if (rest_.empty()) return false;
    // Taken before the fields are read, so an error in a record that spans several lines names its
    // first line.
    line = line_;
    std::size_t record_bytes = 0;
    while (true) {
      Field field;
      std::string_view raw;
      // Spaces before an opening quote are the padding of an unquoted field.
      const std::size_t lead = rest_.find_first_not_of(" \t");
      if (lead != std::string_view::npos && rest_[lead] == '"') {
        rest_.remove_prefix(lead + 1);
        field.quoted = true;
        while (true) {
          const std::size_t q = rest_.find('"');
          if (q == std::string_view::npos) fail(line, "a quoted field is not closed");
          // Line breaks inside quotes never reach eat_line_break, so they are counted here to keep
          // later line numbers right.
          for (char c : rest_.substr(0, q)) line_ += c == '\n';
          field.text += rest_.substr(0, q);
          rest_.remove_prefix(q + 1);
          // A doubled quote stands for one quote in the text and the field goes on: "a""b" reads
          // as a"b. A single one closes the field.
          if (!rest_.empty() && rest_.front() == '"') {
            field.text += '"';
            rest_.remove_prefix(1);
            continue;
          }
          break;
        }
        const std::size_t after = rest_.find_first_not_of(" \t");
        rest_.remove_prefix(after == std::string_view::npos ? rest_.size() : after);
        if (!rest_.empty() && rest_.front() != ',' && rest_.front() != '\n' && rest_.front() != '\r')
          fail(line, "text after a quoted field");
      } else {
        // Without a comma or line break ahead, end is npos and the field takes all that is left.
        const std::size_t end = rest_.find_first_of(",\r\n");
        raw = rest_.substr(0, end);
        if (raw.find('"') != std::string_view::npos) fail(line, "a quote inside a field that is not quoted");
        field.text = std::string(trimmed(raw));
        rest_.remove_prefix(raw.size());
      }
      // Counts the text kept plus one for the separator; padding that was trimmed away does not
      // count.
      record_bytes += field.text.size() + 1;
      if (record_bytes > max_layer_map_line_bytes)
        fail(line, "longer than " + std::to_string(max_layer_map_line_bytes) + " bytes");
      fields.push_back(std::move(field));
      // Checked as each field arrives, so a line of nothing but commas stops at its fourth field.
      if (fields.size() > 3) fail(line, "more than three fields (drawing layer, DXF layer name, colour)");
      if (rest_.empty()) break;
      if (rest_.front() == ',') {
        // The loop runs again even when nothing follows the comma, so "1,WALLS," has an empty
        // third field, which is then refused as a colour.
        rest_.remove_prefix(1);
        continue;
      }
      eat_line_break();
      break;
    }
    return true;
  }

 private:
  void eat_line_break() {
    // A CR LF pair is one line break; a lone CR or LF is one too. The caller makes sure that rest_
    // starts with one of them.
    if (rest_.substr(0, 2) == "\r\n")
      rest_.remove_prefix(2);
    else
      rest_.remove_prefix(1);
    ++line_;
  }

  std::string_view rest_;
  std::size_t line_ = 1;
};

}  // namespace

std::vector<LayerMapEntry> parse_layer_map(std::string_view bytes) {
  if (bytes.size() > max_layer_map_bytes)
    throw LayerMapError("larger than " + std::to_string(max_layer_map_bytes) + " bytes");
  std::vector<LayerMapEntry> entries;
  Reader reader(bytes);
  std::vector<Field> fields;
  std::size_t line = 0;
  while (reader.next(fields, line)) {
    // A line of spaces alone is not blank to the Reader: it comes here as one empty field and is
    // refused.
    if (fields.size() < 2) fail(line, "needs a drawing layer and a DXF layer name, by a comma");
    for (const Field& f : fields) {
      if (!is_utf8(f.text)) fail(line, "not UTF-8");
      // The bytes are taken as unsigned char, since a signed char would make the bytes of
      // non-ASCII UTF-8 negative and so less than 0x20. A line break in a quoted field passes the
      // Reader but is refused here.
      if (std::any_of(f.text.begin(), f.text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        fail(line, "a control character in a field");
    }
    LayerMapEntry entry;
    entry.line = line;
    const Field& layer = fields[0];
    if (layer.text.empty()) fail(line, "the drawing layer is empty");
    // Unquoted 12 is a layer number and "12" in quotes a name. Unquoted 300 is an error and does
    // not fall back to a name.
    if (!layer.quoted && all_digits(layer.text)) {
      const std::optional<int> number = small_number(layer.text, 0, max_layer_number);
      if (!number)
        fail(line, "layer number " + layer.text + " is out of range (0-" + std::to_string(max_layer_number) +
                       "; a name of digits is written in quotes)");
      entry.layer.number = number;
    } else {
      entry.layer.name = layer.text;
    }
    entry.dxf_name = fields[1].text;
    if (entry.dxf_name.empty()) fail(line, "the DXF layer name is empty");
    if (fields.size() == 3) {
      const std::optional<int> colour = small_number(fields[2].text, 1, 255);
      if (!colour) fail(line, "colour '" + fields[2].text + "' is not a DXF colour number (1 to 255)");
      entry.colour = colour;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace mxd
