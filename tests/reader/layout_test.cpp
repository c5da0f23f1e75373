// The sections of a WinMAX file as the reader consumes them: the mark, the
// counts, the layers and the trailing tables.
#include <string>
#include <type_traits>

#include "mxdbuild/mxd_drawing.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_exception.h"
#include "reader/wmx_input_buffer.h"
#include "reader_checks.h"

namespace {

using wmxtest::expect_read;
using wmxtest::expect_read_error;
using wmxtest::read_file;

// The explicit length keeps the NULs inside a field: built from the bare literal, a std::string
// would stop at the first one, and "\0mxd$\0" would come out empty instead of six bytes long.
std::string bytes_of(const char* s, std::size_t n) { return std::string(s, n); }

// Each mark is read twice: once through read_file for the outcome the host sees, then through
// wmxFileHeader::read alone for the reason, which the driver's message does not carry. A field
// with no NUL fails as a string before its text is compared, so it raises a different text from
// the wrong marks.
TEST(FileMark, OnlyTheLowerCaseMarkWithItsNulPasses) {
  struct Case {
    const char* name;
    std::string mark;  // the first six bytes
    const char* raised;  // null: the mark passes
  };
  const Case cases[] = {
      {"MarkAndNul", bytes_of("$mxd$\0", 6), nullptr},
      {"UpperCase", bytes_of("$MXD$\0", 6), "Invalid file format - mark is wrong"},
      {"NoNulInTheField", "$mxd$x", "read_string expecting null terminator"},
      {"FirstByteNul", bytes_of("\0mxd$\0", 6), "Invalid file format - mark is wrong"},
      {"ShortMark", bytes_of("$mxd\0\0", 6), "Invalid file format - mark is wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdBytes bytes = MxdDrawing().header_raw(0, c.mark).build();

    auto result = read_file(bytes);
    if (c.raised == nullptr) {
      expect_read(*result);
      continue;
    }
    expect_read_error(*result);

    // The host sees one text for all of them; the reason is the error's own.
    wmxFileHeader header;
    wmxInputBuffer in(bytes.bytes().data(), bytes.size());
    // ADD_FAILURE records the failure without leaving the test, so the two checks after the
    // handler run whether or not an error was raised.
    try {
      header.read(in);
      ADD_FAILURE() << "no read error";
    } catch (const wmxReadError& error) {
      EXPECT_STREQ(error.message(), c.raised);
    }
    // This holds for the field without a NUL as well: all six bytes are consumed before the error
    // is raised.
    EXPECT_EQ(in.offset(), 6u) << "nothing after the mark is read";
    // A failed read must leave the header marked invalid; after a successful one the flag is 0.
    EXPECT_EQ(header.invalid(), 1);
  }
}

TEST(FileLayout, AMarkAndZerosToTheEndOfTheLayersIsAnEmptyDrawing) {
  MxdBytes bytes;
  // The mark's field takes 6 bytes and the zeros the other 24570, so the file ends exactly where
  // the first figure would start. Zero counts mean nothing is read past that point.
  bytes.text(6, "$mxd$").zeros(24576 - 6);

  auto result = read_file(bytes);
  expect_read(*result);
  wmxFile& file = *result->file;
  EXPECT_EQ(file.num_objects(), 0);
  const wmxFileHeader& header = file.file_header();
  EXPECT_EQ(header.invalid(), 0);
  EXPECT_EQ(header.num_figures(), 0u);
  EXPECT_EQ(header.num_holes(), 0u);
  EXPECT_EQ(header.num_strings(), 0);
  EXPECT_EQ(header.num_fonts(), 0);
  EXPECT_EQ(header.num_groups(), 0);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(file.layer_name(i).invalid());
    EXPECT_EQ(file.layer_state(i), 0);
  }
}

TEST(FileLayout, TheHeaderTextFieldMustHoldANul) {
  // The field starts at offset 10 and is 260 bytes long. With 260 characters no byte is left for
  // the NUL; with 259 the last byte is still the builder's and ends the text.
  expect_read_error(*read_file(MxdDrawing().header_raw(10, std::string(260, 'x')).build()));
  expect_read(*read_file(MxdDrawing().header_raw(10, std::string(259, 'x')).build()));
}

TEST(FileLayout, WordCountsAreSignedSoAllOnesIsAnEmptyTable) {
  // Each table left out of the file: read as 65535 or 32768 entries, the
  // tables after it would be taken for it and the read would fail.
  struct Case {
    const char* name;
    std::size_t offset;
    MxdDrawing drawing;
    int (wmxFileHeader::*count)() const;
  };
  const Case cases[] = {
      {"Strings", mxd::num_strings_offset, MxdDrawing().font("F").group("G"), &wmxFileHeader::num_strings},
      {"Fonts", mxd::num_fonts_offset, MxdDrawing().text_string("S").group("G"), &wmxFileHeader::num_fonts},
      {"Groups", mxd::num_groups_offset, MxdDrawing().text_string("S").font("F"), &wmxFileHeader::num_groups},
  };
  for (const Case& c : cases) {
    for (int stored : {0xFFFF, 0x8000}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(stored));
      // The count is overwritten after the build, so the word changes while no table bytes are
      // added. Asking the builder for an entry would put the table in the file.
      MxdBytes bytes = c.drawing.build();
      bytes.set_word(c.offset, stored);

      auto result = read_file(bytes);
      expect_read(*result);
      const wmxFile& file = *result->file;
      // The stored word comes back sign-extended: 0xFFFF gives 65535 - 65536 = -1, and 0x8000
      // gives 32768 - 65536 = -32768. The header keeps the negative value; it is the table reading
      // that treats it as no entries.
      EXPECT_EQ((file.file_header().*c.count)(), stored - 0x10000);
      // Only the table whose count was overwritten may be empty. The other must still hold its one
      // entry, which shows that the negative count consumed no bytes.
      EXPECT_EQ(file.strings().size(), c.offset == mxd::num_strings_offset ? 0u : 1u);
      EXPECT_EQ(file.fonts().size(), c.offset == mxd::num_fonts_offset ? 0u : 1u);
    }
  }
}

TEST(FileLayout, DwordCountsAreUnsignedAndNoPromiseOfBytes) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint32_t stored;
    unsigned int (wmxFileHeader::*count)() const;
  };
  const Case cases[] = {
      {"FiguresTopBit", mxd::num_figures_offset, 0x80000000u, &wmxFileHeader::num_figures},
      {"FiguresAllOnes", mxd::num_figures_offset, 0xFFFFFFFFu, &wmxFileHeader::num_figures},
      {"HolesTopBit", mxd::num_holes_offset, 0x80000000u, &wmxFileHeader::num_holes},
      {"HolesAllOnes", mxd::num_holes_offset, 0xFFFFFFFFu, &wmxFileHeader::num_holes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A line and a hole position are all the file holds.
    MxdBytes bytes = MxdDrawing().line({}, {1, 2, 0}, {3, 4, 0}).hole_position({5, 6, 0}).build();
    bytes.set_dword(c.offset, c.stored);

    auto result = read_file(bytes);
    // Taken as signed, 0x80000000 would be negative and pass for an empty table, as the word
    // counts do. The error shows that the reader went on for more records until the file ran out.
    expect_read_error(*result);
    // The file object and its header outlive the failed read, and the count is kept as stored, not
    // cut down to what the file holds.
    EXPECT_EQ((result->file->file_header().*c.count)(), c.stored);
  }
}

TEST(FileLayout, EachSectionStartsWhereTheCountsBeforeItEnd) {
  // Three figures, two hole positions, then the text strings.
  MxdBytes bytes = MxdDrawing()
                       .line({}, {0, 0, 0}, {1, 0, 0})
                       .line({}, {0, 0, 0}, {2, 0, 0})
                       .line({}, {0, 0, 0}, {3, 0, 0})
                       .hole_position({10, 11, 0})
                       .hole_position({20, 21, 0})
                       .text_string("after the holes")
                       .font("after the strings")
                       .build();
  // This checks the builder before the reader: three figures of 64 bytes put the first hole
  // position at 24576 + 192 = 24768, and its x, 10, must be the eight bytes there.
  ASSERT_EQ(bytes.bytes().substr(24576 + 3 * 64, 8), MxdBytes().real64(10).bytes());

  auto result = read_file(bytes);
  expect_read(*result);
  const wmxFile& file = *result->file;
  ASSERT_EQ(file.positions().size(), 2u);
  EXPECT_EQ(file.positions()[0].x(), 10);
  EXPECT_EQ(file.positions()[0].y(), 11);
  EXPECT_EQ(file.positions()[1].x(), 20);
  EXPECT_EQ(file.positions()[1].y(), 21);
  EXPECT_THAT(file.strings(), ::testing::ElementsAre(utString("after the holes")));
  EXPECT_THAT(file.fonts(), ::testing::ElementsAre(utString("after the strings")));
}

TEST(Layers, EachRecordIsTheLayerOfItsPosition) {
  auto result = read_file(MxdDrawing()
                              .layer(0, "FIRST", 1)
                              .layer(7, "", 5)
                              .layer(128, "FIFTEEN_CHARS_X", 0)
                              .layer(255, "LAST", -1)
                              .build());
  expect_read(*result);
  wmxFile& file = *result->file;
  EXPECT_EQ(file.layer_name(0), utString("FIRST"));
  EXPECT_EQ(file.layer_state(0), 1);
  EXPECT_TRUE(file.layer_name(7).invalid()) << "an empty name field is no name, not an empty one";
  EXPECT_EQ(file.layer_state(7), 5);
  EXPECT_EQ(file.layer_name(128), utString("FIFTEEN_CHARS_X"));
  EXPECT_EQ(file.layer_name(255), utString("LAST"));
  EXPECT_EQ(file.layer_state(255), -1) << "the state word is signed";
  // The neighbour of a named layer stays unnamed, so a record stored one place off would show
  // here.
  EXPECT_TRUE(file.layer_name(254).invalid());
}

TEST(Layers, ANameThatFillsItsFieldFailsTheRead) {
  // Sixteen characters leave no byte for the NUL. Fifteen, as in layer 128 of the test before, is
  // the longest name that reads.
  expect_read_error(*read_file(MxdDrawing().layer(200, "SIXTEEN_CHARS_XX", 1).build()));
}

TEST(TextTables, AnEntryTakesItsLengthWordAndExactlyItsField) {
  // Each odd entry is followed by a plain one, which must still be read whole.
  struct Case {
    const char* name;
    int length_word;
    std::string field;
    utString expected;
  };
  const Case cases[] = {
      {"TextNulAndOneMore", 5, bytes_of("abc\0x", 5), utString("abc")},
      {"JustTheNul", 1, bytes_of("\0", 1), utString()},
      {"NulAtTheEnd", 4, bytes_of("abc\0", 4), utString("abc")},
      {"BytesAfterTheNulAreNotRead", 6, bytes_of("a\0\xff\xff\xff\xff", 6), utString("a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same entry goes into both tables, each time ahead of a plain one. If the reader stopped
    // at the NUL instead of the end of the field, the x left over from "abc\0x" would become part
    // of the next length word.
    auto result = read_file(MxdDrawing()
                                .text_string_raw(c.length_word, c.field)
                                .text_string("next")
                                .font_raw(c.length_word, c.field)
                                .font("next")
                                .build());
    expect_read(*result);
    wmxFile& file = *result->file;
    EXPECT_THAT(file.strings(), ::testing::ElementsAre(c.expected, utString("next")));
    EXPECT_THAT(file.fonts(), ::testing::ElementsAre(c.expected, utString("next")));
    EXPECT_EQ(file.text_string(0), c.expected);
    EXPECT_EQ(file.font(0), c.expected) << "an empty font entry is kept, not replaced by the default";
  }
}

TEST(TextTables, AnEntryWithoutRoomForItsTextFailsTheRead) {
  struct Case {
    const char* name;
    int length_word;
    std::string field;
  };
  const Case bad[] = {
      {"LengthZero", 0, ""},                    // no field to hold a NUL
      {"LengthNegative", -1, bytes_of("a\0", 2)},  // invalid string length
      {"NoNul", 3, "abc"},
      {"LengthBeyondTheFile", 0x7FFF, bytes_of("abc\0", 4)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // Strings and fonts need a file each: the strings are read first, and an error there would end
    // the read before the font was reached.
    expect_read_error(*read_file(MxdDrawing().text_string_raw(c.length_word, c.field).build()));
    expect_read_error(*read_file(MxdDrawing().font_raw(c.length_word, c.field).build()));
  }
}

TEST(TextTables, LookUpsOutsideTheTablesGiveTheirFallbacks) {
  auto result = read_file(MxdDrawing().text_string("one").text_string("two").build());
  expect_read(*result);
  wmxFile& file = *result->file;
  EXPECT_EQ(file.text_string(1), utString("two"));
  EXPECT_TRUE(file.text_string(2).invalid());
  EXPECT_TRUE(file.text_string(-1).invalid());
  // The drawing has no fonts, so even index 0 is outside the table. A font always gets a usable
  // name, while a missing text string is invalid.
  EXPECT_EQ(file.font(0), utString("default_font"));
  EXPECT_EQ(file.font(-1), utString("default_font"));
}

TEST(Groups, ARecordTakes124BytesAndEightPerExtraElement) {
  // A file that ends exactly after the record reads; one byte less does not.
  for (int num_elements : {0, 1, 2, -3, -32768}) {
    SCOPED_TRACE(num_elements);
    MxdBytes bytes = MxdDrawing().group("G", num_elements).build();
    // Negative counts are clamped before the cast, because a negative int cast to std::size_t
    // becomes a huge value. Two elements give 124 + 16 = 140 bytes; -3 gives 124, the same as 0.
    const std::size_t expected = 124 + 8 * static_cast<std::size_t>(num_elements > 0 ? num_elements : 0);
    ASSERT_EQ(bytes.size(), 24576 + expected);
    expect_read(*read_file(bytes));
    expect_read_error(*read_file(MxdBytes(bytes).truncate(bytes.size() - 1)));
  }
}

TEST(Groups, RecordsFollowOneAnother) {
  MxdDrawing drawing;
  // The records take 148, 124 and 132 bytes. Skipping the wrong number of element bytes in one
  // would make the next start at the wrong place and take its element count from other data.
  drawing.group("first", 3).group("second", 0).group("third", 1);
  MxdBytes bytes = drawing.build();
  expect_read(*read_file(bytes));
  // One group counted more than the file holds.
  expect_read_error(*read_file(MxdDrawing(drawing).num_groups(4).build()));
}

TEST(Groups, ANameThatFillsItsFieldFailsTheRead) {
  expect_read_error(*read_file(MxdDrawing().group("SIXTEEN_CHARS_XX", 0).build()));
  expect_read(*read_file(MxdDrawing().group("FIFTEEN_CHARS_X", 0).build()));
}

}  // namespace

namespace {

// The record header's one virtual operation is `attributes`: a final class
// with a destructor that is not virtual keeps it in the first slot.
TEST(RecordHeader, AttributesIsItsOnlyVirtualOperation) {
  static_assert(std::is_polymorphic_v<wmxAttributes>);
  static_assert(std::is_final_v<wmxAttributes>);
  // A virtual destructor would take entries of its own in the virtual table and could push
  // `attributes` out of the first slot.
  static_assert(!std::has_virtual_destructor_v<wmxAttributes>);
  wmxAttributes header;
  // A record header starts out invalid, before anything has been read into it.
  EXPECT_EQ(header.invalid(), 1);
}

}  // namespace
