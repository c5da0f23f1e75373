// The whole import of one file, as mxdimport does it but in one process: the
// plug-in's read, every translator driven into the model, then the JSON,
// summary, SVG, DXF and HTML writers into memory. Findings are crashes, leaks,
// exceptions, and outcomes that are not sound: a message the import cannot
// give, a failed read that does not say so exactly once, an item count that
// differs from the translators handed over, a success without geometry, or a
// writer that stops before the end of its document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "convert/import.h"
#include "fuzz_messages.h"
#include "plugin/wmx_velder.h"
#include "convert/dxf_writer.h"
#include "convert/html_writer.h"
#include "convert/json_writer.h"
#include "convert/summary_writer.h"
#include "convert/svg_writer.h"

namespace {

using wmxfuzz::read_failure;
using wmxfuzz::starts_with;

[[noreturn]] void finding(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz_import: %s%s%.*s\n", what, detail.empty() ? "" : ": ", static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_read_warning(const mxd::Message& m) { return m.channel == "output" && wmxfuzz::is_read_warning(m.text); }

bool is_translation_error(const mxd::Message& m) {
  return m.channel == "error" && wmxfuzz::is_translation_error(m.text);
}

void check_items(mxd::ItemRange items) {
  for (const mxd::Item& item : items) {
    if (item.status == 0 && item.kind == mxd::Item::Kind::kCurve && !item.curve) finding("curve item without a curve");
    if (item.status == 0 && item.kind == mxd::Item::Kind::kText && !item.text) finding("text item without a text");
    check_items(item.members);
  }
}

void check_messages(const mxd::Model& model) {
  int num_failures = 0;
  bool translating = false;  // the first translation error ends the read's warnings
  for (const mxd::Message& m : model.messages) {
    if (m.channel == "error" && m.text == read_failure) {
      ++num_failures;
    } else if (is_translation_error(m)) {
      if (!model.read) finding("a translator spoke after a failed read", m.text);
      translating = true;
    } else if (is_read_warning(m)) {
      if (translating || num_failures > 0) finding("a read warning out of place", m.text);
    } else {
      finding("unexpected message", m.channel + ": " + m.text);
    }
  }
  if (model.read ? num_failures != 0 : num_failures != 1) finding("the read's outcome and its message disagree");
  if (!model.read && !model.messages.empty() && model.messages.back().text != read_failure)
    finding("the read failure is not the last message");
}

// Each fuzzing process writes its input to a file of its own, in memory
// where the system has a RAM disk.
const std::string& input_path() {
  static const std::string path = [] {
    std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    return (dir / ("wmx-fuzz-import-" + std::to_string(::getpid()) + ".mxd")).string();
  }();
  return path;
}

void write_input(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(input_path().c_str(), "wb");
  if (f == nullptr) finding("cannot write the input file", input_path());
  if (size > 0 && std::fwrite(data, 1, size, f) != size) finding("cannot write the input file", input_path());
  if (std::fclose(f) != 0) finding("cannot write the input file", input_path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_input(data, size);
  trnabsAppInfo app_info{};
  mxd::Model model;
  {
    wmxVelder lib(&app_info);
    mxd::import_file(lib, input_path(), model, false);
    if (!model.read && !model.items.empty()) finding("items from a failed read");
    // The host processes each translator once, into one item, and lets it go.
    if (lib.num_objects() != 0) finding("translators left after the import");
  }
  std::remove(input_path().c_str());
  check_messages(model);
  check_items(model.items);

  std::ostringstream json, summary, svg, dxf, html, warnings;
  mxd::write_json(model, json);
  mxd::write_summary(model, summary);
  mxd::write_svg(model, svg, warnings);
  mxd::write_dxf(model, dxf, warnings);
  mxd::write_html(model, html, warnings);
  if (!json || !summary || !svg || !dxf || !html) finding("a writer failed its stream");
  if (!ends_with(json.str(), "}\n")) finding("JSON does not end its object");
  if (!ends_with(svg.str(), "</svg>\n")) finding("SVG does not end its document");
  if (!ends_with(dxf.str(), "EOF\n")) finding("DXF does not end with EOF");
  if (!ends_with(html.str(), "</html>\n")) finding("HTML does not end its document");
  // The file's texts must not reach the page as anything but data.
  const std::string page = html.str();
  for (char c : page)
    if (static_cast<unsigned char>(c) >= 0x80) finding("HTML holds a byte outside ASCII");
  std::size_t num_script_ends = 0;
  for (std::size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1))
    ++num_script_ends;
  if (num_script_ends != 2 || page.find("<!--") != std::string::npos) finding("HTML data ends or comments its script");
  return 0;
}
