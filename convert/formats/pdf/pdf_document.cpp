/*
 * Writes a PDF object by object, counting bytes and hashing as it goes, and closes it with a
 * cross-reference table and trailer built from that count and hash. Pages number their objects
 * locally: PdfDocument shifts them by base_, while PdfPageFile keeps the local numbers in
 * length-prefixed records. parse_page checks such a page file whole before add_pdf_page replays it
 * into a document, and pdf_page_of_document cuts a finished one-page PDF back into a page file. A
 * document expects begin_page, the page's objects, end_page, and finish after the last page. The
 * reader matches the writer's exact spacing, so the two have to change together.
 */
#include "convert/formats/pdf/pdf_document.h"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "convert/text/encoding.h"

namespace mxd {
namespace {

// Both multipliers are odd, so multiplying by them modulo 2^64 loses nothing; they differ so that
// two lanes fed the same words drift apart.
constexpr std::uint64_t lane_a = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t lane_b = 0xC2B2AE3D27D4EB4Full;

// `by` must lie in 1 .. 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotate(std::uint64_t x, int by) { return x << by | x >> (64 - by); }

// Folds the high bits into the low ones and spreads them up again. Each step can be undone, so two
// different inputs never give the same result.
std::uint64_t mixed(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// The trailing space belongs to the mark: parse_page reads the user-units digit directly after it.
constexpr std::string_view page_file_mark = "%mxd-pdf-page 1 ";

std::string object_head(std::uint32_t number) { return std::to_string(number) + " 0 obj\n"; }

// /Length goes last, with single spaces around it, because pdf_page_of_document finds it by that
// spacing. Object 4 with entries " /N 1" and 10 bytes of data begins "4 0 obj", then "<< /N 1
// /Length 10 >>" and "stream", each on its own line.
std::string stream_head(std::uint32_t number, std::string_view entries, std::size_t data_bytes) {
  std::string head = object_head(number);
  head += "<<";
  head += entries;
  head += " /Length " + std::to_string(data_bytes) + " >>\nstream\n";
  return head;
}

// The first newline stands after the data and is not counted in /Length.
constexpr std::string_view stream_end = "\nendstream\nendobj\n";

// A whole decimal number at `at`, moving past it and the one separator
// after it.
std::optional<std::uint64_t> number_at(std::string_view bytes, std::size_t& at, char separator) {
  // On failure `at` stays where it was. A sign, a leading space, an overflow or a number that runs
  // to the end of the bytes is refused: "12 x" with a space as separator gives 12 and moves `at`
  // by 3, but "12" alone gives none.
  std::uint64_t n = 0;
  const char* first = bytes.data() + at;
  const char* last = bytes.data() + bytes.size();
  const auto [end, error] = std::from_chars(first, last, n);
  if (error != std::errc() || end == first || end == last || *end != separator) return std::nullopt;
  at = static_cast<std::size_t>(end - bytes.data()) + 1;
  return n;
}

// The date as PDF writes it: D:YYYYMMDDHHmmSSZ.
std::string pdf_date(std::time_t time) {
  std::tm utc{};
  if (gmtime_r(&time, &utc) == nullptr) utc = std::tm{};
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

}  // namespace

// ---- compression ----

// Level 1 of 12: the content streams are mostly numbers, which level 6
// packs a tenth smaller at twice the cost (1,000,000 figures on one
// thread: 40.5 MB in 1.25 s of CPU against 36.1 MB in 2.6 s).
constexpr int deflate_level = 1;

// When the constructor throws, the destructor does not run, so there is nothing to free at that
// point.
Deflater::Deflater() : compressor_(libdeflate_alloc_compressor(deflate_level)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

Deflater::~Deflater() { libdeflate_free_compressor(compressor_); }

std::string_view Deflater::compress(std::string_view data) {
  // The bound covers the worst case, incompressible data included. The buffer grows but does not
  // shrink, so a thread that compresses many streams soon stops allocating.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, data.size());
  if (out_.size() < bound) out_.resize(bound);
  const std::size_t n = libdeflate_zlib_compress(compressor_, data.data(), data.size(), out_.data(), out_.size());
  // libdeflate returns 0 when the result does not fit the buffer.
  if (n == 0) throw std::runtime_error("cannot compress the PDF's content");
  return std::string_view(out_.data(), n);
}

// "v1.14": "deflate" before a bare version number is what lintian takes for
// a copy of zlib built in.
std::string deflate_library_version() { return "libdeflate v" LIBDEFLATE_VERSION_STRING; }

// ---- the hash ----

void ContentHash::add(std::string_view bytes) {
  // Each call ends with a tail step, even an empty one, so the split into calls counts: adding
  // "ab" and then "c" gives another hash than adding "abc". Code that should reach the same hash
  // must cut its bytes at the same places.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    // Copied rather than read through a cast pointer, as the bytes may not be aligned for a 64-bit
    // read.
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    a_ = rotate((a_ ^ word) * lane_a, 29);
    b_ = rotate((b_ ^ word) * lane_b, 31);
  }
  // At most 7 bytes are left, so the count takes the low 8 bits and the bytes the 56 above. With
  // 11 bytes, one word is hashed first, then a tail with 3 in its low byte and the last three
  // bytes at bits 8, 16 and 24.
  std::uint64_t tail = bytes.size() - i;  // the tail's length too, so that zeros count
  for (std::size_t k = 0; i + k < bytes.size(); ++k)
    tail |= std::uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * (k + 1));
  a_ = mixed((a_ ^ tail) * lane_a);
  b_ = mixed((b_ ^ tail) * lane_b);
}

// Takes in the other hash's state and length, not its bytes, so pieces hashed on different threads
// can be joined without reading them again. The order of the joins changes the result.
void ContentHash::add(const ContentHash& other, std::uint64_t bytes) {
  a_ = mixed((a_ ^ other.a_ ^ bytes) * lane_a);
  b_ = mixed((b_ ^ other.b_ ^ bytes) * lane_b);
}

std::string ContentHash::hex() const {
  // 32 digits and the terminating zero; the padding to 16 keeps a lane's leading zeros.
  char text[33];
  std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(a_),
                static_cast<unsigned long long>(b_));
  return text;
}

// ---- the document ----

PdfDocument::PdfDocument(std::ostream& out, bool user_units) : out_(out), offsets_(4, 0) {
  // The comment's bytes above 127 tell transfer programs that the file is binary.
  put(user_units ? "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

// Only flushes: the cross-reference table and trailer come from finish() alone.
PdfDocument::~PdfDocument() { out_.flush(); }

// Each object is hashed on its own and then taken into the file's hash, as
// the objects made on the writer threads are: the /ID is the same however
// the page was made.
void PdfDocument::put(std::string_view bytes) {
  // The output, offset_ and hash_ have to advance together. Bytes written directly to out() must
  // be reported through placed(), or the offsets of the objects after them come out too small.
  out_ << bytes;
  offset_ += bytes.size();
  ContentHash piece;
  piece.add(bytes);
  hash_.add(piece, bytes.size());
}

// Must run before the object's own bytes are counted, while offset_ still is its first byte. An
// offset of 0 can mean "none yet" because the file's header occupies that position.
void PdfDocument::place(std::uint32_t number) {
  if (number >= offsets_.size()) offsets_.resize(number + 1, 0);
  offsets_[number] = offset_;
}

// With base_ at 3, "/Parent {0} /Contents {2}" becomes "/Parent 2 0 R /Contents 5 0 R". A brace
// without a closing one, or with text such as {ab}, is copied as it stands.
std::string PdfDocument::resolved(std::string_view dictionary) const {
  std::string text;
  text.reserve(dictionary.size() + 16);
  for (std::size_t i = 0; i < dictionary.size(); ++i) {
    const std::size_t close = dictionary[i] == '{' ? dictionary.find('}', i) : std::string_view::npos;
    std::uint32_t local = 0;
    if (close == std::string_view::npos ||
        std::from_chars(dictionary.data() + i + 1, dictionary.data() + close, local).ptr != dictionary.data() + close) {
      text += dictionary[i];
      continue;
    }
    text += std::to_string(local == 0 ? 2 : number_of(local));
    text += " 0 R";
    i = close;
  }
  return text;
}

// The page's numbers start after the highest one reserved so far. At first offsets_ has 4 entries,
// so base_ is 3 and the first page's object 1 becomes object 4.
void PdfDocument::begin_page() { base_ = static_cast<std::uint32_t>(offsets_.size() - 1); }

void PdfDocument::end_page(std::uint32_t page_object, std::uint32_t num_objects) {
  pages_.push_back(number_of(page_object));
  // Reserves the page's whole range even if some numbers were not placed, so that the next page
  // cannot reuse them. Five objects after base_ 3 make 9 entries, and the next begin_page sets
  // base_ to 8.
  if (offsets_.size() < base_ + num_objects + 1u) offsets_.resize(base_ + num_objects + 1u, 0);
}

void PdfDocument::object(std::uint32_t local, std::string_view dictionary) {
  place(number_of(local));
  put(object_head(number_of(local)) + resolved(dictionary) + "\nendobj\n");
}

void PdfDocument::stream(std::uint32_t local, std::string_view entries, std::string_view data) {
  // The bytes go out first and are counted afterwards, so placed() still finds offset_ at the
  // stream's start. This is the same path as for streams encoded on threads, hence the same hash.
  placed(local, encode_stream(out_, local, entries, data));
}

// Touches no member but base_, which it reads, so threads may run it side by side as long as
// begin_page is not called meanwhile and each has its own `to`.
EncodedObject PdfDocument::encode_stream(BlockWriter& to, std::uint32_t local, std::string_view entries,
                                         std::string_view data) const {
  const std::string head = stream_head(number_of(local), resolved(entries), data.size());
  EncodedObject encoded;
  // offset_ will move by this sum, so it must match exactly what is written below.
  encoded.bytes = head.size() + data.size() + stream_end.size();
  encoded.hash.add(head);
  encoded.hash.add(data);
  encoded.hash.add(stream_end);
  to << head;
  to.write(data.data(), data.size());
  to << stream_end;
  return encoded;
}

// Writes nothing itself: it records the start, then the length and hash, of an object whose bytes
// the caller sends to out().
void PdfDocument::placed(std::uint32_t local, const EncodedObject& object) {
  place(number_of(local));
  offset_ += object.bytes;
  hash_.add(object.hash, object.bytes);
}

// Objects 1 to 3 come last because the page list is complete only now; their numbers were reserved
// by the constructor, so pages could already refer to object 2.
void PdfDocument::finish(const PdfInfo& info) {
  place(1);
  put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  place(2);
  std::string kids = "2 0 obj\n<< /Type /Pages /Kids [";
  // Pages appear in the order of the end_page calls, for instance "[4 0 R 9 0 R]" for a first page
  // of five objects, each page's own object being its first.
  for (std::size_t i = 0; i < pages_.size(); ++i) kids += (i ? " " : "") + std::to_string(pages_[i]) + " 0 R";
  kids += "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n";
  put(kids);
  place(3);
  std::string information = "3 0 obj\n<< /Creator (mxdimport) /Producer (mxdimport " WMX_VERSION ")";
  if (!info.title.empty()) information += " /Title " + pdf_text_string(info.title);
  // An unknown date becomes the epoch rather than the current time, which would change the bytes,
  // and so the /ID, from run to run.
  information += " /CreationDate (" + pdf_date(info.created.value_or(0)) + ") >>\nendobj\n";
  put(information);

  // Kept before the table is put, since startxref must name the table's first byte.
  const std::uint64_t xref_at = offset_;
  // Entry 0 is the head of the list of free objects, which PDF marks with generation 65535.
  std::string xref = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < offsets_.size(); ++n) {
    char line[48];
    // A number that was reserved but not placed is listed as free. Both forms are 20 bytes long,
    // the space before the newline included, so that a reader can reach entry n by multiplication.
    if (offsets_[n] == 0)
      std::snprintf(line, sizeof line, "0000000000 65535 f \n");
    else
      std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[n]));
    xref += line;
  }
  put(xref);
  // Taken before the trailer is put, because the trailer holds the /ID and cannot be part of its
  // own hash.
  const std::string id = hash_.hex();
  put("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R /Info 3 0 R /ID [<" + id + "> <" + id +
      ">] >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
  out_.flush();
}

// ---- a page apart ----

PdfPageFile::PdfPageFile(std::ostream& out, bool user_units, std::optional<std::time_t> created) : out_(out) {
  // The first line ends with the date in seconds or with "-". A negative date is still distinct,
  // since digits follow its sign.
  out_ << page_file_mark << (user_units ? "1 " : "0 ");
  if (created)
    out_ << static_cast<long long>(*created) << '\n';
  else
    out_ << "-\n";
}

void PdfPageFile::end_page(std::uint32_t page_object, std::uint32_t num_objects) {
  // This line closes the page file; parse_page requires it to be the very end, so a file cut short
  // is recognised.
  out_ << "p " << page_object << ' ' << num_objects << '\n';
  out_.flush();
}

void PdfPageFile::object(std::uint32_t local, std::string_view dictionary) {
  // The size comes before the text, so the dictionary may hold newlines or anything else without
  // escaping. Its {n} references stay unresolved until a document takes the page.
  out_ << "o " << local << ' ' << dictionary.size() << '\n' << dictionary;
}

void PdfPageFile::stream(std::uint32_t local, std::string_view entries, std::string_view data) {
  encode_stream(out_, local, entries, data);
}

EncodedObject PdfPageFile::encode_stream(BlockWriter& to, std::uint32_t local, std::string_view entries,
                                         std::string_view data) const {
  to << "s " << local << ' ' << entries.size() << ' ' << data.size() << '\n' << entries;
  to.write(data.data(), data.size());
  // Offsets and hashes mean nothing here, as the document works them out on replay; placed()
  // ignores this empty result.
  return {};
}

namespace {

// The views point into the page file's bytes, which must outlive the record.
struct PageRecord {
  bool is_stream = false;
  std::uint32_t local = 0;
  std::string_view dictionary;  // or the stream's entries
  std::string_view data;
};

struct ParsedPage {
  PdfPageHead head;
  std::vector<PageRecord> records;
  std::uint32_t page_object = 0;
  std::uint32_t num_objects = 0;
};

// Every reference within the page.
bool references_within(std::string_view dictionary, std::uint32_t num_objects) {
  // With 5 objects, {6} fails and {5} and {0} pass. Braces around other text are passed over, as
  // PdfDocument::resolved copies them.
  for (std::size_t open = dictionary.find('{'); open != std::string_view::npos; open = dictionary.find('{', open + 1)) {
    const std::size_t close = dictionary.find('}', open);
    std::uint32_t local = 0;
    if (close == std::string_view::npos) return true;  // no reference
    const char* end = dictionary.data() + close;
    if (std::from_chars(dictionary.data() + open + 1, end, local).ptr == end && local > num_objects) return false;
  }
  return true;
}

// Gives a page only when the bytes are complete and its objects are numbered 1 to num_objects,
// each exactly once, so that the caller can add it without having to undo anything.
std::optional<ParsedPage> parse_page(std::string_view bytes) {
  if (bytes.substr(0, page_file_mark.size()) != page_file_mark) return std::nullopt;
  ParsedPage page;
  std::size_t at = page_file_mark.size();
  if (at + 2 > bytes.size() || (bytes[at] != '0' && bytes[at] != '1') || bytes[at + 1] != ' ') return std::nullopt;
  page.head.user_units = bytes[at] == '1';
  at += 2;
  if (bytes.substr(at, 2) == "-\n") {
    at += 2;
  } else {
    long long created = 0;
    // Signed, so that dates before 1970 are read too.
    const auto [end, error] = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), created);
    if (error != std::errc() || end == bytes.data() + bytes.size() || *end != '\n') return std::nullopt;
    page.head.created = static_cast<std::time_t>(created);
    at = static_cast<std::size_t>(end - bytes.data()) + 1;
  }
  for (;;) {
    if (at + 2 > bytes.size() || bytes[at + 1] != ' ') return std::nullopt;
    const char kind = bytes[at];
    at += 2;
    if (kind == 'p') {
      const auto page_object = number_at(bytes, at, ' ');
      const auto num_objects = page_object ? number_at(bytes, at, '\n') : std::nullopt;
      // The cap of 0xFFFFFF keeps the casts to 32 bits exact and bounds the `seen` table below. A
      // missing page_object also leaves num_objects empty, so one test covers both.
      if (!num_objects || at != bytes.size() || *num_objects > 0xFFFFFF || *page_object == 0 ||
          *page_object > *num_objects)
        return std::nullopt;
      page.page_object = static_cast<std::uint32_t>(*page_object);
      page.num_objects = static_cast<std::uint32_t>(*num_objects);
      break;
    }
    if (kind != 'o' && kind != 's') return std::nullopt;
    PageRecord record;
    record.is_stream = kind == 's';
    const auto local = number_at(bytes, at, ' ');
    if (!local || *local == 0 || *local > 0xFFFFFF) return std::nullopt;
    record.local = static_cast<std::uint32_t>(*local);
    const auto dictionary_bytes = number_at(bytes, at, record.is_stream ? ' ' : '\n');
    // An object record has no data size, so it counts as 0 bytes of data; an unreadable dictionary
    // size leaves this empty too.
    const auto data_bytes = record.is_stream && dictionary_bytes ? number_at(bytes, at, '\n') : std::optional<std::uint64_t>(0);
    if (!dictionary_bytes || !data_bytes) return std::nullopt;
    // Compared with what remains rather than by adding to `at`, because a huge size could make the
    // sum wrap round.
    if (*dictionary_bytes > bytes.size() - at) return std::nullopt;
    record.dictionary = bytes.substr(at, *dictionary_bytes);
    at += *dictionary_bytes;
    if (*data_bytes > bytes.size() - at) return std::nullopt;
    record.data = bytes.substr(at, *data_bytes);
    at += *data_bytes;
    page.records.push_back(record);
  }
  std::vector<bool> seen(page.num_objects + 1, false);
  for (const PageRecord& r : page.records) {
    // These checks wait until here because num_objects stands in the last line. The range test
    // comes first, as it guards the index into `seen`.
    if (r.local > page.num_objects || seen[r.local] || !references_within(r.dictionary, page.num_objects))
      return std::nullopt;
    seen[r.local] = true;
  }
  // A gap is refused: records 1 and 3 of a page of 3 objects would leave object 2 without an
  // offset in the document.
  for (std::uint32_t n = 1; n <= page.num_objects; ++n)
    if (!seen[n]) return std::nullopt;
  return page;
}

}  // namespace

std::optional<PdfPageHead> pdf_page_head(std::string_view bytes) {
  // Parses the whole file for the sake of its first line, so bytes that give a head here are also
  // accepted by add_pdf_page. The PdfDocument constructor needs user_units before the first page
  // is added.
  const std::optional<ParsedPage> page = parse_page(bytes);
  if (!page) return std::nullopt;
  return page->head;
}

bool add_pdf_page(PdfDocument& document, std::string_view bytes) {
  const std::optional<ParsedPage> page = parse_page(bytes);
  if (!page) return false;
  // Reached only after the parse has succeeded, so a refused page leaves the document's numbering
  // untouched.
  document.begin_page();
  for (const PageRecord& r : page->records) {
    if (r.is_stream)
      document.stream(r.local, r.dictionary, r.data);
    else
      document.object(r.local, r.dictionary);
  }
  document.end_page(page->page_object, page->num_objects);
  return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The dictionary with the document's numbers made the page's again: the
// page tree's {0}, the page's own objects {n}; none for a reference to
// anything else.
std::optional<std::string> page_references(std::string_view dictionary, std::uint64_t last_object) {
  constexpr std::string_view reference_end = " 0 R";
  std::string text;
  for (std::size_t i = 0; i < dictionary.size();) {
    // A number is examined only at its first digit; everything else is copied.
    if (!is_digit(dictionary[i]) || (i > 0 && is_digit(dictionary[i - 1]))) {
      text += dictionary[i++];
      continue;
    }
    std::size_t end = i;
    while (end < dictionary.size() && is_digit(dictionary[end])) ++end;
    const std::size_t after = end + reference_end.size();
    // Only digits followed by " 0 R" and then a space, a bracket, an angle bracket or the end make
    // a reference. "[0 0 612 792]" passes unchanged, and " 0 RG" is not taken for one.
    if (dictionary.substr(end, reference_end.size()) != reference_end ||
        (after < dictionary.size() && dictionary[after] != ' ' && dictionary[after] != ']' && dictionary[after] != '>')) {
      text.append(dictionary.substr(i, end - i));
      i = end;
      continue;
    }
    std::uint64_t number = 0;
    std::from_chars(dictionary.data() + i, dictionary.data() + end, number);
    // The inverse of PdfDocument::resolved for base 3: 12 becomes {9} and 2 becomes {0}. The
    // catalog (1) and the information (3) cannot be named from a page file, and a number too large
    // to read stays 0, so these give none.
    if (number == 2)
      text += "{0}";
    else if (number > 3 && number <= last_object)
      text += "{" + std::to_string(number - 3) + "}";
    else
      return std::nullopt;
    i = after;
  }
  return text;
}

std::optional<std::time_t> creation_time(std::string_view information) {
  constexpr std::string_view key = "/CreationDate (D:";
  // A title cannot be mistaken for the key: pdf_text_string puts a backslash before its
  // parentheses or writes it in hex.
  const std::size_t at = information.find(key);
  if (at == std::string_view::npos || at + key.size() + 15 > information.size()) return std::nullopt;
  const std::string_view d = information.substr(at + key.size(), 15);
  if (d[14] != 'Z') return std::nullopt;
  int f[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  std::size_t from = 0;
  for (int k = 0; k < 6; ++k) {
    if (std::from_chars(d.data() + from, d.data() + from + widths[k], f[k]).ptr != d.data() + from + widths[k])
      return std::nullopt;
    from += static_cast<std::size_t>(widths[k]);
  }
  std::tm utc{};
  // std::tm counts years from 1900 and months from 0, so 2024 is stored as 124 and March as 2.
  utc.tm_year = f[0] - 1900;
  utc.tm_mon = f[1] - 1;
  utc.tm_mday = f[2];
  utc.tm_hour = f[3];
  utc.tm_min = f[4];
  utc.tm_sec = f[5];
  // Reads the fields as UTC, as pdf_date wrote them; mktime would shift them by the local time
  // zone.
  return timegm(&utc);
}

}  // namespace

std::optional<std::string> pdf_page_of_document(std::string_view pdf) {
  const bool user_units = pdf.substr(0, 9) == "%PDF-1.6\n";
  if (!user_units && pdf.substr(0, 9) != "%PDF-1.5\n") return std::nullopt;
  constexpr std::string_view startxref = "startxref\n";
  // Searched from the end, since a stream's data may happen to contain the same text.
  const std::size_t start = pdf.rfind(startxref);
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t at = start + startxref.size();
  const auto xref_at = number_at(pdf, at, '\n');
  if (!xref_at || *xref_at >= start || pdf.substr(*xref_at, 7) != "xref\n0 ") return std::nullopt;
  at = *xref_at + 7;
  const auto size = number_at(pdf, at, '\n');
  constexpr std::size_t entry_bytes = 20;
  // Entries 0 to 3 and at least one page object make 5. The upper limit ensures that the entries
  // fit between the table's start and startxref, and keeps the vector in proportion to the file.
  if (!size || *size < 5 || *size > (start - at) / entry_bytes) return std::nullopt;
  std::vector<std::uint64_t> offsets(*size, 0);
  for (std::size_t n = 1; n < *size; ++n) {
    const std::string_view entry = pdf.substr(at + n * entry_bytes, entry_bytes);
    std::uint64_t offset = 0;
    // Free entries are refused too, so each number from 1 up has an object in the file.
    if (entry.substr(10, 10) != " 00000 n \n" ||
        std::from_chars(entry.data(), entry.data() + 10, offset).ptr != entry.data() + 10 || offset >= *xref_at)
      return std::nullopt;
    offsets[n] = offset;
  }
  // Each object runs to the next one in the file (the document's own three come last).
  std::vector<std::uint64_t> sorted(offsets.begin() + 1, offsets.end());
  // The table's own offset serves as the end of the last object.
  sorted.push_back(*xref_at);
  std::sort(sorted.begin(), sorted.end());
  const auto object_text = [&](std::size_t n) -> std::optional<std::string_view> {
    // The next larger offset ends the object: with objects at 15, 80 and 300 and the table at 900,
    // the one at 80 runs through byte 299. The head compared below confirms that the entry leads
    // to the right object.
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), offsets[n]);
    if (next == sorted.end()) return std::nullopt;
    const std::string_view text = pdf.substr(offsets[n], *next - offsets[n]);
    const std::string head = object_head(static_cast<std::uint32_t>(n));
    if (text.substr(0, head.size()) != head) return std::nullopt;
    return text.substr(head.size());
  };
  const auto information = object_text(3);
  if (!information || information->find("/Producer (mxdimport ") == std::string_view::npos) return std::nullopt;
  const std::uint64_t last = *size - 1;

  std::ostringstream file;
  PdfPageFile page(file, user_units, creation_time(*information));
  std::uint32_t page_object = 0;
  constexpr std::string_view object_end = "\nendobj\n";
  // In the order of the file, so that the page is put back as it was.
  std::vector<std::size_t> order;
  for (std::size_t n = 4; n < *size; ++n) order.push_back(n);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  for (const std::size_t n : order) {
    const auto text = object_text(n);
    if (!text) return std::nullopt;
    // The only page of the document has base_ 3, so object 4 is its local object 1.
    const auto local = static_cast<std::uint32_t>(n - 3);
    if (text->size() >= stream_end.size() && text->substr(text->size() - stream_end.size()) == stream_end) {
      constexpr std::string_view length_key = " /Length ";
      // The first match ends the dictionary, as the data comes after it; searching back from there
      // finds the /Length that stream_head added last.
      const std::size_t stream_at = text->find(" >>\nstream\n");
      const std::size_t length_at = text->rfind(length_key, stream_at);
      if (stream_at == std::string_view::npos || length_at == std::string_view::npos || text->substr(0, 2) != "<<")
        return std::nullopt;
      std::size_t length_from = length_at + length_key.size();
      const auto length = number_at(*text, length_from, ' ');
      const std::size_t data_at = stream_at + 11;
      // number_at has moved past the space that begins " >>", so it must stand one beyond
      // stream_at. The length must also account for the object down to its last byte; 11 is the
      // size of the " >>" and "stream" lines searched for above.
      if (!length || length_from != stream_at + 1 || data_at + *length + stream_end.size() != text->size())
        return std::nullopt;
      const auto entries = page_references(text->substr(2, length_at - 2), last);
      if (!entries) return std::nullopt;
      page.stream(local, *entries, text->substr(data_at, *length));
    } else {
      if (text->size() < object_end.size() || text->substr(text->size() - object_end.size()) != object_end)
        return std::nullopt;
      const auto dictionary = page_references(text->substr(0, text->size() - object_end.size()), last);
      if (!dictionary) return std::nullopt;
      // The space after /Page keeps /Pages from matching. A second page object gives none, as a
      // page file holds a single page.
      if (dictionary->rfind("<< /Type /Page ", 0) == 0) {
        if (page_object != 0) return std::nullopt;
        page_object = local;
      }
      page.object(local, *dictionary);
    }
  }
  if (page_object == 0) return std::nullopt;
  // Numbers 4 to size - 1 are the page's, so a size of 9 means 5 objects. The call also flushes
  // the writer into `file`, so it must precede str().
  page.end_page(page_object, static_cast<std::uint32_t>(*size - 4));
  return file.str();
}

void append_hex4(std::string& out, unsigned value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Only the low 16 bits are written: 0x41 gives 0041.
  const char text[4] = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15],
                        digits[value & 15]};
  out.append(text, 4);
}

std::string pdf_text_string(std::string_view utf8) {
  bool plain = true;
  // An empty text counts as plain and gives "()". Bytes above 127 fail the test whether char is
  // signed or not.
  for (const char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string text = "(";
    for (const char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') text += '\\';
      text += c;
    }
    return text + ")";
  }
  std::string text = "<FEFF";
  const auto unit = [&](unsigned u) { append_hex4(text, u); };
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_utf8(utf8, i);
    // Beyond 16 bits, a code point takes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
    // upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
  }
  return text + ">";
}

}  // namespace mxd
