// A PDF file of one page or many, put together from pages whose objects
// are numbered within their page, so that a page can be made apart from
// the document that takes it: in this process (a one-drawing PDF), or in
// a batch worker that hands its page to the process that writes the file.
//
// A page's objects are numbered from 1; inside a page's dictionaries
// `{n}` refers to its object n and `{0}` to the document's page tree.
// The document numbers them after the objects of the pages before.
//
// The file: the catalog (object 1), the page tree (2) and the document's
// information (3, the title, the creation date in UTC and the program),
// then the pages' objects in order; a cross-reference table of 20-byte
// lines, and an /ID made from a hash of everything before the trailer, so
// that the same pages give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text/block_writer.h"

struct libdeflate_compressor;

namespace mxd {

// A hash of bytes in two 64-bit lanes, for the /ID and the fonts' subset
// tags: quick, and the same on every run, not a cryptographic one.
class ContentHash {
 public:
  void add(std::string_view bytes);
  // What `other` hashed, `bytes` long, as if it came next.
  void add(const ContentHash& other, std::uint64_t bytes);
  std::uint64_t first() const { return a_; }
  std::uint64_t second() const { return b_; }
  std::string hex() const;  // 32 digits

 private:
  std::uint64_t a_ = 0x243F6A8885A308D3ull;
  std::uint64_t b_ = 0x13198A2E03707344ull;
};

// FlateDecode (zlib) with libdeflate at one fixed level, so that the same
// content always gives the same bytes for one libdeflate version. One per
// thread.
class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // The compressed bytes, valid until the next call.
  std::string_view compress(std::string_view data);

 private:
  libdeflate_compressor* compressor_;
  std::string out_;
};

// The version of libdeflate, for --version: "libdeflate v1.14".
std::string deflate_library_version();

// A stream object encoded on a writer thread: its bytes and their hash.
struct EncodedObject {
  std::uint64_t bytes = 0;
  ContentHash hash;
};

// Where a page's objects go.
class PdfObjectSink {
 public:
  virtual ~PdfObjectSink() = default;
  // Object `local`: a dictionary, or a stream's dictionary entries (without
  // /Length, which is added) and its bytes as they are stored.
  virtual void object(std::uint32_t local, std::string_view dictionary) = 0;
  virtual void stream(std::uint32_t local, std::string_view entries, std::string_view data) = 0;
  // A stream object as stream() would put it, into `to`, on any thread.
  // The pieces that the caller then writes to out() in order are made known
  // with placed(), in the same order.
  virtual EncodedObject encode_stream(BlockWriter& to, std::uint32_t local, std::string_view entries,
                                      std::string_view data) const = 0;
  virtual BlockWriter& out() = 0;
  virtual void placed(std::uint32_t local, const EncodedObject& object) = 0;
};

struct PdfInfo {
  std::string title;  // UTF-8; none when empty
  std::optional<std::time_t> created;  // the epoch when not known
};

// The document, written to `out` as it goes. A stream that fails is left
// failed, for its owner to say why.
class PdfDocument final : public PdfObjectSink {
 public:
  // `user_units`: some page is in larger units (/UserUnit), which takes PDF 1.6.
  PdfDocument(std::ostream& out, bool user_units);
  ~PdfDocument() override;

  void begin_page();
  // The page's object, and how many objects the page has.
  void end_page(std::uint32_t page_object, std::uint32_t num_objects);
  void finish(const PdfInfo& info);

  void object(std::uint32_t local, std::string_view dictionary) override;
  void stream(std::uint32_t local, std::string_view entries, std::string_view data) override;
  EncodedObject encode_stream(BlockWriter& to, std::uint32_t local, std::string_view entries,
                              std::string_view data) const override;
  BlockWriter& out() override { return out_; }
  void placed(std::uint32_t local, const EncodedObject& object) override;

 private:
  std::uint32_t number_of(std::uint32_t local) const { return base_ + local; }
  void put(std::string_view bytes);
  void place(std::uint32_t number);
  // The dictionary with its references numbered.
  std::string resolved(std::string_view dictionary) const;

  BlockWriter out_;
  std::uint64_t offset_ = 0;
  ContentHash hash_;
  std::vector<std::uint64_t> offsets_;  // by object number; 0 for none yet
  std::vector<std::uint32_t> pages_;
  std::uint32_t base_ = 3;  // the page's objects are base_ + 1 ...
};

// A page apart from its document: its objects in a form that a
// PdfDocument takes back with add_pdf_page (a worker's page file).
class PdfPageFile final : public PdfObjectSink {
 public:
  // `created`: the drawing's date, for the document's.
  PdfPageFile(std::ostream& out, bool user_units, std::optional<std::time_t> created);
  void end_page(std::uint32_t page_object, std::uint32_t num_objects);

  void object(std::uint32_t local, std::string_view dictionary) override;
  void stream(std::uint32_t local, std::string_view entries, std::string_view data) override;
  EncodedObject encode_stream(BlockWriter& to, std::uint32_t local, std::string_view entries,
                              std::string_view data) const override;
  BlockWriter& out() override { return out_; }
  void placed(std::uint32_t, const EncodedObject&) override {}

 private:
  BlockWriter out_;
};

// What a page file says of itself; none when `bytes` are not one whole page file.
struct PdfPageHead {
  bool user_units = false;
  std::optional<std::time_t> created;
};
std::optional<PdfPageHead> pdf_page_head(std::string_view bytes);

// Adds the page in `bytes` to `document`; false, and nothing added, when
// they are not one whole page file.
bool add_pdf_page(PdfDocument& document, std::string_view bytes);

// The page of a one-page PDF that PdfDocument wrote (a file of this
// program), as a page file that add_pdf_page takes; none for any other
// file. A batch gathers the PDFs it wrote into one this way.
std::optional<std::string> pdf_page_of_document(std::string_view pdf);

// Four hex digits of `value`, as a PDF hex string and a CMap write a
// two-byte code.
void append_hex4(std::string& out, unsigned value);

// A PDF text string: literal when it is printable ASCII, else UTF-16BE
// with its byte-order mark, in hex.
std::string pdf_text_string(std::string_view utf8);

}  // namespace mxd
