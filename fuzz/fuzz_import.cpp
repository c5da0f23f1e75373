// The whole import of one file, as mxdimport does it but in one process: the
// plug-in's read, every translator driven into the model, then the JSON,
// summary, SVG, DXF (R12 or 2000), HTML, PDF and PNG writers into memory,
// with drawing options that the input's hash picks. Findings are crashes, leaks,
// exceptions, and outcomes that are not sound: a message the import cannot
// give, a failed read that does not say so exactly once, an item count that
// differs from the translators handed over, a success without geometry, or a
// writer that stops before the end of its document (or a page refused once
// it has begun), a DXF 2000 handle at or above $HANDSEED.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "convert/model/import.h"
#include "fuzz_messages.h"
#include "plugin/wmx_velder.h"
#include "convert/convert.h"
#include "convert/formats/pdf/pdf_document.h"
#include "convert/drawing/drawing.h"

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
    if (item.status == 0 && item.kind == mxd::Item::Kind::kCurve && !item.curve())
      finding("curve item without a curve");
    if (item.status == 0 && item.kind == mxd::Item::Kind::kText && !item.text()) finding("text item without a text");
    check_items(item.members());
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

// The drawing options of one run, picked by a hash of the input, so that
// every combination that changes the drawing path comes round as the input
// changes: the layer choice, papers, scales, orientation, margin, mono and
// the sheet's marks; the DXF version; the picture's size and background.
// The size stays small: the drawing is fuzzed, not the rasteriser.
mxd::DrawingOptions drawing_options(const std::uint8_t* data, std::size_t size, const mxd::Model& model) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  const auto pick = [&h](unsigned n) {
    const unsigned v = static_cast<unsigned>(h % n);
    h /= n;
    return v;
  };
  mxd::DrawingOptions o;
  switch (pick(4)) {
    case 1:
      o.layers.all_layers = true;
      break;
    case 2:  // the first layer by number and by name, and one the drawing has not
      o.layers.only_listed = true;
      for (const mxd::Item& item : model.items) {
        if (!item.attributes.has(mxd::Attributes::kLayer)) continue;
        o.layers.listed.push_back({item.attributes.layer_number, ""});
        o.layers.listed.push_back({std::nullopt, std::string(item.attributes.layer_name)});
        break;
      }
      o.layers.listed.push_back({std::nullopt, "NO SUCH LAYER"});
      break;
    case 3:
      o.layers.only_listed = true;
      o.layers.listed.push_back({7, ""});
      break;
    default:
      break;
  }
  // One paper, or it and those after it in turn.
  static const mxd::Paper papers[] = {{"A4", {210, 297}}, {"20x30", {20, 30}}, {"A0", {841, 1189}}};
  if (const unsigned paper = pick(4); paper > 0) o.page.papers.assign(papers + paper - 1, std::end(papers));
  static const std::vector<double> scales[] = {{1.0}, {0.02}, {10.0, 1.0, 0.02}, {}};
  o.page.scales = scales[pick(o.page.papers.empty() ? 3 : 4)];
  if (!o.page.papers.empty()) o.page.orientation = static_cast<mxd::Orientation>(pick(3));
  o.page.margin_mm = pick(2) ? 10 : 0;
  o.page.title_block = pick(2) != 0;
  o.page.scale_label = pick(2) != 0;
  o.page.mono = pick(2) != 0;
  o.picture.size_pixels = 16 + static_cast<int>(pick(113));
  o.picture.transparent = pick(2) != 0;
  o.dxf_version = pick(2) ? mxd::DxfVersion::kR2000 : mxd::DxfVersion::kR12;
  // Runs of a few items each on several threads, or the whole in one run.
  o.writing.threads = 1 + pick(3);
  o.writing.items_per_chunk = pick(2) ? 3 : 4096;
  // The hash is mostly used up by now: the cam profile and the contour
  // report go by the size, so that each comes up in every third or second input.
  if (size % 3 != 0) o.dxf_profile = mxd::DxfProfile::kCam;
  o.cam.annotations = size % 3 == 2;
  o.contours.report = size % 2 == 1;
  return o;
}

// Every handle of a DXF 2000 file lies below its $HANDSEED.
void check_handles(const std::string& dxf) {
  std::istringstream in(dxf);
  std::string code, value, previous;
  unsigned long long seed = 0, highest = 0;
  while (std::getline(in, code) && std::getline(in, value)) {
    const bool handle = code == "  5" || code == "105";
    if (handle && previous == "$HANDSEED") seed = std::stoull(value, nullptr, 16);
    else if (handle) highest = std::max(highest, std::stoull(value, nullptr, 16));
    previous = value;
  }
  if (highest >= seed) finding("a DXF 2000 handle at or above $HANDSEED");
}

// A drawing that the layer choice empties, or a page that does not fit, is
// refused before anything is written. Gives the bytes written, none when
// refused.
template <class Write>
std::string write_page(Write write, std::string_view start, std::string_view end, const char* what) {
  std::ostringstream out;
  try {
    write(out);
  } catch (const mxd::PageError&) {
    if (!out.str().empty()) finding(what, "refused its page after writing");
    return {};
  }
  if (!out) finding(what, "failed its stream");
  const std::string bytes = out.str();
  if (!starts_with(bytes, start) || !ends_with(bytes, end)) finding(what, "does not begin or end its file");
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_input(data, size);
  trnabsAppInfo app_info{};
  mxd::Model model;
  {
    wmxVelder lib(&app_info);
    mxd::import_file(lib, input_path(), model, nullptr);
    if (!model.read && !model.items.empty()) finding("items from a failed read");
    // The host processes each translator once, into one item, and lets it go.
    if (lib.num_objects() != 0) finding("translators left after the import");
  }
  std::remove(input_path().c_str());
  check_messages(model);
  check_items(model.items);

  const mxd::DrawingOptions options = drawing_options(data, size, model);
  std::ostringstream json, summary, warnings;
  // Through the formats table, as the programs write them.
  const auto write = [&](mxd::Format format, std::ostream& out) {
    mxd::write_model(model, format, options, out, warnings);
  };
  const auto drawn = [&](mxd::Format format) { return [&, format](std::ostream& out) { write(format, out); }; };
  write(mxd::Format::kJson, json);
  write(mxd::Format::kSummary, summary);
  write_page(drawn(mxd::Format::kSvg), "<?xml", "</svg>\n", "SVG");
  const std::string dxf = write_page(drawn(mxd::Format::kDxf), "  0\nSECTION\n", "EOF\n", "DXF");
  const std::string page = write_page(drawn(mxd::Format::kHtml), "<!DOCTYPE html>", "</html>\n", "HTML");
  if (options.dxf_version == mxd::DxfVersion::kR2000 && !dxf.empty()) check_handles(dxf);
  const std::string pdf = write_page(drawn(mxd::Format::kPdf), "%PDF-", "%%EOF\n", "PDF");
  if (!pdf.empty()) {
    // The same bytes on one thread, and a page that a batch can gather.
    mxd::DrawingOptions one_thread = options;
    one_thread.writing.threads = 1;
    std::ostringstream again, more_warnings;
    mxd::write_model(model, mxd::Format::kPdf, one_thread, again, more_warnings);
    if (again.str() != pdf) finding("PDF", "is not the same on one thread");
    if (!mxd::pdf_page_of_document(pdf)) finding("PDF", "has no page to gather");
  }
  write_page(drawn(mxd::Format::kPng), "\x89PNG\r\n\x1a\n", std::string_view("IEND\xae\x42\x60\x82", 8), "PNG");
  if (!json || !summary) finding("a writer failed its stream");
  if (!ends_with(json.str(), "}\n")) finding("JSON does not end its object");
  // The file's texts must not reach the page as anything but data.
  for (char c : page)
    if (static_cast<unsigned char>(c) >= 0x80) finding("HTML holds a byte outside ASCII");
  std::size_t num_script_ends = 0;
  for (std::size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1))
    ++num_script_ends;
  // The drawing's data, the open ends' and the viewer's script.
  if (!page.empty() && (num_script_ends != 3 || page.find("<!--") != std::string::npos))
    finding("HTML data ends or comments its script");
  return 0;
}
