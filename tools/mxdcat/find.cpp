/*
 * Reads the values of the search conditions from text and answers a search of the catalogue.
 * hole_of, sides_of and time_of each accept a whole argument or throw std::invalid_argument.
 * run_find adds one SQL clause for each condition given, binds the values, and prints each row as
 * it arrives, unless duplicates are wanted: then it keeps the rows, groups them by their hashes
 * and prints the groups. Row, row_columns and row_of belong together, since columns are read by
 * position.
 */
#include "find.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "catalogue.h"
#include "convert/text/json_emitter.h"
#include "convert/text/numbers.h"
#include "convert/text/terminal_text.h"

namespace mxdcat {
namespace {

constexpr double default_hole_tolerance = 0.05;

// A plain decimal number at the start of `text`, moving past it.
std::optional<double> number_at(std::string_view& text) {
  // No sign or exponent is taken: "1e3" gives 1 and leaves "e3", which the callers refuse as left
  // over. "1.2.3" gives none, because strtod stops before the end of the run. On failure `text`
  // has not moved.
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
  if (n == 0) return std::nullopt;
  const std::string digits(text.substr(0, n));
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size() || !std::isfinite(v)) return std::nullopt;
  text.remove_prefix(n);
  return v;
}

// Moves past `what` only when it stands at the front, so calls can be chained with || to try
// several spellings.
bool take(std::string_view& text, std::string_view what) {
  if (text.substr(0, what.size()) != what) return false;
  text.remove_prefix(what.size());
  return true;
}

struct Row {
  std::int64_t id = 0;
  StoredPath path;
  std::string title;
  bool read = false;
  std::string broken_class, broken_what;
  std::optional<double> width, height;
  std::int64_t items = 0, lines = 0, circles = 0, arcs = 0, polylines = 0, texts = 0, dimensions = 0, holes = 0, failed = 0;
  std::string content_hash, geometry_hash;
  std::int64_t size_bytes = 0, mtime_ns = 0;
};

// The order is fixed by the indices in row_of; a column put in the middle shifts all that follow.
// The two differences are NULL when an extent column is NULL, as SQL arithmetic has it.
constexpr const char* row_columns =
    "d.id, d.path, d.path_hex, d.title, d.read, d.broken_class, d.broken_what, d.max_x - d.min_x, d.max_y - d.min_y,"
    " d.items, d.lines, d.circles, d.arcs, d.polylines, d.texts, d.dimensions, d.holes, d.failed,"
    " d.content_hash, d.geometry_hash, d.size_bytes, d.mtime_ns";

Row row_of(const Statement& s) {
  Row r;
  r.id = s.integer(0);
  r.path = {s.text(1), s.text(2)};
  r.title = s.text(3);
  r.read = s.integer(4) != 0;
  r.broken_class = s.text(5);
  r.broken_what = s.text(6);
  // A NULL would otherwise read as a number, and a drawing without extent would look like one of
  // size 0.
  if (!s.is_null(7)) r.width = s.real(7);
  if (!s.is_null(8)) r.height = s.real(8);
  std::int64_t* counts[] = {&r.items, &r.lines, &r.circles, &r.arcs, &r.polylines, &r.texts, &r.dimensions, &r.holes, &r.failed};
  // Columns 9 to 17, in the order of the pointers above.
  for (int i = 0; i < 9; ++i) *counts[i] = s.integer(9 + i);
  r.content_hash = s.text(18);
  r.geometry_hash = s.text(19);
  r.size_bytes = s.integer(20);
  r.mtime_ns = s.integer(21);
  return r;
}

// At most two decimals: 139.996 shows as 140.
std::string mm(double v) { return mxd::format_real(std::round(v * 100) / 100); }

// "path  title; 140 x 110 mm; 63 items (21 lines, 13 circles, ...)"
std::string line_of(const Row& r) {
  std::string line = r.path.text;
  // Nothing further is shown for a drawing that was not read.
  if (!r.read) return line + "  broken: " + r.broken_what;
  if (!r.title.empty()) line += "  " + r.title + ";";
  // The test of width stands for height too, here and in json_row, so the two must be present or
  // missing together.
  line += r.width ? "  " + mm(*r.width) + " x " + mm(*r.height) + " mm;" : std::string("  nothing drawn;");
  line += " " + std::to_string(r.items) + " items";
  std::string kinds;
  const std::pair<std::int64_t, const char*> parts[] = {{r.lines, "lines"},         {r.circles, "circles"},
                                                        {r.arcs, "arcs"},           {r.polylines, "polylines"},
                                                        {r.texts, "texts"},         {r.dimensions, "dimensions"},
                                                        {r.holes, "holes"},         {r.failed, "failed"}};
  for (const auto& [n, name] : parts)
    if (n > 0) kinds += (kinds.empty() ? "" : ", ") + std::to_string(n) + " " + name;
  if (!kinds.empty()) line += " (" + kinds + ")";
  return line;
}

// Writes one drawing as an object, for single results and inside groups alike. path_hex appears
// only when there is one, and the two broken keys only for a drawing that was not read; the other
// keys are present in each object, with extent_mm null where no size is known.
void json_row(mxd::JsonEmitter& json, const Row& r) {
  json.begin_object(mxd::JsonLayout::kOneLine);
  json.key("path");
  json.string_utf8(r.path.text);
  if (!r.path.hex.empty()) {
    json.key("path_hex");
    json.word(r.path.hex);
  }
  json.key("read");
  json.boolean(r.read);
  if (!r.read) {
    json.key("broken_class");
    json.string_utf8(r.broken_class);
    json.key("broken");
    json.string_utf8(r.broken_what);
  }
  json.key("title");
  json.string_utf8(r.title);
  json.key("extent_mm");
  if (r.width) {
    json.begin_array(mxd::JsonLayout::kOneLine);
    json.real(*r.width);
    json.real(*r.height);
    json.end_array();
  } else {
    json.null();
  }
  json.key("counts");
  json.begin_object(mxd::JsonLayout::kOneLine);
  const std::pair<const char*, std::int64_t> counts[] = {
      {"items", r.items}, {"lines", r.lines},           {"circles", r.circles}, {"arcs", r.arcs},     {"polylines", r.polylines},
      {"texts", r.texts}, {"dimensions", r.dimensions}, {"holes", r.holes},     {"failed", r.failed}};
  for (const auto& [name, n] : counts) {
    json.key(name);
    json.integer(n);
  }
  json.end_object();
  json.key("size_bytes");
  json.integer(r.size_bytes);
  json.key("mtime_ns");
  json.integer(r.mtime_ns);
  json.key("content_hash");
  json.word(r.content_hash);
  json.key("geometry_hash");
  json.word(r.geometry_hash);
  json.end_object();
}

}  // namespace

// "12±0.1" gives 12 and 0.1, which run_find turns into 11.9 to 12.1; "12" alone takes the default
// and so 11.95 to 12.05.
Tolerance hole_of(std::string_view text) {
  std::string_view rest = text;
  const std::optional<double> d = number_at(rest);
  Tolerance t{d.value_or(0), default_hole_tolerance};
  if (d && !rest.empty() && (take(rest, "\xC2\xB1") || take(rest, "+/-") || take(rest, "+-"))) {
    const std::optional<double> tol = number_at(rest);
    if (!tol) rest = "?";
    t.plus_minus = tol.value_or(0);
  }
  if (!d || !rest.empty() || !(t.value > 0))
    throw std::invalid_argument("'" + std::string(text) + "' is not a diameter in millimetres (12, or 12\xC2\xB1" "0.1)");
  return t;
}

// The order of the two sides is kept here; run_find sorts them into a shorter and a longer one.
Sides sides_of(std::string_view text) {
  std::string_view rest = text;
  const std::optional<double> w = number_at(rest);
  const bool by = take(rest, "x") || take(rest, "X") || take(rest, "\xC3\x97");
  const std::optional<double> h = by ? number_at(rest) : std::nullopt;
  // Written as !(x > 0) so that zero is refused along with a missing number or text left over.
  if (!w || !h || !rest.empty() || !(*w > 0) || !(*h > 0))
    throw std::invalid_argument("'" + std::string(text) + "' is not a size in millimetres (WIDTHxHEIGHT, as 420x297)");
  return {*w, *h};
}

// Nanoseconds since 1970 in UTC. A date alone means its midnight, and a time without a zone is
// taken as UTC. Each step eats its part from the front of `s`, so the order of the tests is the
// order of the format.
std::int64_t time_of(std::string_view text) {
  const auto bad = [&text]() {
    return std::invalid_argument("'" + std::string(text) +
                                 "' is not a date of ISO 8601 (2024-05-31, 2024-05-31T14:30, 2024-05-31T14:30:00+02:00)");
  };
  // Reads exactly n digits, and moves past them only when all n are there.
  const auto digits = [&](std::string_view& s, std::size_t n, int& out) {
    if (s.size() < n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    s.remove_prefix(n);
    return true;
  };
  std::string_view s = text;
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(s, 4, year) || !take(s, "-") || !digits(s, 2, month) || !take(s, "-") || !digits(s, 2, day)) throw bad();
  std::int64_t offset_seconds = 0;
  if (!s.empty()) {
    if (!take(s, "T") && !take(s, "t") && !take(s, " ")) throw bad();
    if (!digits(s, 2, hour) || !take(s, ":") || !digits(s, 2, minute)) throw bad();
    if (take(s, ":") && !digits(s, 2, second)) throw bad();
    if (take(s, ".") || take(s, ",")) {
      int ignored = 0;
      // Fractions of a second are accepted and dropped, so the result is a whole second.
      while (!s.empty() && digits(s, 1, ignored)) {
      }
    }
    if (take(s, "Z") || take(s, "z")) {
    } else if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
      const int sign = s[0] == '-' ? -1 : 1;
      s.remove_prefix(1);
      int oh = 0, om = 0;
      if (!digits(s, 2, oh)) throw bad();
      // The colon is optional and so are the minutes: "+02:00", "+0200" and "+02" mean the same.
      take(s, ":");
      if (!s.empty() && !digits(s, 2, om)) throw bad();
      offset_seconds = sign * (oh * 3600 + om * 60);
    }
    if (!s.empty()) throw bad();
  }
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) throw bad();
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  if (year < 1900 || year > 2200) throw bad();  // nanoseconds since 1970 fit in 64 bits
  const std::time_t t = timegm(&tm);
  // A local time ahead of UTC is an earlier instant, hence the subtraction. 1970-01-02T01:00+01:00
  // is 90000 seconds as written, less 3600, so 86400 seconds.
  return (static_cast<std::int64_t>(t) - offset_seconds) * 1'000'000'000;
}

// Builds an expression for SQLite's full-text MATCH in which every word kept must occur. Words abc
// and m8* give "abc" AND "m8"* if search_form leaves them as they are. When no word is kept the
// result is empty, and run_find then leaves the text condition out.
std::string match_expression(const std::vector<std::string>& words) {
  std::string expression;
  for (const std::string& word : words) {
    std::string w = word;
    const bool prefix = !w.empty() && w.back() == '*';
    // The star comes off before search_form and goes back after the closing quote, because inside
    // the quotes it would be part of the phrase and not mean a prefix.
    if (prefix) w.pop_back();
    w = search_form(w);
    // A word of signs alone (±) holds no token, and an empty phrase no match.
    const bool has_token = std::any_of(w.begin(), w.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
    });
    if (!has_token) continue;
    std::string quoted = "\"";
    // Doubling a quote keeps it inside the phrase, so signs in a word cannot act as operators of
    // the query language.
    for (char c : w) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    if (prefix) quoted += '*';
    if (!expression.empty()) expression += " AND ";
    expression += quoted;
  }
  return expression;
}

// Returns 0 when something was found and 1 when nothing was, as grep does. With duplicates it is a
// group that counts, not a row.
int run_find(const FindOptions& o) {
  std::ostringstream notes;
  const std::unique_ptr<Catalogue> catalogue = Catalogue::open(o.catalogue, Access::kRead, notes);
  Sqlite& db = catalogue->db();
  // WHERE 1 lets each condition start with AND. The numbered parameters stay the same whichever
  // conditions are present, but each clause and its bind below must hang on the same test. Layers
  // start at ?20, clear of the fixed ones, and each has its own subquery, so a drawing must have
  // all the layers named.
  std::string sql = std::string("SELECT ") + row_columns + " FROM drawings d WHERE 1";
  const std::string match = match_expression(o.words);
  if (!match.empty()) sql += " AND d.id IN (SELECT rowid FROM search WHERE search MATCH ?1)";
  if (o.hole) sql += " AND d.id IN (SELECT drawing FROM holes WHERE diameter BETWEEN ?2 AND ?3)";
  // As subqueries, so that the index of sizes is searched rather than
  // every drawing scanned in the order of paths.
  if (o.fits) sql += " AND d.id IN (SELECT id FROM drawings WHERE short_side_mm <= ?4 AND long_side_mm <= ?5)";
  if (o.larger_than) sql += " AND d.id IN (SELECT id FROM drawings WHERE short_side_mm > ?6 AND long_side_mm > ?7)";
  for (std::size_t i = 0; i < o.layers.size(); ++i)
    sql += " AND d.id IN (SELECT drawing FROM layers WHERE name = ?" + std::to_string(20 + i) + " COLLATE NOCASE)";
  if (o.broken) sql += " AND d.read = 0";
  if (o.changed_since_ns) sql += " AND d.mtime_ns >= ?8";
  // path_hex settles the order of drawings whose path text is the same.
  sql += " ORDER BY d.path, d.path_hex";
  // A drawing found is printed at once; only the duplicates need them all.
  std::vector<Row> rows;
  bool matched = false;
  const auto print = [&o](const Row& r) {
    if (o.output == Output::kJson) {
      mxd::JsonEmitter json(std::cout);  // one object a line
      json_row(json, r);
      json.finish();
    } else if (o.output == Output::kNul) {
      // The path goes out unescaped: a NUL cannot occur in a path, so it ends one even when the
      // name holds a line break.
      std::cout << path_bytes(r.path) << '\0';
    } else {
      std::cout << mxd::escaped_for_terminal(line_of(r)) << '\n';
    }
  };
  try {
    Statement s = db.prepare(sql);
    if (!match.empty()) s.bind(1, match);
    if (o.hole) s.bind(2, o.hole->value - o.hole->plus_minus).bind(3, o.hole->value + o.hole->plus_minus);
    // Shorter side goes with shorter and longer with longer, so a drawing may be turned to fit:
    // 290 x 400 fits 420x297, since 290 <= 297 and 400 <= 420. larger_than pairs them likewise and
    // needs both sides to exceed.
    if (o.fits) s.bind(4, std::min(o.fits->width, o.fits->height)).bind(5, std::max(o.fits->width, o.fits->height));
    if (o.larger_than)
      s.bind(6, std::min(o.larger_than->width, o.larger_than->height))
          .bind(7, std::max(o.larger_than->width, o.larger_than->height));
    if (o.changed_since_ns) s.bind(8, *o.changed_since_ns);
    for (std::size_t i = 0; i < o.layers.size(); ++i) s.bind(static_cast<int>(20 + i), o.layers[i]);
    while (s.step()) {
      if (o.duplicates) {
        rows.push_back(row_of(s));
      } else {
        print(row_of(s));
        matched = true;
      }
    }
  } catch (const SqliteError& e) {
    throw_catalogue_error(o.catalogue, e);
  }

  if (o.duplicates) {
    std::vector<Hashes> hashes;
    // One entry per row in the same order, because the group members are used as indices into
    // `rows`. Only drawings that met the other conditions are compared.
    for (const Row& r : rows) hashes.push_back({r.content_hash, r.geometry_hash});
    const std::vector<DuplicateGroup> groups = duplicate_groups(hashes);
    matched = !groups.empty();
    if (o.output == Output::kJson) {
      mxd::JsonEmitter json(std::cout);
      json.begin_array();
      for (const DuplicateGroup& g : groups) {
        json.begin_object(mxd::JsonLayout::kLines);
        json.key("kind");
        json.word(g.kind);
        json.key("hash");
        json.word(g.hash);
        json.key("drawings");
        json.begin_array();
        for (std::size_t i : g.members) json_row(json, rows[i]);
        json.end_array();
        json.end_object();
      }
      json.end_array();
      json.finish();
    } else {
      bool first = true;
      for (const DuplicateGroup& g : groups) {
        if (o.output == Output::kNul) {
          // Each path ends in a NUL, so one more between groups reads as an empty entry: a, b and
          // c, d come out as a NUL b NUL NUL c NUL d NUL.
          if (!first) std::cout << '\0';
          for (std::size_t i : g.members) std::cout << path_bytes(rows[i].path) << '\0';
        } else {
          if (!first) std::cout << '\n';
          std::cout << (std::string_view(g.kind) == "identical" ? "identical files" : "the same geometry in different files")
                    << " (" << g.members.size() << "):\n";
          for (std::size_t i : g.members) std::cout << mxd::escaped_for_terminal(line_of(rows[i])) << '\n';
        }
        first = false;
      }
    }
  }
  std::cout.flush();
  return matched ? 0 : 1;
}

}  // namespace mxdcat
