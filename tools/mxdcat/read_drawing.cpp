// The worker of an update: one drawing read through the plug-in, what the
// catalogue keeps of it taken from the model, and its thumbnail drawn.
#include <sys/stat.h>

#include <iostream>
#include <new>
#include <sstream>
#include <system_error>

#include "convert/convert.h"
#include "convert/model/content_hash.h"
#include "convert/model/opened_input.h"
#include "convert/model/plugin_loader.h"
#include "convert/text/encoding.h"
#include "diagnosis.h"
#include "drawing_tree.h"
#include "drawing_record.h"
#include "frames.h"
#include "inspection.h"
#include "support/leave_now.h"
#include "update.h"
#include "worker_pool.h"

namespace mxdcat {
namespace {

constexpr int exit_failed = 1;

DrawingRecord record_of(const std::string& path) {
  DrawingRecord r;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category());
  r.size_bytes = static_cast<std::uint64_t>(st.st_size);
  r.mtime_ns = mxd::mtime_ns_of(st);
  r.content_hash = mxd::content_hash_of_file(path);

  mxd::Plugin plugin(mxd::default_plugin_path());
  // The worker's address space is limited as a whole (--max-memory).
  mxd::OpenedInput input = mxd::OpenedInput::open(path, std::nullopt, false);
  if (input.open_error() != 0) throw std::system_error(input.open_error(), std::generic_category());
  r.title = mxd::utf8_from_cp1252(mxdinfo::header_text(input.first_bytes()));
  mxd::DrawingOptions drawing;
  drawing.picture.size_pixels = thumbnail_pixels;
  drawing.writing.threads = 1;
  std::ostringstream warnings;
  mxd::Conversion conversion;
  conversion.formats = {mxd::Format::kPng};
  conversion.drawing = &drawing;
  conversion.messages = nullptr;  // kept in the model, said nowhere
  conversion.warnings = &warnings;
  conversion.release_input = [&plugin] { plugin.end_input(); };
  std::ostringstream png;
  const auto open = [&png](std::size_t, bool read) -> std::ostream* { return read ? &png : nullptr; };
  mxd::Model model;
  const mxd::ConversionResult c = mxd::convert(plugin.library_input(), input, conversion, open, model);
  r.read = c.read;
  if (!c.read) {
    const auto why = c.refused ? mxdinfo::diagnose_failed_read(input, std::nullopt) : std::nullopt;
    if (why) {
      r.broken_class = mxdinfo::broken_kind_name(why->kind);
      r.broken_what = why->what;
      r.reader_message = why->reader_message;
    } else {
      r.broken_what = c.read_failure;
    }
    return r;
  }
  add_model(model, r);
  // Nothing shown (every item on a switched-off layer, or none drawable)
  // draws a blank picture, which is no thumbnail.
  if (r.has_extent && !c.outputs.empty() && c.outputs.front().written) r.thumbnail_png = png.str();
  return r;
}

}  // namespace

[[noreturn]] void read_drawing(const std::string& path, int result_fd) {
  int code = 0;
  try {
    mxd::write_all(result_fd, encode(record_of(path)));
  } catch (const std::bad_alloc&) {
    code = mxd::worker_out_of_memory;
  } catch (const std::system_error& e) {
    std::cerr << mxd::utf8_from_file_name(path) << ": " << e.code().message() << '\n';
    code = exit_failed;
  } catch (const std::exception& e) {
    std::cerr << mxd::utf8_from_file_name(path) << ": " << e.what() << '\n';
    code = exit_failed;
  }
  std::cerr.flush();
  // The model and the plug-in's objects need not be freed one by one.
  support::leave_now(code);
}

}  // namespace mxdcat
