/*
 * Keeps, in one JSON file in the output folder, what each input was, which outputs it gave and how
 * its last run went. Manifest::read takes the bytes through the parser and entry_from into
 * entries_, all of them or none; put() and erase() change them in memory and set changed_, and
 * write() sends them back through put_entry and clears it. The put_ functions and their reading
 * counterparts must agree on keys and ranges. The recorded stamps then serve two ends: input_key()
 * skips hashing a file whose stamp is the same, and delete_outputs_of_gone_inputs() deletes only
 * files that still look as they were written.
 */
#include "manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "batch_plan.h"
#include "convert/model/content_hash.h"
#include "convert/text/encoding.h"
#include "convert/text/json_emitter.h"
#include "convert/text/json_reader.h"
#include "convert/text/terminal_text.h"
#include "diagnosis.h"
#include "drawing_tree.h"
#include "failures.h"
#include "figures_json.h"
#include "output_tree.h"

namespace mxd {
namespace {

constexpr char manifest_mark[] = "mxdimport";
// Beyond this a double no longer holds every whole number.
constexpr double largest_whole = 9007199254740992.0;  // 2^53

// ---- writing ----

// A text kept byte for byte: a string when it is UTF-8, else the hex of its
// bytes under KEY_bytes, as a name from an old archive may be.
void put_text(JsonEmitter& json, const std::string& key, std::string_view text) {
  // One of the two keys is written, never both. An input named by the single byte E9 is not UTF-8
  // and goes out as its two hex digits under "input_bytes"; text_of turns it back.
  if (is_utf8(text)) {
    json.key(key);
    json.string_utf8(text);
    return;
  }
  json.key(key + "_bytes");
  json.word(hex_text(text));
}

void put_stamp(JsonEmitter& json, const FileStamp& stamp) {
  json.key("size");
  json.integer(stamp.size_bytes);
  json.key("mtime");
  // Seconds and nanoseconds stay apart because a reader holds numbers as doubles: one count of
  // nanoseconds would pass 2^53 about 104 days after the epoch and lose its last digits.
  json.begin_array(JsonLayout::kOneLine);
  json.integer(stamp.mtime_s);
  json.integer(stamp.mtime_ns);
  json.end_array();
}

void put_sheet(JsonEmitter& json, const std::optional<Sheet>& sheet) {
  // The key is written even without a sheet, with null as its value, because sheet_from looks for
  // the key in every output of a version 2 manifest.
  json.key("sheet");
  if (!sheet) return json.null();
  json.begin_object(JsonLayout::kOneLine);
  put_text(json, "paper", sheet->paper);
  json.key("orientation");
  json.word(orientation_name(sheet->orientation));
  json.key("width_mm");
  json.real(sheet->width_mm);
  json.key("height_mm");
  json.real(sheet->height_mm);
  json.key("scale");
  json.real(sheet->scale);
  json.end_object();
}

void put_figures(JsonEmitter& json, const std::optional<DrawingFigures>& figures) {
  // Without figures all three keys are null. With them the extent alone may still be null, so
  // figures_from goes by "counts" to tell the two cases apart.
  json.key("counts");
  if (figures)
    put_counts(json, figures->counts);
  else
    json.null();
  json.key("layers");
  if (figures)
    put_layers(json, figures->layers);
  else
    json.null();
  json.key("extent");
  put_extent(json, figures ? figures->extent : std::nullopt);
}

// entry_from reads these keys back. A key added here is lacking in older manifests, so it needs a
// new version and a check of it there, or a has() as for a failed item's reason.
void put_entry(JsonEmitter& json, const ManifestEntry& e) {
  json.begin_object(JsonLayout::kOneLine);
  put_text(json, "input", e.input);
  put_stamp(json, e.key.stamp);
  json.key("hash");
  json.word(e.key.hash);
  json.key("outputs");
  json.begin_array(JsonLayout::kOneLine);
  for (const RecordedOutput& o : e.outputs) {
    json.begin_object(JsonLayout::kOneLine);
    put_text(json, "file", o.file);
    put_stamp(json, o.stamp);
    // The input hash, options, program and plug-in are recorded with each output, apart from the
    // entry's own hash and last run, so the two may differ.
    json.key("made_from");
    json.word(o.made_by.input_hash);
    put_text(json, "options", o.made_by.options);
    put_text(json, "program", o.made_by.program);
    json.key("plugin");
    json.word(o.made_by.plugin);
    put_sheet(json, o.sheet);
    json.end_object();
  }
  json.end_array();
  const RecordedRun& r = e.last_run;
  put_text(json, "status", r.status);
  json.key("read");
  json.boolean(r.read);
  json.key("broken");
  json.boolean(r.broken);
  json.key("items");
  json.integer(r.num_items);
  put_figures(json, r.figures);
  json.key("failed_items");
  json.begin_array(JsonLayout::kOneLine);
  for (const FailedItem& f : r.failed_items) {
    json.begin_object(JsonLayout::kOneLine);
    put_text(json, "name", f.name);
    put_text(json, "kind", f.kind);
    put_text(json, "reason", f.reason);
    json.end_object();
  }
  json.end_array();
  json.key("class");
  json.word(r.broken_class);
  put_text(json, "what", r.broken_what);
  put_text(json, "reason", r.reason);
  put_text(json, "program", r.program);
  json.key("plugin");
  json.word(r.plugin);
  json.end_object();
}

// ---- reading: every field checked, any fault a JsonError ----

[[noreturn]] void bad(const std::string& what) { throw JsonError(what); }

std::string text_of(const JsonValue& object, const std::string& key) {
  const std::string bytes_key = key + "_bytes";
  // The hex form wins if both keys are there.
  if (!object.has(bytes_key)) return object[key].string();
  std::optional<std::string> bytes = bytes_of_hex(object[bytes_key].string());
  if (!bytes) bad(bytes_key + " is not hexadecimal");
  return *bytes;
}

double whole_number(const JsonValue& value, double least, double most, const char* what) {
  const double n = value.number();
  // The range test is written as a negation so that a NaN, for which both comparisons are false,
  // is refused too. Both limits are allowed; 2.5 fails because its floor is 2. What passes can be
  // cast by the callers without overflow as long as their limits fit the type.
  if (!(n >= least && n <= most) || std::floor(n) != n) bad(std::string(what) + " is out of range");
  return n;
}

std::string hash_of(const JsonValue& object, const char* key) {
  const std::string& hash = object[key].string();
  // An empty hash is one a run could not take: it matches nothing.
  const std::optional<std::string> bytes = bytes_of_hex(hash);
  // Turning the bytes back into hex and comparing lets through only the spelling that hex_text
  // gives. Hashes are kept as text, so a second spelling of the same bytes would not compare
  // equal.
  if (!hash.empty() && (hash.size() != content_hash_digits || !bytes || hex_text(*bytes) != hash))
    bad(std::string(key) + " is not a hash");
  return hash;
}

// The class of a broken file as the inspector names it, or none: a name
// from the file goes into reports as it is, so only those are taken.
std::string class_of(const JsonValue& object) {
  const std::string& name = object["class"].string();
  if (!name.empty() && !mxdinfo::broken_kind_named(name)) bad("class is not one a broken file has");
  return name;
}

FileStamp stamp_from(const JsonValue& object) {
  FileStamp s;
  s.size_bytes = static_cast<std::uint64_t>(whole_number(object["size"], 0, largest_whole, "size"));
  const JsonValue& mtime = object["mtime"];
  if (mtime.size() != 2) bad("mtime is not [seconds, nanoseconds]");
  // Times before 1970 have negative seconds; the nanoseconds still count upward from 0.
  s.mtime_s = static_cast<std::int64_t>(whole_number(mtime[0], -largest_whole, largest_whole, "mtime"));
  s.mtime_ns = static_cast<std::int64_t>(whole_number(mtime[1], 0, 999999999, "mtime"));
  return s;
}

double real_number(const JsonValue& value, const char* what) {
  const double n = value.number();
  if (!std::isfinite(n)) bad(std::string(what) + " is not a number");
  return n;
}

std::optional<Sheet> sheet_from(const JsonValue& object) {
  const JsonValue& s = object["sheet"];
  if (s.is_null()) return std::nullopt;
  Sheet sheet;
  sheet.paper = text_of(s, "paper");
  const std::string& orientation = s["orientation"].string();
  // A known name sets the orientation. An unknown one leaves the default in place, whose name then
  // differs from the text, and the check after the loop refuses it.
  for (Orientation o : {Orientation::kBestFit, Orientation::kPortrait, Orientation::kLandscape})
    if (orientation == orientation_name(o)) sheet.orientation = o;
  if (orientation != orientation_name(sheet.orientation)) bad("orientation is not one a sheet has");
  sheet.width_mm = real_number(s["width_mm"], "width_mm");
  sheet.height_mm = real_number(s["height_mm"], "height_mm");
  sheet.scale = real_number(s["scale"], "scale");
  return sheet;
}

std::optional<DrawingFigures> figures_from(const JsonValue& e) {
  const JsonValue& counts = e["counts"];
  // Null counts mean that no figures were recorded, and the layers and extent are not looked at.
  if (counts.is_null()) return std::nullopt;
  DrawingFigures f;
  std::array<std::uint64_t, num_named_counts> named{};
  for (std::size_t i = 0; i < named.size(); ++i)
    named[i] = static_cast<std::uint64_t>(whole_number(counts[count_names[i]], 0, largest_whole, count_names[i]));
  f.counts = counts_of_named(named);
  for (const JsonValue& l : e["layers"].array()) {
    LayerCount layer;
    layer.key.present = !l["number"].is_null();
    if (layer.key.present) {
      // The limits are those of a 32-bit int. They are checked before the cast, as casting a
      // double outside the range of int is undefined.
      layer.key.number = static_cast<int>(whole_number(l["number"], -2147483648.0, 2147483647.0, "number"));
      // Layer names are held in code page 1252 and only written as UTF-8, so a name with a
      // character outside that page, such as a Greek omega, cannot be turned back and is refused.
      const std::optional<std::string> name = cp1252_from_utf8(l["name"].string());
      if (!name) bad("a layer's name is not one a drawing has");
      layer.key.name = SharedText(*name);
    }
    layer.num_items = static_cast<std::uint64_t>(whole_number(l["items"], 0, largest_whole, "items"));
    f.layers.push_back(std::move(layer));
  }
  const JsonValue& extent = e["extent"];
  if (!extent.is_null()) {
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = real_number(extent[extent_keys[i]], "extent");
    f.extent = PlaneExtent{v[0], v[1], v[2], v[3]};
  }
  return f;
}

// An entry of a manifest of `version`, which says what it has.
ManifestEntry entry_from(const JsonValue& e, int version) {
  // A fault in any field throws out of here, and read() then drops the entries it already had.
  ManifestEntry entry;
  entry.input = text_of(e, "input");
  entry.key.stamp = stamp_from(e);
  entry.key.hash = hash_of(e, "hash");
  for (const JsonValue& o : e["outputs"].array()) {
    RecordedOutput out;
    out.file = text_of(o, "file");
    out.stamp = stamp_from(o);
    out.made_by.input_hash = hash_of(o, "made_from");
    out.made_by.options = text_of(o, "options");
    out.made_by.program = text_of(o, "program");
    out.made_by.plugin = hash_of(o, "plugin");
    // Version 1 did not record the sheet; it stays empty rather than making the manifest a damaged
    // one.
    if (version >= 2) out.sheet = sheet_from(o);
    entry.outputs.push_back(std::move(out));
  }
  RecordedRun& r = entry.last_run;
  r.status = text_of(e, "status");
  r.read = e["read"].boolean();
  r.broken = e["broken"].boolean();
  r.num_items = static_cast<std::uint64_t>(whole_number(e["items"], 0, largest_whole, "items"));
  if (version >= 2) r.figures = figures_from(e);
  // A reason is only ever compared with the names of the reasons.
  for (const JsonValue& f : e["failed_items"].array())
    r.failed_items.push_back({text_of(f, "name"), text_of(f, "kind"), f.has("reason") ? text_of(f, "reason") : ""});
  r.broken_class = class_of(e);
  r.broken_what = text_of(e, "what");
  r.reason = text_of(e, "reason");
  r.program = text_of(e, "program");
  r.plugin = hash_of(e, "plugin");
  return entry;
}

// The whole file, read as far as it goes; none when there is none.
std::optional<std::string> manifest_bytes(const OpenFolder& output_dir, std::string& distrust) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps a FIFO of this name
  // from blocking the open until the type is checked below.
  const int fd = ::openat(output_dir.fd(), manifest_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // ENOENT leaves distrust empty: a folder without a manifest is simply new, and the caller can
    // tell it from one whose manifest cannot be used.
    if (errno == ELOOP)
      distrust = "is a symbolic link";
    else if (errno != ENOENT)
      distrust = std::string("cannot be read (") + std::strerror(errno) + ")";
    return std::nullopt;
  }
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    distrust = "is not a regular file";
  } else {
    char block[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      // The loop ends on this failure as on the end of the file, but with distrust set, so the
      // part already read is thrown away below.
      if (n < 0) distrust = std::string("cannot be read (") + std::strerror(errno) + ")";
      if (n <= 0) break;
      bytes.append(block, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!distrust.empty()) return std::nullopt;
  return bytes;
}

void remove_emptied_folders(const std::shared_ptr<const OpenFolder>& output_dir, const std::set<std::string>& folders) {
  // The deepest first, so that a folder whose only content was an emptied
  // folder goes as well.
  std::vector<std::string> order(folders.begin(), folders.end());
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  std::set<std::string> tried;
  for (std::string folder : order) {
    while (!folder.empty() && tried.insert(folder).second) {
      const std::string::size_type slash = folder.rfind('/');
      const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash);
      const std::shared_ptr<const OpenFolder> at = find_folder_beneath(output_dir, parent);
      // AT_REMOVEDIR removes a folder only when it is empty, so any other content stops the climb
      // here. Without a slash, npos + 1 wraps to 0 and the whole name is taken.
      if (!at || ::unlinkat(at->fd(), folder.substr(slash + 1).c_str(), AT_REMOVEDIR) != 0) break;
      folder = parent;
    }
  }
}

}  // namespace

FileStamp stamp_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Faulty content does not throw: it gives no entries and a reason in distrust_. An absent file
// gives no entries and no reason.
Manifest Manifest::read(const OpenFolder& output_dir) {
  Manifest m;
  const std::optional<std::string> bytes = manifest_bytes(output_dir, m.distrust_);
  if (!bytes) return m;
  try {
    const JsonValue document = JsonValue::parse(*bytes);
    // The type is asked before the keys, so that valid JSON of another kind is called foreign and
    // not damaged.
    if (document.type() != JsonValue::Type::kObject || !document.has("manifest") ||
        document["manifest"].type() != JsonValue::Type::kString || document["manifest"].string() != manifest_mark) {
      m.distrust_ = "is not an mxdimport manifest";
      return m;
    }
    // The version is settled before any entry is read, since a newer format may hold entries that
    // entry_from would misread or call damaged.
    const double version = whole_number(document["version"], 1, largest_whole, "version");
    if (version > manifest_version) {
      m.distrust_ = "is of a newer format (version " + std::to_string(static_cast<std::uint64_t>(version)) + ")";
      return m;
    }
    for (const JsonValue& e : document["entries"].array()) {
      ManifestEntry entry = entry_from(e, static_cast<int>(version));
      // Copied because the entry is moved in the next statement, while its name is still needed as
      // the key and in the message.
      const std::string input = entry.input;
      if (!m.entries_.emplace(input, std::move(entry)).second) bad("the input '" + input + "' has two entries");
    }
  } catch (const JsonError& e) {
    // The entries read before the fault go too; a part of the manifest would otherwise pass for
    // the whole.
    m.entries_.clear();
    m.distrust_ = std::string("is damaged (") + e.what() + ")";
  }
  return m;
}

const ManifestEntry* Manifest::find(const std::string& input) const {
  const auto at = entries_.find(input);
  return at == entries_.end() ? nullptr : &at->second;
}

void Manifest::put(ManifestEntry entry) {
  const std::string input = entry.input;
  entries_[input] = std::move(entry);
  changed_ = true;
}

// erase() stands first in the condition so that it runs even when changed_ is already true;
// erasing an unknown input leaves changed_ as it was.
void Manifest::erase(const std::string& input) { changed_ = entries_.erase(input) > 0 || changed_; }

void Manifest::write(const std::shared_ptr<const OpenFolder>& output_dir) {
  OutputFile file(OutputTarget::beneath(output_dir, manifest_name));
  {
    // The emitter ends with this block, before the commit. If anything throws up to the commit,
    // changed_ stays true and the changes still count as unwritten.
    JsonEmitter json(file.stream());
    json.begin_object();
    json.key("manifest");
    json.word(manifest_mark);
    json.key("version");
    json.integer(manifest_version);
    json.key("entries");
    json.begin_array();
    for (const auto& [input, entry] : entries_) put_entry(json, entry);
    json.end_array();
    json.end_object();
    json.finish();
  }
  file.commit();
  changed_ = false;
}

// The try covers the member initialiser, where the lock is taken, so a lock error leaves as an
// OutputError; the constructor cannot finish without the lock.
OutputDirLock::OutputDirLock(const OpenFolder& output_dir) try
    : lock_(output_dir.fd(), manifest_lock_name, output_dir.path_of(manifest_lock_name)) {
} catch (const RunLockError& e) {
  if (!e.held()) throw OutputError(e.what());
  throw OutputError(output_dir.path() + " is in use by another mxdimport" +
                    (e.holder().empty() ? std::string() : " (pid " + e.holder() + ")"));
}

bool is_beneath(const std::string& input, const std::string& folder) {
  // "in/" and "in//" are "in", as the inputs beneath them are named.
  const std::string trimmed = without_trailing_slashes(folder);
  // The slash keeps "in" from covering "inner/a.mxd" while it covers "in/a.mxd". The root already
  // ends in one; a second would match nothing. The size test below keeps a folder from being
  // beneath itself.
  const std::string prefix = trimmed == "/" ? trimmed : trimmed + "/";
  return input.size() > prefix.size() && input.compare(0, prefix.size(), prefix) == 0;
}

std::optional<InputKey> input_key(const std::string& path, const ManifestEntry* known) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The same size and time spare reading the file. A known key with an empty hash is not reused,
  // so a hash that could not be taken before is tried again.
  if (known && !known->key.hash.empty() && stamp_of(st) == known->key.stamp) return known->key;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<InputKey> key;
  // The stamp before the content: a change during the hash shows next time.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    try {
      key = InputKey{stamp_of(st), content_hash(fd)};
    } catch (const std::system_error&) {
      key.reset();
    }
  }
  ::close(fd);
  return key;
}

void delete_outputs_of_gone_inputs(Manifest& manifest, const std::vector<InputFolder>& folders,
                                   const std::set<std::string>& keep,
                                   const std::shared_ptr<const OpenFolder>& output_dir, bool dry_run,
                                   std::ostream& lines) {
  std::vector<std::size_t> num_kept(folders.size(), 0);  // of each folder that holds no drawing
  // Collected first and deleted afterwards, because erasing from the manifest would disturb the
  // walk over its entries.
  std::vector<std::string> gone;
  for (const auto& [input, entry] : manifest.entries()) {
    bool beneath = false, beneath_an_empty_one = false;
    for (const InputFolder& folder : folders)
      if (is_beneath(input, folder.path)) {
        beneath = true;
        beneath_an_empty_one = beneath_an_empty_one || !folder.holds_a_drawing;
      }
    struct stat st {};
    // Only ENOENT and ENOTDIR prove an input gone; after a refusal such as EACCES it may still be
    // there and its outputs stay. lstat() also finds a symbolic link whose target is missing,
    // which counts as present.
    if (!beneath || ::lstat(input.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) continue;
    // One folder without drawings above the input is enough to keep its outputs, even when another
    // folder given holds some.
    if (!beneath_an_empty_one) {
      gone.push_back(input);
      continue;
    }
    // An entry counts for every such folder above it: with "in" and "in/a" both without drawings,
    // the 2 outputs of "in/a/x.mxd" are named in both warnings.
    for (std::size_t i = 0; i < folders.size(); ++i)
      if (!folders[i].holds_a_drawing && is_beneath(input, folders[i].path)) num_kept[i] += entry.outputs.size();
  }
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (num_kept[i] != 0)
      print_failure("warning: '" + folders[i].path + "' holds no drawing now; its " + std::to_string(num_kept[i]) +
                    (num_kept[i] == 1 ? " output in " : " outputs in ") + output_dir->path() +
                    (num_kept[i] == 1 ? " is" : " are") + " kept (run without --delete, or remove them yourself)");
  std::set<std::string> emptied;
  for (const std::string& input : gone) {
    bool forgotten = true;  // none is left that may be the batch's
    // find() cannot give null here: the names came from the manifest, and each is erased only at
    // the end of its own turn.
    for (const RecordedOutput& out : manifest.find(input)->outputs) {
      // The names in keep must be in lower case already. Comparing this way also protects a file
      // whose name differs only in case, which some file systems take as the same file.
      if (keep.count(lower_case(out.file)) != 0) {
        forgotten = false;  // another input's now; this one may still name a file of its own
        continue;
      }
      const std::string::size_type slash = out.file.rfind('/');
      const std::string folder = slash == std::string::npos ? std::string() : out.file.substr(0, slash);
      // "a/b.svg" gives the folder "a" and the name "b.svg"; for "b.svg" alone slash + 1 wraps to
      // 0 and the folder is empty, meaning the output folder itself.
      const std::string name = out.file.substr(slash + 1);
      const std::shared_ptr<const OpenFolder> at = find_folder_beneath(output_dir, folder);
      const std::optional<struct stat> st = at ? entry_in(*at, name) : std::nullopt;
      if (!st) continue;  // gone already
      const std::string shown = output_dir->path_of(out.file);
      // A file with another size or time is no longer what the batch wrote. It stays, and
      // forgotten stays true, so the entry goes and later runs do not speak of it again.
      if (!S_ISREG(st->st_mode) || stamp_of(*st) != out.stamp) {
        print_failure("kept " + shown + ": it changed after it was written (its input " + input + " is gone)");
        continue;
      }
      // After a failed deletion the entry is kept and the next run tries again; outputs of it that
      // were deleted by then are passed over above as gone already.
      if (!dry_run && ::unlinkat(at->fd(), name.c_str(), 0) != 0) {
        print_failure("cannot delete " + shown + ": " + std::strerror(errno));
        forgotten = false;
        continue;
      }
      lines << escaped_for_terminal((dry_run ? "would delete " : "deleted ") + shown + " (its input " + input +
                                    " is gone)")
            << '\n';
      if (!folder.empty()) emptied.insert(folder);
    }
    if (!dry_run && forgotten) manifest.erase(input);
  }
  // A dry run also fills emptied, so the folders and the entries are each guarded by their own
  // test of dry_run.
  if (!dry_run) remove_emptied_folders(output_dir, emptied);
}

}  // namespace mxd
