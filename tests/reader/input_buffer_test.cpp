// The bounded reader's refill: a file is read one chunk at a time, and a
// field that the chunk does not hold whole takes the rest from the next one.
// Fields across the refill, the last byte of a chunk and chunks of a single
// byte all read as they do from memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dimensions/wmx_dimension_group.h"
#include "dimensions/wmx_dimension_string.h"
#include "figures/wmx_curve_object.h"
#include "host/ann.h"
#include "host/plm.h"
#include "mxdbuild/mxd_drawing.h"
#include "processed_item.h"
#include "reader/wmx_byte_order.h"
#include "reader/wmx_field_stream.h"
#include "reader/wmx_input_buffer.h"
#include "reader_checks.h"

namespace {

// The cases that put a field across the boundary count from this size, so they still meet the
// refill if the default changes.
constexpr std::size_t chunk = wmxInputBuffer::default_chunk_bytes;

// Puts the bytes in an anonymous file and returns its descriptor, ready to be read from the first
// byte.
int file_of(const std::string& bytes) {
  int fd = ::memfd_create("input-buffer-test", MFD_CLOEXEC);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one.
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Writing leaves the offset at the end, where a reader would find nothing.
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  return fd;
}

// The bytes at p must be at least n, so a take that returned null must not be passed on with a
// length.
std::string as_text(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(Refill, ReplacesTheUsedChunkWithTheNextBytesOfTheFile) {
  // Ten bytes in chunks of 4 come as "abcd", "efgh" and the short "ij".
  wmxInputBuffer buffer(file_of("abcdefghij"), 4);
  EXPECT_EQ(buffer.take(1), nullptr) << "nothing is read before the first refill";
  ASSERT_TRUE(buffer.refill());
  EXPECT_EQ(as_text(buffer.take(4), 4), "abcd");
  EXPECT_EQ(buffer.take(1), nullptr);
  // The offset counts the bytes taken so far.
  EXPECT_EQ(buffer.offset(), 4u);
  ASSERT_TRUE(buffer.refill());
  EXPECT_EQ(as_text(buffer.take(3), 3), "efg");
  // Only "h" is left in the chunk. The refused take uses nothing up, as the take(1) below still
  // finds it.
  EXPECT_EQ(buffer.take(2), nullptr) << "a field the chunk does not hold whole";
  ASSERT_TRUE(buffer.refill()) << "a chunk that is not used up stays";
  EXPECT_EQ(as_text(buffer.take(1), 1), "h");
  ASSERT_TRUE(buffer.refill());
  // The last chunk is already loaded, yet the offset is 8: bytes fetched but not taken do not
  // count.
  EXPECT_EQ(buffer.offset(), 8u);
  EXPECT_EQ(as_text(buffer.take(2), 2), "ij");
  EXPECT_FALSE(buffer.refill()) << "the end of the file";
  // A refill that fails leaves the offset where it was.
  EXPECT_EQ(buffer.offset(), 10u);
}

TEST(Refill, BytesInMemoryHaveNoRefill) {
  const char bytes[] = "xyz";
  // The length 3 leaves out the literal's closing zero.
  wmxInputBuffer buffer(bytes, 3);
  EXPECT_EQ(as_text(buffer.take(3), 3), "xyz");
  EXPECT_FALSE(buffer.refill());
  EXPECT_EQ(buffer.offset(), 3u);
}

// A little over one default chunk of bytes that differ from their neighbours.
std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  // The values run from 1 to 251, so no byte is zero and a text field ends only where a test puts
  // a zero. The first bytes are 2, 9 and 16, and the pattern repeats after 251 bytes, so a read
  // that is off by a few bytes gives other values.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + 1) % 251 + 1);
  return bytes;
}

// What is left bounds the tables a count announces: known for bytes in
// memory and a regular file, as the reads go, unknown (0) for a pipe.
TEST(BytesLeft, CountsDownAsTheInputIsReadAndIsUnknownForAPipe) {
  const char bytes[] = "abcdefghij";
  wmxInputBuffer memory(bytes, 10);
  EXPECT_EQ(memory.bytes_left(), 10u);
  ASSERT_NE(memory.take(3), nullptr);
  EXPECT_EQ(memory.bytes_left(), 7u);

  wmxInputBuffer file(file_of("abcdefghij"), 4);
  EXPECT_EQ(file.bytes_left(), 10u) << "the size is known before the first refill";
  ASSERT_TRUE(file.refill());
  ASSERT_NE(file.take(4), nullptr);
  ASSERT_TRUE(file.refill());
  ASSERT_NE(file.take(2), nullptr);
  // Six bytes are taken, so 4 are left, although two chunks, 8 bytes, have been fetched from the
  // file.
  EXPECT_EQ(file.bytes_left(), 4u);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Three bytes fit in the pipe's own buffer, so the write does not wait for a reader. The writing
  // end is closed next, so that the reader can meet the end of the input.
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  ::close(fds[1]);
  wmxInputBuffer pipe(fds[0], 4);
  // Here 0 means unknown, not empty: the three bytes are still there to be taken.
  EXPECT_EQ(pipe.bytes_left(), 0u);
  ASSERT_TRUE(pipe.refill());
  EXPECT_EQ(as_text(pipe.take(3), 3), "abc");
  EXPECT_EQ(pipe.bytes_left(), 0u);
}

TEST(Refill, FieldsAcrossTheChunkBoundaryReadAsFromMemory) {
  // The 64 extra bytes leave room for the longest field, 12 bytes from 5 before the boundary, to
  // end inside the second chunk.
  std::string bytes = pattern(chunk + 64);
  bytes[chunk + 2] = '\0';  // ends the text field that starts before the boundary
  // The expected numbers are decoded straight from this array, where no chunk boundary exists.
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  const wmxByteOrder order;
  struct Case {
    const char* name;
    std::size_t at;  // where the field starts
    std::function<std::string(wmxFile&, std::istream&)> read;
    std::string expected;
  };
  // A double holds every 16-bit and 32-bit integer exactly, so one conversion serves all the
  // number cases.
  const auto number = [](double v) { return std::to_string(v); };
  // The two chars are read inside braces, which fixes their order from left to right. The text
  // field is 12 bytes wide but ends at the zero: it starts 5 before the boundary and the zero is 2
  // after it, so 7 characters are expected.
  const Case cases[] = {
      {"LastByteOfAChunkThenTheFirstOfTheNext", chunk - 1,
       [](wmxFile& f, std::istream& s) { return std::string{f.read_char(s), f.read_char(s)}; },
       bytes.substr(chunk - 1, 2)},
      {"WordAcrossTheRefill", chunk - 1, [&](wmxFile& f, std::istream& s) { return number(f.read_word(s)); },
       number(order.int16(raw + chunk - 1))},
      {"IntAcrossTheRefill", chunk - 2, [&](wmxFile& f, std::istream& s) { return number(f.read_int(s)); },
       number(order.int32(raw + chunk - 2))},
      {"DoubleAcrossTheRefill", chunk - 3, [&](wmxFile& f, std::istream& s) { return number(f.read_double(s)); },
       number(order.real64(raw + chunk - 3))},
      {"DoubleEndingAtTheRefillThenAnInt", chunk - 8,
       [&](wmxFile& f, std::istream& s) {
         // Kept as a statement of its own: in a single sum the compiler could read the int before
         // the double.
         std::string text = number(f.read_double(s));
         return text + number(f.read_int(s));
       },
       number(order.real64(raw + chunk - 8)) + number(order.int32(raw + chunk))},
      {"TextFieldAcrossTheRefill", chunk - 5,
       [](wmxFile& f, std::istream& s) { return std::string(f.read_string(s, 12).view()); },
       bytes.substr(chunk - 5, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wmxFile file;
    wmxFieldStream stream(file_of(bytes));
    // Skipping to the start leaves only the field's first bytes in the chunk: 3 of the 8 for the
    // double that starts at chunk - 3.
    file.skip(stream, static_cast<int>(c.at));
    EXPECT_EQ(c.read(file, stream), c.expected);
    // Crossing a refill must not leave the stream marked as failed.
    EXPECT_FALSE(stream.fail());
  }
}

TEST(Refill, AWholeDrawingReadsTheSameInChunksOfAnySize) {
  // The drawing has figures, a dimension group, holes and all the tables, so refills fall in every
  // section of the file.
  MxdDrawing drawing;
  drawing.layer(3, "WALLS", 1);
  for (int i = 0; i < 40; ++i) {
    drawing.line({.layer = 3}, {double(i), 0, 0}, {double(i), 1, 0});
    drawing.text({}, {.position = {double(i), 2}, .string_index = 0, .char_width = 1});
  }
  drawing.dim_info().dim_line({.continue_flag = 1}, {0, 0, 0}, {1, 0, 0}).dim_text({}, {.char_width = 1});
  drawing.hole_group({}, 2.0, {{1, 1, 0}, {2, 2, 0}}).text_string("label").font("iso").group("G", 2);
  const std::string bytes = drawing.build().bytes();

  wmxtest::RecordingOutput error("error");
  wmxFile whole(wmx_velder_record_makers());
  // Starts as neither 0 nor 1, so the check below shows that the read set it.
  int ok = -1;
  // The read from memory has no refills and is the measure for the others.
  wmxFieldStream memory(bytes.data(), bytes.size());
  whole.read(memory, ok);
  ASSERT_EQ(ok, 1);

  // With chunks of 1 byte every longer field crosses a refill; with the default size refills are
  // rarest.
  for (std::size_t chunk_bytes : {std::size_t{1}, std::size_t{3}, std::size_t{64}, chunk}) {
    SCOPED_TRACE(chunk_bytes);
    wmxFile file(wmx_velder_record_makers());
    file.set_error(&error);
    wmxFieldStream stream(file_of(bytes), chunk_bytes);
    file.read(stream, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(file.num_objects(), whole.num_objects());
    EXPECT_EQ(file.positions().size(), 2u);
    EXPECT_EQ(file.strings(), whole.strings());
    EXPECT_EQ(file.fonts(), whole.fonts());
    // The read must use the file up to its last byte, with nothing left over.
    EXPECT_EQ(stream.buffer().offset(), bytes.size());
    // Cut anywhere, it fails as a whole with the one message.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - 7, std::size_t{24576 + 100}}) {
      SCOPED_TRACE(cut);
      wmxtest::RecordingOutput cut_error("error");
      // The cut read has its own file and its own channel, so its message does not reach the
      // channel that must stay empty to the end.
      wmxFile cut_file(wmx_velder_record_makers());
      cut_file.set_error(&cut_error);
      wmxFieldStream cut_stream(file_of(bytes.substr(0, cut)), chunk_bytes);
      cut_file.read(cut_stream, ok);
      EXPECT_EQ(ok, 0);
      EXPECT_THAT(cut_error.messages(), ::testing::ElementsAre(wmxtest::unsupported_data));
    }
  }
  EXPECT_THAT(error.messages(), ::testing::IsEmpty());
}

// What a read made of every object: each record header's fields and the item
// its translator gives, members inside their compound.
std::string header_text(const wmxAttributes& h) {
  std::ostringstream out;
  out << "type " << h.type() << " layer " << h.layer() << " colour " << h.colour() << " style " << h.style()
      << " end " << h.end_point_type() << " status " << h.status() << " command " << h.command() << " parent "
      << h.parent() << " continue " << h.continue_flag() << " line type " << h.line_type() << " record "
      << h.record_num();
  return out.str();
}

void describe(const trnabsItem& item, std::ostringstream& out) {
  // Seventeen digits tell any two different doubles apart, so a value wrong in its last bit shows
  // in the text.
  out.precision(17);
  out << wmxtest::name_of(item) << " status " << item.status.failed();
  // Layer, colour and font are printed only if the item has them, so a missing attribute changes
  // the text too.
  if (const trnabsLayer* layer = item.attributes.layer()) out << " layer " << layer->number() << " " << layer->name().c_str();
  if (const trnabsColour* colour = item.attributes.colour()) out << " colour " << colour->number();
  if (const trnabsCurveFont* font = item.attributes.curve_font()) out << " font " << font->name().c_str();
  if (const plmCurve3* curve = item.curve.get()) {
    out << " curve " << curve->type();
    // The type says which class the curve is, and the static_cast relies on it. A type not listed
    // here is printed by its number alone.
    if (curve->type() == plmCurve3::plmLINE) {
      auto* line = static_cast<const plmLine3*>(curve);
      out << " " << line->start().x() << " " << line->start().y() << " " << line->end().x() << " " << line->end().y();
    } else if (curve->type() == plmCurve3::plmCIRCLE) {
      auto* circle = static_cast<const plmCircle3*>(curve);
      out << " " << circle->workplane().origin().x() << " " << circle->workplane().origin().y() << " "
          << circle->radius();
    } else if (curve->type() == plmCurve3::plmARC) {
      auto* arc = static_cast<const plmArc3*>(curve);
      out << " " << arc->workplane().origin().x() << " " << arc->workplane().origin().y() << " " << arc->radius()
          << " " << arc->start_angle() << " " << arc->end_angle();
    } else if (curve->type() == plmCurve3::plmPOLYLINE) {
      for (const giPoint3& p : static_cast<const plmPolyline3*>(curve)->points()) out << " " << p.x() << " " << p.y();
    }
  }
  // The cast also gives null if there is no annotation. The y of the frame's x axis stands for the
  // angle of the text.
  if (auto* text = dynamic_cast<const annTextItem*>(item.annotation.get()))
    out << " text " << text->text().c_str() << " " << text->height() << " " << text->width() << " "
        << text->frame().origin().x() << " " << text->frame().x_axis().y();
  // Members are described by the same function inside brackets, so a compound's nesting and order
  // are part of the text compared.
  for (const trnabsItem& member : item.members) {
    out << " [";
    describe(member, out);
    out << "]";
  }
}

// Every record header of an object: its own, or its group's and its members'.
void describe_headers(const wmxObject& object, std::ostringstream& out) {
  // The casts are tried one after another, and one that does not fit gives null and adds nothing.
  // For a group the function calls itself on each member.
  if (auto* figure = dynamic_cast<const wmxCurveObject*>(&object)) out << header_text(figure->header()) << "; ";
  if (auto* text = dynamic_cast<const wmxDimensionString*>(&object)) out << header_text(text->header()) << "; ";
  if (auto* group = dynamic_cast<const wmxDimensionGroup*>(&object))
    for (const auto& member : group->members()) describe_headers(*member, out);
}

// Gives one string for each object, in file order, from its headers and its translated item, so
// two reads can be compared as lists.
std::vector<std::string> what_was_read(wmxFile& file) {
  std::vector<std::string> read;
  trnabsContext context;
  for (int i = 0; i < file.num_objects(); ++i) {
    std::ostringstream out;
    describe_headers(*file.objects()[static_cast<std::size_t>(i)], out);
    trnabsTranslatorcoPrf translator = file.make_translator(context, i);
    describe(wmxtest::process(*translator), out);
    read.push_back(out.str());
  }
  return read;
}

// A record part that the buffer holds whole is decoded from its bytes at
// once; one across a refill goes field by field. Both give every field of
// every kind of record alike.
TEST(Refill, EveryFieldOfEveryKindOfRecordReadsAlikeWholeOrAcrossRefills) {
  MxdDrawing drawing;
  drawing.layer(3, "WALLS", 1).layer(100, "HIDDEN", 0);
  // Negative and two-byte values are mixed so that a lost sign or byte shows.
  const MxdRecordHeader header{.layer = 3, .colour = 5, .style = 3, .end_point_type = -7, .status = 9,
                               .command = -1234, .parent = 4321, .continue_flag = 0, .line_type = -2};
  // The set flag is what keeps the records after the dim_info in its group.
  MxdRecordHeader member = header;
  member.continue_flag = 1;
  MxdRecordHeader other = header;
  other.layer = 100;
  other.style = 5;
  other.colour = -3;
  // Larger than a signed 32-bit integer can hold, so reading it as signed would show.
  other.record_num = 4000000000u;
  drawing.line(header, {1.25, -2.5, 0}, {3.0e10, 4.0e-10, 0})
      .circle(other, {5.5, 6.5, 0}, 7.75, 0.5, 2.5)
      .circle(header, {-5.5, 6.5, 0}, 1.5)
      .hole_group(other, 2.5, {{1, 2, 0}, {3, 4, 0}})
      .text(header, {.position = {8.5, 9.5}, .string_index = 1, .font_index = 0, .char_width = 1.5f,
                     .height = 2.25f, .angle = 0.75f})
      .dim_info(header)
      .dim_line(member, {0, 0, 0}, {10, 0, 0})
      .dim_arc(member, {1, 1, 0}, 2, 0.25, 1.25)
      .dim_arrow(member, {10, 0}, {9, 0.5}, {9, -0.5})
      .dim_text(member, {.position = {5, 1}, .string_index = 0, .font_index = 1, .char_width = 0.5f, .height = 1.0f})
      .figure({.type = 22, .layer = 3, .colour = 1, .command = 77, .parent = -77}, "hatch body")
      .dim_arrow(other, {1, 2}, {3, 4}, {5, 6})
      .text_string("first")
      .text_string("a second text, longer than a utString holds in place")
      .font("iso")
      .font("din")
      .group("G", 1);
  const std::string bytes = drawing.build().bytes();

  wmxFile whole(wmx_velder_record_makers());
  int ok = -1;
  wmxFieldStream memory(bytes.data(), bytes.size());
  whole.read(memory, ok);
  ASSERT_EQ(ok, 1);
  const std::vector<std::string> expected = what_was_read(whole);
  // The line, two circles, text, dimension group, type 22 record and lone arrow make 7 objects,
  // and the 2 holes bring them to 9.
  ASSERT_EQ(expected.size(), 9u);  // the group holds four members; the two holes come last

  // The sizes split the records at different places: 1 cuts every longer field, while the larger
  // ones hold some parts whole and cut others, so both ways of decoding are used in one read.
  for (std::size_t chunk_bytes : {std::size_t{1}, std::size_t{5}, std::size_t{24}, std::size_t{61}}) {
    SCOPED_TRACE(chunk_bytes);
    wmxFile file(wmx_velder_record_makers());
    wmxFieldStream stream(file_of(bytes), chunk_bytes);
    file.read(stream, ok);
    // If the read failed, comparing its objects would only bury the real cause.
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(what_was_read(file), expected);
  }
}

}  // namespace
