// The field reads of wmxFile over literal bytes, through every kind of stream:
// what each field encodes, how many bytes it takes, and the exact message of
// every way it fails.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "field_input.h"
#include "reader/wmx_exception.h"
#include "reader/wmx_file.h"

namespace {

using wmxtest::Bytes;
using wmxtest::for_each_stream;

// The left operand is taken by value, so appending changes a copy and the constants used in these
// sums stay as they are. A chain of sums lays the fields out in file order.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The message of the wmxReadError that `op` raises, or a note that it raised none.
std::string raised_by(const std::function<void()>& op) {
  // Only wmxReadError is turned into text. Another exception type passes through and fails the
  // test, and a normal return gives the note, so comparing with that note is how a test asserts
  // that nothing was raised.
  try {
    op();
  } catch (const wmxReadError& e) {
    return e.message();
  }
  return "(nothing raised)";
}

// A field of `width` bytes: `text`, then a NUL, then filler that is not NUL.
Bytes text_field(const std::string& text, std::size_t width) {
  // A width of 16 with "ABC" gives the three letters, the NUL and twelve '#'. A width that the
  // text and its NUL already fill adds no filler, and a smaller one does not shorten the text.
  Bytes field(text.begin(), text.end());
  field.push_back(0);
  while (field.size() < width) field.push_back('#');
  return field;
}

// These are little-endian IEEE doubles: the sign and exponent sit in the last two bytes, so 1.0,
// which is 0x3FF0000000000000, ends in F0 3F.
const Bytes kOne64 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};    // 1.0
const Bytes kTwo64 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};    // 2.0
const Bytes kThree64 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40};  // 3.0
const unsigned char kSentinel = 0x5A;  // the byte after a field, read to prove the field's width

using NumberRead = std::function<double(wmxFile&, std::istream&)>;

// Returning double lets one table hold reads of different types. Nothing is lost by it: a double
// represents every 32-bit integer, signed or not, and every float exactly, so the tests can
// compare with plain equality.
const NumberRead kReadChar = [](wmxFile& f, std::istream& s) { return f.read_char(s); };
const NumberRead kReadByte = [](wmxFile& f, std::istream& s) { return f.read_byte(s); };
const NumberRead kReadWord = [](wmxFile& f, std::istream& s) { return f.read_word(s); };
const NumberRead kReadInt = [](wmxFile& f, std::istream& s) { return f.read_int(s); };
const NumberRead kReadDword = [](wmxFile& f, std::istream& s) { return f.read_dword(s); };
const NumberRead kReadFloat = [](wmxFile& f, std::istream& s) { return f.read_float(s); };
const NumberRead kReadDouble = [](wmxFile& f, std::istream& s) { return f.read_double(s); };

TEST(FieldReads, DecodeSignedLittleEndianFieldsOfTheirOwnWidth) {
  struct Case {
    const char* name;
    Bytes bytes;
    NumberRead read;
    double expected;
  };
  // The multi-byte rows use unequal bytes to fix the order: 01 02 as a word is 1 + 2 * 256 = 513.
  // The rows with the high bit set fix the sign: FF FF FF FF is -1 as an int but 4294967295 as a
  // dword.
  const Case cases[] = {
      {"CharIsTheRawByteAsSigned", {0xFF}, kReadChar, -1},
      {"CharKeepsLowBytes", {0x41}, kReadChar, 'A'},
      {"ByteFFIsMinusOne", {0xFF}, kReadByte, -1},
      {"Byte80IsMinus128", {0x80}, kReadByte, -128},
      {"Byte7FIs127", {0x7F}, kReadByte, 127},
      {"WordLowByteFirst", {0x01, 0x02}, kReadWord, 513},
      {"WordFFFFIsMinusOne", {0xFF, 0xFF}, kReadWord, -1},
      {"Word8000IsLowest", {0x00, 0x80}, kReadWord, -32768},
      {"WordHighestPositive", {0xFF, 0x7F}, kReadWord, 32767},
      {"IntFFFFFFFFIsMinusOne", {0xFF, 0xFF, 0xFF, 0xFF}, kReadInt, -1},
      {"IntLowByteFirst", {0x01, 0x02, 0x03, 0x04}, kReadInt, 0x04030201},
      {"IntLowest", {0x00, 0x00, 0x00, 0x80}, kReadInt, INT_MIN},
      {"DwordFFFFFFFFIsUnsigned", {0xFF, 0xFF, 0xFF, 0xFF}, kReadDword, 4294967295.0},
      {"DwordHighBitIsUnsigned", {0x00, 0x00, 0x00, 0x80}, kReadDword, 2147483648.0},
      {"DwordLowByteFirst", {0x01, 0x02, 0x03, 0x04}, kReadDword, 0x04030201},
      {"FloatOne", {0x00, 0x00, 0x80, 0x3F}, kReadFloat, 1.0},
      {"FloatTenthWidenedExactly", {0xCD, 0xCC, 0xCC, 0x3D}, kReadFloat, static_cast<double>(0.1f)},
      {"FloatNegative", {0x00, 0x00, 0xC0, 0xBF}, kReadFloat, -1.5},
      {"DoubleOne", kOne64, kReadDouble, 1.0},
      {"DoubleTenth", {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, kReadDouble, 0.1},
      {"DoubleNegativeHalf", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xBF}, kReadDouble, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for_each_stream(c.bytes + Bytes{kSentinel}, [&](wmxtest::FieldInput& input) {
      wmxFile& file = input.file();
      std::istream& in = input.stream();
      EXPECT_EQ(c.read(file, in), c.expected);
      // A read that took too few bytes would return one of its own field here, and one that took
      // too many would run past the end. The cast matters because read_char gives a signed value,
      // as the first row shows.
      EXPECT_EQ(static_cast<unsigned char>(file.read_char(in)), kSentinel);
    });
  }
}

TEST(FieldReads, FloatTenthIsNotTheDoubleNearestTenth) {
  for_each_stream({0xCD, 0xCC, 0xCC, 0x3D}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    // The four bytes hold 0.1f, about 0.10000000149. Widening keeps that error, so code that
    // compares a float field with a double literal must expect a difference.
    EXPECT_NE(file.read_float(in), 0.1);
  });
}

TEST(FieldReads, PointsTakeXThenYThenZ) {
  // Five doubles make one three-part point and one two-part point. The second point starts with
  // 3.0 and then 1.0, so its coordinates descend and a swapped pair would show.
  for_each_stream(kOne64 + kTwo64 + kThree64 + kThree64 + kOne64 + Bytes{kSentinel}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    // The first point takes 24 bytes and the second the next 16, which leaves the sentinel as the
    // following byte.
    giPoint3 p = file.read_point3(in);
    EXPECT_EQ(p.x(), 1.0);
    EXPECT_EQ(p.y(), 2.0);
    EXPECT_EQ(p.z(), 3.0);
    giPoint2 q = file.read_point2(in);
    EXPECT_EQ(q.x(), 3.0);
    EXPECT_EQ(q.y(), 1.0);
    EXPECT_EQ(static_cast<unsigned char>(file.read_char(in)), kSentinel);
  });
}

TEST(TextFields, ConsumeTheirWholeWidthAndEndAtTheFirstNul) {
  struct Case {
    const char* name;
    Bytes field;
    bool invalid;
    std::string text;
  };
  const std::string fifteen = "ABCDEFGHIJKLMNO";
  const std::string long_text(599, 'x');
  // The rows vary what lies around the first NUL. Filler after it, even another NUL or FF bytes,
  // must not reach the text. The long row has 599 letters, a NUL and 100 filler bytes, so neither
  // the text nor the skipped rest may depend on a small fixed buffer. Where the NUL is the last
  // byte, nothing is left to skip.
  const Case cases[] = {
      {"JunkAfterNulIsNeverLookedAt", text_field("ABC", 16), false, "ABC"},
      {"SecondNulInsideTheJunk", Bytes{'A', 'B', 'C', 0, 'D', 0} + Bytes(10, 0xFF), false, "ABC"},
      {"LeadingNulIsTheInvalidString", Bytes{0} + Bytes(15, 'Q'), true, ""},
      {"NulAsLastByte", text_field(fifteen, 16), false, fifteen},
      {"HighBytesStayOneCharacterEach", Bytes{0xB0, 0xB1, 0xD8, 0} + Bytes(12, 0), false, "\xB0\xB1\xD8"},
      {"FieldOfOneNul", {0}, true, ""},
      {"FieldLongerThanAnyFixedBuffer", text_field(long_text, 700), false, long_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for_each_stream(c.field + Bytes{kSentinel}, [&](wmxtest::FieldInput& input) {
      wmxFile& file = input.file();
      std::istream& in = input.stream();
      // The declared width is the size of the field itself, so the sentinel is the byte right
      // behind it, however early the NUL came.
      utString s = file.read_string(in, static_cast<int>(c.field.size()));
      EXPECT_EQ(s.invalid(), c.invalid);
      EXPECT_EQ(s.length(), static_cast<int>(c.text.size()));
      // The view must be usable for the invalid string too: it is empty and has length 0, just as
      // the flag says there is no text.
      EXPECT_EQ(std::string(s.view()), c.text);
      EXPECT_EQ(static_cast<unsigned char>(file.read_char(in)), kSentinel);
    });
  }
}

TEST(TextFields, LeadingNulGivesTheInvalidStringNotTheEmptyText) {
  for_each_stream(Bytes(16, 0), [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    utString s = file.read_string(in, 16);
    EXPECT_TRUE(s.invalid());
    // Both strings have length 0, so only this comparison and the invalid flag tell a field
    // without text from a text that is empty. Code that tests the length alone cannot separate
    // them.
    EXPECT_NE(s, utString(""));
  });
}

TEST(CharBuffers, HoldTheRawBytesInFileOrder) {
  for_each_stream({0x00, 0xFF, 0x41, kSentinel}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    // The array starts with more elements than will be read. It must end with exactly three, so
    // the read replaces the old contents and size instead of appending or overwriting in place.
    std::vector<unsigned char> buffer = {9, 9, 9, 9, 9};
    file.read_char_buffer(in, 3, buffer);
    // The leading 00 is data here: unlike a text field, a byte buffer has no terminator.
    EXPECT_EQ(buffer, (std::vector<unsigned char>{0x00, 0xFF, 0x41}));
    EXPECT_EQ(static_cast<unsigned char>(file.read_char(in)), kSentinel);
  });
}

TEST(CharBuffers, LengthZeroOrLessEmptiesTheArrayAndReadsNothing) {
  // INT_MIN is included because it has no positive counterpart in an int, so code that negates the
  // length would overflow on it.
  for (int len : {0, -1, INT_MIN}) {
    SCOPED_TRACE(len);
    for_each_stream({kSentinel}, [&](wmxtest::FieldInput& input) {
      wmxFile& file = input.file();
      std::istream& in = input.stream();
      std::vector<unsigned char> buffer = {1, 2, 3};
      file.read_char_buffer(in, len, buffer);
      EXPECT_TRUE(buffer.empty());
      // The sentinel is the only byte in the input, so reading it now proves that the call above
      // consumed nothing.
      EXPECT_EQ(static_cast<unsigned char>(file.read_char(in)), kSentinel);
    });
  }
}

TEST(CharBuffers, ALengthBeyondTheFileRaisesWithoutTakingThatMuchRoom) {
  for_each_stream({1, 2, 3}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    std::vector<unsigned char> buffer;
    // Three bytes arrive and the length asks for INT_MAX. The message is that of a read_char on a
    // stream that has already failed, so the loop must stop there and not run to the announced
    // length.
    EXPECT_EQ(raised_by([&] { file.read_char_buffer(in, INT_MAX, buffer); }), "stream found dead while reading char");
    // The bound is 1 MiB, far below the 2 GiB announced: room has to grow with the bytes that
    // really arrive. Reserving the full length up front would break this even though the error is
    // still raised.
    EXPECT_LT(buffer.capacity(), std::size_t{1} << 20);
  });
}

TEST(Skips, MoveExactlyTheGivenDistance) {
  for (int n : {0, 1, 5, 5000}) {
    SCOPED_TRACE(n);
    // The skipped bytes are EE and the sentinel is 5A, so a skip that stops short is seen at once.
    // A distance of 0 on a healthy stream must simply succeed.
    for_each_stream(Bytes(static_cast<std::size_t>(n), 0xEE) + Bytes{kSentinel}, [&](wmxtest::FieldInput& input) {
      wmxFile& file = input.file();
      std::istream& in = input.stream();
      file.skip(in, n);
      EXPECT_EQ(static_cast<unsigned char>(file.read_char(in)), kSentinel);
    });
  }
}

// A read that runs into the end of the file raises nothing itself; the read
// after it finds the stream failed and raises with its own message.
TEST(FieldReads, AReadEndingAtTheEndSucceedsTheNextFailsQuietlyTheOneAfterRaises) {
  struct Case {
    const char* name;
    std::size_t width;
    NumberRead read;
    const char* message;
  };
  const Case cases[] = {
      {"Char", 1, kReadChar, "stream found dead while reading char"},
      {"Byte", 1, kReadByte, "stream found dead while reading byte"},
      {"Word", 2, kReadWord, "stream found dead while reading word"},
      {"Int", 4, kReadInt, "stream found dead while reading int"},
      {"Dword", 4, kReadDword, "stream found dead while reading dword"},
      {"Float", 4, kReadFloat, "stream found dead while reading float"},
      {"Double", 8, kReadDouble, "stream found dead while reading double"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is exactly one field long, and the same read is made three times: the first
    // consumes it, the second finds no byte, the third finds the failed stream.
    for_each_stream(Bytes(c.width, 0x01), [&](wmxtest::FieldInput& input) {
      wmxFile& file = input.file();
      std::istream& in = input.stream();
      EXPECT_EQ(raised_by([&] { c.read(file, in); }), "(nothing raised)");
      // Consuming the last byte must not fail the stream, or a well-formed file would seem broken
      // at its end.
      EXPECT_FALSE(in.fail());
      EXPECT_EQ(raised_by([&] { c.read(file, in); }), "(nothing raised)");
      // The second read returned normally although it had no data, so its value means nothing. The
      // stream's fail state is the sole sign of that, and a caller with no further read to make
      // has to check it.
      EXPECT_TRUE(in.fail());
      EXPECT_EQ(raised_by([&] { c.read(file, in); }), c.message);
    });
  }
}

TEST(FieldReads, AFieldCutShortRaisesAtTheNextRead) {
  // Half a word: the word read itself returns, the stream is failed after it.
  for_each_stream({0x01}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    // The value is dropped on purpose: with one of two bytes present there is no defined result to
    // compare, only the state that the read leaves behind.
    file.read_word(in);
    EXPECT_TRUE(in.fail());
    // The message names the read that noticed the failure, an int, and not the word that was cut
    // short. Keep this in mind when tracing an error back to its field.
    EXPECT_EQ(raised_by([&] { file.read_int(in); }), "stream found dead while reading int");
  });
}

TEST(FieldReads, EndOfFileFlagAloneDoesNotStopARead) {
  for_each_stream({0x34, 0x12}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    // The eof flag leaves fail() false but makes good() false, so the reader has to decide by
    // fail(). The standard unformatted reads refuse to start when good() is false, so this also
    // rules out a plain get() on such a stream. The bytes then give 0x34 + 0x12 * 256 = 0x1234.
    in.setstate(std::ios::eofbit);
    EXPECT_EQ(file.read_word(in), 0x1234);
  });
}

TEST(ReadErrors, EveryReadOfAFailedStreamRaisesItsOwnMessage) {
  struct Case {
    const char* name;
    std::function<void(wmxFile&, std::istream&)> read;
    const char* message;
  };
  // Composite reads raise the message of the element they are built from: points that of a double,
  // buffers and strings that of a char. A skip of 0 raises as well, so the state is checked before
  // the distance is looked at.
  const Case cases[] = {
      {"Char", [](wmxFile& f, std::istream& s) { f.read_char(s); }, "stream found dead while reading char"},
      {"Byte", [](wmxFile& f, std::istream& s) { f.read_byte(s); }, "stream found dead while reading byte"},
      {"Word", [](wmxFile& f, std::istream& s) { f.read_word(s); }, "stream found dead while reading word"},
      {"Int", [](wmxFile& f, std::istream& s) { f.read_int(s); }, "stream found dead while reading int"},
      {"Dword", [](wmxFile& f, std::istream& s) { f.read_dword(s); }, "stream found dead while reading dword"},
      {"Float", [](wmxFile& f, std::istream& s) { f.read_float(s); }, "stream found dead while reading float"},
      {"Double", [](wmxFile& f, std::istream& s) { f.read_double(s); }, "stream found dead while reading double"},
      {"Point2", [](wmxFile& f, std::istream& s) { f.read_point2(s); }, "stream found dead while reading double"},
      {"Point3", [](wmxFile& f, std::istream& s) { f.read_point3(s); }, "stream found dead while reading double"},
      {"CharBuffer",
       [](wmxFile& f, std::istream& s) {
         std::vector<unsigned char> buffer;
         f.read_char_buffer(s, 4, buffer);
       },
       "stream found dead while reading char"},
      {"String", [](wmxFile& f, std::istream& s) { f.read_string(s, 4); }, "stream found dead while reading char"},
      {"Skip", [](wmxFile& f, std::istream& s) { f.skip(s, 4); }, "stream found dead while skipping data"},
      {"SkipOfNothing", [](wmxFile& f, std::istream& s) { f.skip(s, 0); }, "stream found dead while skipping data"},
  };
  for (const Case& c : cases) {
    // Both flags make fail() true, so the reader must treat them alike.
    for (std::ios::iostate dead : {std::ios::failbit, std::ios::badbit}) {
      SCOPED_TRACE(std::string(c.name) + (dead == std::ios::failbit ? " fail" : " bad"));
      for_each_stream(Bytes(32, 0x41), [&](wmxtest::FieldInput& input) {
        wmxFile& file = input.file();
        std::istream& in = input.stream();
        in.setstate(dead);
        EXPECT_EQ(raised_by([&] { c.read(file, in); }), c.message);
        // The flags are cleared first because a failed stream gives its position as -1, which
        // would hide where it really stands.
        in.clear();
        EXPECT_EQ(input.position(), 0);  // nothing was read
      });
    }
  }
}

TEST(ReadErrors, FieldFaultsRaiseTheirMessageAndLeaveTheStreamWhereTheyStopped) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(wmxFile&, std::istream&)> read;
    const char* message;
    std::streamoff position;  // where the stream stands after the error
  };
  // The inner lambda captures the length by value, because it is stored in the table and runs
  // after this call has returned.
  const auto string_of = [](int len) { return [len](wmxFile& f, std::istream& s) { f.read_string(s, len); }; };
  const auto skip_of = [](int n) { return [n](wmxFile& f, std::istream& s) { f.skip(s, n); }; };
  // Which message a short file gives depends on whether the NUL came first. With A, B and a width
  // of 16, the missing third byte fails the stream, so the closing skip starts on a dead one. With
  // A, NUL, B the skip starts healthy, wants 14 more bytes, finds one and reports unexpected data,
  // just as a bare skip past the end does. A width of 0 has no room for a NUL and reports it
  // missing, while a negative width is refused by its own message.
  const Case cases[] = {
      {"StringWithoutNulConsumesItsField", Bytes(17, 'A'), string_of(16), "read_string expecting null terminator",
       16},
      {"StringOfLengthZeroReadsNothing", {0, 0}, string_of(0), "read_string expecting null terminator", 0},
      {"StringOfNegativeLengthReadsNothing", {0, 0}, string_of(-1), "invalid string length", 0},
      // The read that runs short ends the field; its final skip finds the stream dead.
      {"StringCutBeforeItsNul", {'A', 'B'}, string_of(16), "stream found dead while skipping data", -1},
      {"StringCutAtItsLastByte", {'A', 'B'}, string_of(3), "stream found dead while skipping data", -1},
      {"StringCutAfterItsNul", {'A', 0, 'B'}, string_of(16), "Unexpected data in file", -1},
      // A length from the file is no promise: nothing of its size is taken before the bytes come.
      {"StringLongerThanTheFile", {'A', 'B', 'C'}, string_of(INT_MAX), "stream found dead while skipping data", -1},
      {"TerminatedStringLongerThanTheFile", {'A', 0, 'C'}, string_of(INT_MAX), "Unexpected data in file", -1},
      {"SkipBackwardsMovesNothing", {1, 2}, skip_of(-1), "skipped the wrong distance", 0},
      {"SkipPastTheEnd", {1, 2}, skip_of(3), "Unexpected data in file", -1},
      {"SkipFarPastTheEnd", Bytes(5000, 1), skip_of(INT_MAX), "Unexpected data in file", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for_each_stream(c.bytes, [&](wmxtest::FieldInput& input) {
      wmxFile& file = input.file();
      std::istream& in = input.stream();
      EXPECT_EQ(raised_by([&] { c.read(file, in); }), c.message);
      // Position 16 in the first row shows that an unterminated string still consumes its field,
      // though a seventeenth byte follows. The 0 rows show a length or distance refused before the
      // stream moves.
      EXPECT_EQ(input.position(), c.position);  // -1: the stream was left failed
    });
  }
}

TEST(ReadErrors, AStringEndingExactlyAtTheEndOfTheFileSucceeds) {
  for_each_stream({'A', 'B', 'C', 0}, [&](wmxtest::FieldInput& input) {
    wmxFile& file = input.file();
    std::istream& in = input.stream();
    EXPECT_EQ(file.read_string(in, 4), utString("ABC"));
    // The NUL is the last byte of the file. The reader must not look for a byte after it, and the
    // closing skip of nothing must leave the stream healthy.
    EXPECT_FALSE(in.fail());
  });
}

}  // namespace
