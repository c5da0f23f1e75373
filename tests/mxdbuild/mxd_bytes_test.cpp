/*
 * Checks the little-endian byte buffer that the drawing builder writes into, comparing its
 * contents with bytes spelled as hex dumps. Fields are appended at the end, while the set_ methods
 * change bytes that already exist and throw std::out_of_range rather than extend the buffer. The
 * tests then cover cutting the buffer short and reading it back through a stream.
 */
#include "mxdbuild/mxd_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "hex.h"

namespace {

TEST(MxdBytes, FieldsAreWrittenLittleEndian) {
  struct Case {
    const char* name;
    std::function<void(MxdBytes&)> write;
    std::string expected;
  };
  // The expected bytes are worked out by hand, not by a second encoder: 513 is 2 x 256 + 1, so its
  // word is 01 02, and 0x18000 loses its top bit in 16 bits, leaving 0x8000 as 00 80.
  const Case cases[] = {
      {"ByteMinusOne", [](MxdBytes& b) { b.byte(-1); }, hex("FF")},
      {"Byte255", [](MxdBytes& b) { b.byte(255); }, hex("FF")},
      {"WordLowByteFirst", [](MxdBytes& b) { b.word(513); }, hex("01 02")},
      {"WordMinusOne", [](MxdBytes& b) { b.word(-1); }, hex("FF FF")},
      {"WordKeepsLow16Bits", [](MxdBytes& b) { b.word(0x18000); }, hex("00 80")},
      {"DwordHighBit", [](MxdBytes& b) { b.dword(0x80000000u); }, hex("00 00 00 80")},
      {"Int32MinusTwo", [](MxdBytes& b) { b.int32(-2); }, hex("FE FF FF FF")},
      {"Real32One", [](MxdBytes& b) { b.real32(1.0f); }, hex("00 00 80 3F")},
      {"Real32Tenth", [](MxdBytes& b) { b.real32(0.1f); }, hex("CD CC CC 3D")},
      {"Real64One", [](MxdBytes& b) { b.real64(1.0); }, hex("00 00 00 00 00 00 F0 3F")},
      {"Real64MinusTwo", [](MxdBytes& b) { b.real64(-2.0); }, hex("00 00 00 00 00 00 00 C0")},
      {"Point2XThenY", [](MxdBytes& b) { b.point2({1.0, -2.0}); },
       hex("00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 C0")},
      {"Point3XYZ", [](MxdBytes& b) { b.point3({0.0, 1.0, -2.0}); },
       hex("00 00 00 00 00 00 00 00  00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 C0")},
      {"TextPaddedWithNul", [](MxdBytes& b) { b.text(6, "ABC"); }, hex("41 42 43 00 00 00")},
      {"TextFillingTheFieldHasNoNul", [](MxdBytes& b) { b.text(3, "ABC"); }, hex("41 42 43")},
      {"TextLongerThanTheFieldIsCut", [](MxdBytes& b) { b.text(2, "ABC"); }, hex("41 42")},
      {"EmptyTextIsAllNul", [](MxdBytes& b) { b.text(2, ""); }, hex("00 00")},
      {"TextOfNoBytes", [](MxdBytes& b) { b.text(0, "ABC"); }, ""},
      {"RawList", [](MxdBytes& b) { b.raw({0x00, 0x05}); }, hex("00 05")},
      {"Zeros", [](MxdBytes& b) { b.zeros(3); }, hex("00 00 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdBytes bytes;
    bytes.byte(0x7E);  // fields land after what is there
    c.write(bytes);
    // The leading 7E must survive, so a write that replaced or moved earlier bytes would fail
    // here.
    EXPECT_EQ(bytes.bytes(), hex("7E") + c.expected);
    EXPECT_EQ(bytes.size(), 1 + c.expected.size());
  }
}

TEST(MxdBytes, OverwritesChangeOnlyTheirBytes) {
  MxdBytes bytes;
  bytes.zeros(8);
  // Byte 3 lies between the word at 1 and the dword at 4 and must stay zero.
  bytes.set_byte(0, -1).set_word(1, 513).set_dword(4, 0x04030201u);
  EXPECT_EQ(bytes.bytes(), hex("FF 01 02 00 01 02 03 04"));
  bytes.set_raw(6, "ab");
  EXPECT_EQ(bytes.bytes(), hex("FF 01 02 00 01 02 61 62"));
}

TEST(MxdBytes, OverwritePastTheEndThrows) {
  MxdBytes bytes;
  bytes.zeros(4);
  EXPECT_THROW(bytes.set_byte(4, 0), std::out_of_range);
  // The whole field has to fit: a word at 3 would need bytes 3 and 4 of a 4-byte buffer.
  EXPECT_THROW(bytes.set_word(3, 0), std::out_of_range);
  EXPECT_THROW(bytes.set_dword(1, 0), std::out_of_range);
  // Even an empty write is refused when it starts beyond the end.
  EXPECT_THROW(bytes.set_raw(5, ""), std::out_of_range);
  // A refused overwrite must leave no partial bytes behind.
  EXPECT_EQ(bytes.bytes(), hex("00 00 00 00"));
}

TEST(MxdBytes, TruncateKeepsThePrefixAndNeverGrows) {
  MxdBytes bytes;
  bytes.raw({1, 2, 3, 4});
  bytes.truncate(9);
  EXPECT_EQ(bytes.bytes(), hex("01 02 03 04"));
  bytes.truncate(2);
  EXPECT_EQ(bytes.bytes(), hex("01 02"));
}

TEST(MxdBytes, StreamGivesEveryByteIncludingNul) {
  MxdBytes bytes;
  bytes.raw({0x00, 0x1A, 0xFF, 0x0D, 0x0A});
  std::istringstream in = bytes.stream();
  // istreambuf_iterator reads raw characters without skipping white space, so 0D and 0A are
  // compared too.
  const std::string read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(read, bytes.bytes());
}

}  // namespace
