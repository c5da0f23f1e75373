/*
 * Turns the catalogue into a folder of static pages: an index, script parts that hold the
 * drawings' entries, thumbnails and viewer pages. run_html first reads all rows into Entry values,
 * then goes through them again to write the files of those that changed since the last run, and
 * then writes the parts, the index and the record for the next run. The vector of entries is the
 * shared state: the second pass sets the viewer flag that parts and record report, and duplicate
 * groups refer to entries by position, so its order must not change once it is filled.
 */
#include "html.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "catalogue.h"
#include "convert/convert.h"
#include "convert/formats/html/html_writer.h"
#include "convert/model/opened_input.h"
#include "convert/model/plugin_loader.h"
#include "convert/text/numbers.h"
#include "convert/text/terminal_text.h"
#include "output_file.h"
#include "output_tree.h"

namespace mxdcat {

// The index page's fixed text before and after the JSON that run_html puts between them. The
// lengths are needed because the text is copied by count, not up to a NUL, and a const object at
// namespace scope is private to its file unless declared extern.
extern const char catalogue_page_head[];
extern const std::size_t catalogue_page_head_bytes;
extern const char catalogue_page_tail[];
extern const std::size_t catalogue_page_tail_bytes;

namespace {

// A part of the index is one script file; a page of 50,000 drawings loads
// 25 of them, side by side, and searches from the first on.
constexpr std::size_t drawings_per_part = 2000;
// What of a drawing's texts the page searches: enough for every title
// block and note, not a whole parts list of a large sheet.
constexpr std::size_t max_text_bytes = 8000;
// The last run's pages: "id content_hash read_at" a line.
constexpr char written_name[] = "written";

// One row of the drawings table with its layers, texts and holes gathered in. The id also names
// the files, as in 7.png and 7.html.
struct Entry {
  std::int64_t id = 0;
  StoredPath path;
  std::string title, broken, facts, content_hash, geometry_hash;
  std::string nothing_shown;  // why a drawing that reads has no picture
  std::int64_t read_at = 0;
  bool read = false;
  std::optional<double> short_side, long_side;
  std::string texts, layers;
  std::vector<double> holes;
  bool thumbnail = false;
  bool viewer = false;
};

void put_string(std::string& out, std::string_view utf8) { mxd::append_script_string_utf8(out, utf8); }

// One entry as a JavaScript object with short keys, so a key renamed here has to be renamed where
// the page reads it. "s" is the short side and then the long one, or null; "e" is left out when
// there is nothing to explain.
std::string entry_json(const Entry& e) {
  std::string out = "{\"i\":" + std::to_string(e.id) + ",\"p\":";
  put_string(out, e.path.text);
  out += ",\"t\":";
  put_string(out, e.title);
  out += ",\"x\":";
  put_string(out, e.texts);
  out += ",\"l\":";
  put_string(out, e.layers);
  out += ",\"h\":[";
  for (std::size_t i = 0; i < e.holes.size(); ++i) out += (i ? "," : "") + mxd::format_real(e.holes[i]);
  out += "],\"s\":";
  // Testing short_side alone is enough, since run_html sets both sides under one condition.
  out += e.short_side ? "[" + mxd::format_real(*e.short_side) + "," + mxd::format_real(*e.long_side) + "]" : "null";
  out += ",\"b\":";
  put_string(out, e.broken);
  out += ",\"f\":";
  put_string(out, e.facts);
  if (!e.nothing_shown.empty()) {
    out += ",\"e\":";
    put_string(out, e.nothing_shown);
  }
  out += e.thumbnail ? ",\"n\":1" : ",\"n\":0";
  out += e.viewer ? ",\"v\":1}" : ",\"v\":0}";
  return out;
}

// The viewer page with a way back to the catalogue: a link put in after
// the page's <body>, so that the viewer's writer needs to know nothing of
// the catalogue.
std::string with_way_back(std::string page, std::int64_t id) {
  // Viewer pages lie one folder below the index, hence the "..": id 7 links to ../index.html#d7.
  const std::string link =
      "<a href=\"../index.html#d" + std::to_string(id) +
      "\" id=\"back-to-catalogue\" style=\"position:fixed;right:8px;bottom:8px;z-index:10;background:#2b3a4a;"
      "color:#fff;padding:6px 10px;border-radius:4px;font:14px sans-serif;text-decoration:none\">&#8592; all drawings</a>";
  // The second search steps over the tag's attributes. A page without a body tag, or with one that
  // does not close, comes back unchanged.
  const std::string::size_type body = page.find("<body");
  const std::string::size_type end = body == std::string::npos ? body : page.find('>', body);
  if (end != std::string::npos) page.insert(end + 1, link);
  return page;
}

// The viewer page of the drawing at `path`, as the HTML format writes it;
// empty when it no longer reads.
std::string viewer_page(const std::string& path) {
  // The conversion runs in this process, with a plug-in object of its own for each call. A
  // standard exception, std::bad_alloc included, ends as an empty page, so that one drawing cannot
  // stop the whole run.
  try {
    mxd::Plugin plugin(mxd::default_plugin_path());
    mxd::OpenedInput input = mxd::OpenedInput::open(path, std::nullopt);
    mxd::DrawingOptions drawing;
    std::ostringstream warnings;
    mxd::Conversion conversion;
    conversion.formats = {mxd::Format::kHtml};
    conversion.drawing = &drawing;
    conversion.messages = nullptr;  // kept in the model, said nowhere
    conversion.warnings = &warnings;
    // Holds the plug-in by reference, which works because the plug-in is declared first and so
    // destroyed last.
    conversion.release_input = [&plugin] { plugin.end_input(); };
    std::ostringstream page;
    // Hands out the stream only for a drawing that was read, so a failed read puts nothing in the
    // page.
    const auto open = [&page](std::size_t, bool read) -> std::ostream* { return read ? &page : nullptr; };
    mxd::Model model;
    const mxd::ConversionResult c = mxd::convert(plugin.library_input(), input, conversion, open, model);
    if (!c.read || c.outputs.empty() || !c.outputs.front().written) return {};
    return page.str();
  } catch (const std::exception&) {
    return {};
  }
}

// The name is taken beneath a folder already held open, and commit comes last, after the bytes
// have gone to the stream.
void write_file(const std::shared_ptr<const mxd::OpenFolder>& folder, const std::string& name, std::string_view bytes) {
  mxd::OutputFile file(mxd::OutputTarget::beneath(folder, name));
  file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.commit();
}

// Shortens the first path to what all paths share, then cuts at the last slash so that half a
// folder name does not count: /a/b1/x and /a/b2/y share "/a/b", which gives "/a". No entries, or
// paths that meet only at the root, give an empty string.
std::string common_folder(const std::vector<Entry>& entries) {
  if (entries.empty()) return {};
  std::string prefix = entries.front().path.text;
  for (const Entry& e : entries) {
    std::size_t n = 0;
    while (n < prefix.size() && n < e.path.text.size() && prefix[n] == e.path.text[n]) ++n;
    prefix.resize(n);
  }
  const std::string::size_type slash = prefix.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : prefix.substr(0, slash);
}

}  // namespace

// Returns 1 when an OutputError kept a drawing's thumbnail or viewer page from being written, but
// still finishes the index. A drawing that no longer reads is no failure here; it only goes
// without a viewer page.
int run_html(const std::string& catalogue_path, const std::string& output_dir) {
  std::ostringstream notes;
  const std::unique_ptr<Catalogue> catalogue = Catalogue::open(catalogue_path, Access::kRead, notes);
  Sqlite& db = catalogue->db();
  std::shared_ptr<const mxd::OpenFolder> out;
  // main answers a CatalogueError with exit status 2, so an output folder that cannot be made ends
  // like an unreadable catalogue.
  try {
    out = mxd::make_output_dir(output_dir);
  } catch (const mxd::OutputError& e) {
    throw CatalogueError(e.what());
  }
  const auto thumbnails = mxd::make_folder_beneath(out, "thumbnails");
  const auto viewers = mxd::make_folder_beneath(out, "drawings");
  const auto parts = mxd::make_folder_beneath(out, "catalogue");

  // What the last run wrote, so that only what changed is written again.
  std::unordered_map<std::int64_t, std::string> written_before;
  {
    // On a first run there is no such file, the map stays empty and every drawing counts as
    // changed. Reading the id stops before the space, so the line "7 ab12 1700 v" gives id 7 and a
    // stamp that begins with that space.
    std::ifstream in(parts->path_of(written_name));
    std::int64_t id = 0;
    std::string stamp;
    while (in >> id && std::getline(in, stamp)) written_before[id] = stamp;
  }

  std::vector<Entry> entries;
  {
    // The numbers used with s below are positions in this list, from 0, so a column put in the
    // middle shifts all after it. The subqueries join a drawing's layers, texts and distinct
    // diameters into one string each, which keeps it to one row.
    Statement s = db.prepare(
        "SELECT d.id, d.path, d.path_hex, d.title, d.read, d.broken_what, d.short_side_mm, d.long_side_mm,"
        " d.items, d.holes, d.texts, d.dimensions, d.content_hash, d.geometry_hash, d.read_at,"
        " (SELECT group_concat(name, ' ') FROM layers WHERE drawing = d.id),"
        " (SELECT substr(group_concat(text, ' '), 1, ?1) FROM texts WHERE drawing = d.id),"
        " (SELECT group_concat(diameter, ' ') FROM (SELECT DISTINCT diameter FROM holes WHERE drawing = d.id)),"
        " EXISTS (SELECT 1 FROM thumbnails WHERE drawing = d.id), d.failed"
        " FROM drawings d ORDER BY d.path, d.path_hex");
    // SQLite's substr counts characters in text, not bytes, so the cut does not split a UTF-8
    // sequence.
    s.bind(1, static_cast<std::int64_t>(max_text_bytes));
    while (s.step()) {
      Entry e;
      e.id = s.integer(0);
      e.path = {s.text(1), s.text(2)};
      e.title = s.text(3);
      e.read = s.integer(4) != 0;
      if (!e.read) e.broken = s.text(5);
      // A drawing without an extent has NULL here and keeps both sides empty, which then decides
      // its facts, thumbnail and nothing_shown.
      if (!s.is_null(6)) {
        e.short_side = s.real(6);
        e.long_side = s.real(7);
      }
      // Long side first, in whole millimetres: 296.9 and 420.2 show as 420 by 297. Without an
      // extent only the counts remain.
      e.facts = (e.short_side ? mxd::format_real(std::round(*e.long_side)) + " x " + mxd::format_real(std::round(*e.short_side)) + " mm, " : std::string()) +
                std::to_string(s.integer(8)) + " items, " + std::to_string(s.integer(9)) + " holes, " +
                std::to_string(s.integer(10)) + " texts";
      e.content_hash = s.text(12);
      e.geometry_hash = s.text(13);
      e.read_at = s.integer(14);
      e.layers = s.text(15);
      e.texts = s.text(16);
      // The diameters come joined by spaces, on which the stream splits them again; NULL for no
      // holes arrives as an empty string and adds none.
      std::istringstream holes(s.text(17));
      for (double d; holes >> d;) e.holes.push_back(d);
      // A catalogue read by an earlier mxdcat may hold a blank picture of a
      // drawing that shows nothing.
      e.thumbnail = s.integer(18) != 0 && e.short_side;
      // Compares the items with those that failed: 12 items with 3 failed leave some that could be
      // drawn, so their layers are off; 12 of 12, or 0 of 0, leave nothing to draw.
      if (e.read && !e.short_side)
        e.nothing_shown = s.integer(8) > s.integer(19) ? "nothing on a shown layer" : "nothing to draw";
      entries.push_back(std::move(e));
    }
  }

  int status = 0;
  std::size_t pages_written = 0;
  std::string written_now;
  Statement png = db.prepare("SELECT png FROM thumbnails WHERE drawing = ?1");
  for (Entry& e : entries) {
    // Built like the rest of a record line after the id, leading space included but without the
    // closing flag, so only its own length is compared.
    const std::string stamp = " " + e.content_hash + " " + std::to_string(e.read_at);
    const std::string page_name = std::to_string(e.id) + ".html";
    const auto before = written_before.find(e.id);
    // Unchanged since the last run, and its files still there.
    const bool same = before != written_before.end() && before->second.compare(0, stamp.size(), stamp) == 0;
    // The last character of a record line is "v" when a viewer page was written and "-" when not.
    const bool had_viewer = same && !before->second.empty() && before->second.back() == 'v';
    // Folder and record must agree both ways: a recorded page that is missing, a page where none
    // is recorded, or a missing thumbnail makes the drawing be done again.
    const bool in_place = had_viewer == mxd::entry_in(*viewers, page_name).has_value() &&
                          (!e.thumbnail || mxd::entry_in(*thumbnails, std::to_string(e.id) + ".png").has_value());
    if (same && in_place) {
      e.viewer = had_viewer;
    } else {
      try {
        if (e.thumbnail) {
          png.bind(1, e.id);
          if (png.step()) write_file(thumbnails, std::to_string(e.id) + ".png", png.text(0));
          // Stepping on to the end resets the statement; SQLite refuses new values for one that
          // still stands on a row.
          while (png.step()) {
          }
        }
        if (e.read) {
          const std::string page = viewer_page(path_bytes(e.path));
          if (!page.empty()) {
            write_file(viewers, page_name, with_way_back(page, e.id));
            e.viewer = true;
            ++pages_written;
          }
        }
      } catch (const mxd::OutputError& err) {
        std::cerr << mxd::escaped_for_terminal(std::string("mxdcat: ") + err.what()) << '\n';
        status = 1;
      }
    }
    written_now += std::to_string(e.id) + stamp + (e.viewer ? " v" : " -") + "\n";
    // What stays in the map after the loop are the ids the catalogue no longer has.
    written_before.erase(e.id);
  }
  // The pages of drawings no longer in the catalogue.
  for (const auto& [id, stamp] : written_before) {
    ::unlinkat(viewers->fd(), (std::to_string(id) + ".html").c_str(), 0);
    ::unlinkat(thumbnails->fd(), (std::to_string(id) + ".png").c_str(), 0);
  }

  std::size_t num_parts = 0;
  // 4500 drawings make parts 0, 1 and 2 with 2000, 2000 and 500 entries; an empty catalogue makes
  // none.
  for (std::size_t at = 0; at < entries.size(); at += drawings_per_part, ++num_parts) {
    std::string part = "window.mxdcatPart(" + std::to_string(num_parts) + ", [\n";
    for (std::size_t i = at; i < std::min(entries.size(), at + drawings_per_part); ++i)
      part += entry_json(entries[i]) + (i + 1 < std::min(entries.size(), at + drawings_per_part) ? ",\n" : "\n");
    part += "]);\n";
    write_file(parts, "part-" + std::to_string(num_parts) + ".js", part);
  }

  std::vector<Hashes> hashes;
  // Filled in the order of the entries, so that a group's members, positions in this list, also
  // find the entry whose id the page needs.
  for (const Entry& e : entries) hashes.push_back({e.content_hash, e.geometry_hash});
  std::string head = "{\"parts\":" + std::to_string(num_parts) + ",\"per_part\":" + std::to_string(drawings_per_part) + ",\"drawings\":" + std::to_string(entries.size()) + ",\"root\":";
  put_string(head, common_folder(entries));
  head += ",\"duplicates\":[";
  bool first = true;
  for (const DuplicateGroup& g : duplicate_groups(hashes)) {
    head += std::string(first ? "" : ",") + "{\"kind\":\"" + g.kind + "\",\"ids\":[";
    for (std::size_t k = 0; k < g.members.size(); ++k) head += (k ? "," : "") + std::to_string(entries[g.members[k]].id);
    head += "]}";
    first = false;
  }
  head += "]}";
  std::string page(catalogue_page_head, catalogue_page_head_bytes);
  page += head;
  page.append(catalogue_page_tail, catalogue_page_tail_bytes);
  write_file(out, "index.html", page);
  // Written last: a run that breaks off earlier leaves the old record, and the drawings changed
  // since then still differ from it next time.
  write_file(parts, written_name, written_now);
  std::cout << mxd::escaped_for_terminal(out->path_of("index.html")) << ": " << entries.size() << " drawings, "
            << pages_written << " viewer pages written\n";
  return status;
}

}  // namespace mxdcat
