// utString and traString: the invalid state, appending, decimal ints, shared
// storage of long texts, equality.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/tra_string.h"
#include "host/ut_string.h"

namespace {

// The tests compare whole byte sequences, so this helper copies the view with its length and keeps
// any zero bytes that a C string would cut off. They cover the invalid state apart from the empty
// text, appends that grow a text from the object itself into a shared block, and equality that
// must not depend on how a text is stored. The last test checks that traString produces such
// strings from counted bytes.
std::string text_of(const utString& s) { return std::string(s.view()); }

TEST(UtString, DefaultIsInvalidAndDistinctFromTheEmptyText) {
  const utString invalid;
  const utString empty("");
  EXPECT_TRUE(invalid.invalid());
  // An invalid string still reads as length 0 and "", so only invalid() and the comparison tell it
  // from an empty one.
  EXPECT_EQ(invalid.length(), 0);
  EXPECT_STREQ(invalid.c_str(), "");
  EXPECT_FALSE(empty.invalid());
  EXPECT_EQ(empty.length(), 0);
  EXPECT_NE(invalid, empty);
  // A null pointer gives the invalid string, not the empty text.
  EXPECT_TRUE(utString(static_cast<const char*>(nullptr)).invalid());
}

TEST(UtString, AppendingToTheInvalidStringGivesJustTheText) {
  utString a;
  a << utString("abc");
  EXPECT_FALSE(a.invalid());
  EXPECT_EQ(text_of(a), "abc");

  utString b;
  // Even an append of nothing makes the string valid: the result equals the empty text.
  b << "";
  EXPECT_FALSE(b.invalid());
  EXPECT_EQ(b, utString(""));

  utString c;
  c << 42;
  EXPECT_EQ(c, utString("42"));

  utString d;
  d << std::string(40, 'q').c_str();
  EXPECT_EQ(text_of(d), std::string(40, 'q'));
}

// INT_MIN is the hard row: its magnitude, 2147483648, does not fit in an int, so the digits cannot
// come from simply negating the value. The rows with 10 and 1000000 check that trailing zeros are
// kept.
TEST(UtString, IntsAppendInDecimal) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "wx0"},        {7, "wx7"},   {17, "wx17"},   {-1, "wx-1"},     {-10, "wx-10"},
               {1000000, "wx1000000"}, {INT_MAX, "wx2147483647"}, {INT_MIN, "wx-2147483648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    utString s("wx");
    s << c.value;
    EXPECT_EQ(text_of(s), c.text);
    EXPECT_EQ(s.length(), static_cast<int>(std::string(c.text).size()));
  }
}

TEST(UtString, AppendsAcrossTheInlineLimitKeepEveryByte) {
  // Texts around the size that still fits in the object itself (23 bytes).
  for (std::size_t first : {0u, 1u, 22u, 23u, 24u, 40u}) {
    // The pairs meet the limit from both sides: 22+1 is 23 and still fits, 22+2 is 24 and has to
    // move out, and 24+0 starts outside already.
    for (std::size_t second : {0u, 1u, 2u, 22u, 23u, 24u, 30u}) {
      SCOPED_TRACE(std::to_string(first) + "+" + std::to_string(second));
      const std::string a(first, 'a'), b(second, 'b');
      utString s(a.c_str());
      s << utString(b.c_str());
      EXPECT_EQ(text_of(s), a + b);
      // The terminator must be there after every append, wherever the text is stored.
      EXPECT_EQ(s.c_str()[s.length()], '\0');
    }
  }
}

TEST(UtString, AppendingAStringToItselfDoublesIt) {
  for (const char* text : {"ab", "abcdefghijklmnopqrstuvwxyz"}) {
    SCOPED_TRACE(text);
    utString s(text);
    // Source and target are the same object, so the bytes to append must stay readable while the
    // target grows. The 2 letters become 4 and stay inside the object; the 26 become 52 and lie
    // outside it.
    s << s;
    EXPECT_EQ(text_of(s), std::string(text) + text);
  }
}

TEST(UtString, CopiesOfALongTextShareItAndAnAppendToOneLeavesTheOthers) {
  const std::string long_text(100, 'L');
  utString original(long_text.c_str());
  utString copy = original;
  utString assigned;
  assigned = original;
  // Equal addresses show that the copies share one block and the bytes were not duplicated.
  EXPECT_EQ(copy.data(), original.data());
  EXPECT_EQ(assigned.data(), original.data());

  // The block has three holders now, so the append must give this one its own bytes instead of
  // writing into the shared ones.
  copy << "tail";
  EXPECT_EQ(text_of(copy), long_text + "tail");
  EXPECT_EQ(text_of(original), long_text);
  EXPECT_EQ(text_of(assigned), long_text);

  original = utString("short");
  EXPECT_EQ(text_of(assigned), long_text);  // the block outlives the holder it came from
}

TEST(UtString, EqualityComparesValidityAndEveryByte) {
  // "EmbeddedNul" passes a length of 3, so its bytes after the zero count, and a comparison that
  // stopped at the zero would wrongly call it equal to "a". The last row sets 30 letters given at
  // once against 10 plus 20 appended: only the bytes matter, not how they came together.
  const struct {
    const char* name;
    utString a, b;
    bool equal;
  } cases[] = {
      {"BothInvalid", utString(), utString(), true},
      {"InvalidAndEmpty", utString(), utString(""), false},
      {"SameText", utString("wx12"), utString("wx12"), true},
      {"DifferentText", utString("wx12"), utString("wx13"), false},
      {"Prefix", utString("wx1"), utString("wx12"), false},
      {"EmbeddedNul", utString("a\0b", 3), utString("a"), false},
      {"LongAndBuiltByAppends", utString(std::string(30, 'z').c_str()),
       utString(std::string(10, 'z').c_str()) << utString(std::string(20, 'z').c_str()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(TraString, GivesExactlyTheCountedBytesOneCharacterEach) {
  const unsigned char bytes[] = {'A', 0xB0, 'B', 0x00, 'C', 'D'};
  // The expected literals are split after \xB0 because a B right behind it would be read as one
  // more hex digit. A count of 5 runs through the zero byte up to C and leaves D out.
  const struct {
    std::size_t count;
    std::string text;
  } cases[] = {{3, "A\xB0" "B"}, {1, "A"}, {5, std::string("A\xB0" "B\0C", 5)}, {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const utString s = traString(traStringInputNarrow, bytes, c.count).string();
    // Holds for a count of 0 as well: no bytes give the empty text, not the invalid string.
    EXPECT_FALSE(s.invalid());
    EXPECT_EQ(s.length(), static_cast<int>(c.count));
    EXPECT_EQ(text_of(s), c.text);
  }
}

}  // namespace
