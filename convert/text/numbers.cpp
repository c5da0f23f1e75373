#include "convert/text/numbers.h"

#include "convert/text/copy_bytes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mxd {

namespace {

// Everything here writes exactly what std::to_chars(out, out + 32, value)
// writes (the shortest text that reads back the same; fixed or scientific,
// whichever is shorter, fixed on a tie), only faster for the numbers
// drawings are made of. What it does not cover it leaves to std::to_chars.

// Digits two at a time: a division per digit costs more than the rest.
constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
void two_digits_to(char* p, unsigned v) { std::memcpy(p, two_digits + 2 * v, 2); }

// The eight decimal digits of v < 10^8, leading zeros included, one in each
// byte in the order they are written (the first in the lowest byte), as
// numbers 0 to 9: v is split into halves, quarters and digits in all lanes
// at once, each division by a constant done as a multiplication and shift
// that is exact in its range.
std::uint64_t eight_digit_values(std::uint32_t v) {
  const std::uint64_t halves = v / 10000 | static_cast<std::uint64_t>(v % 10000) << 32;
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;  // x / 100 for x < 43699
  const std::uint64_t quarters = hundreds | (halves - hundreds * 100) << 16;
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Full;  // x / 10 for x < 179
  return tens | (quarters - tens * 10) << 8;
}
constexpr std::uint64_t ascii_zeros = 0x3030303030303030ull;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the digits' bytes are stored lowest first");

void eight_digits_to(char* p, std::uint32_t v) {
  const std::uint64_t digits = eight_digit_values(v) + ascii_zeros;
  std::memcpy(p, &digits, 8);
}

// v < 10^8 without its leading zeros (0 as "0"), stored as 8 bytes at p, of
// which the digits are the first; gives their end.
char* short_whole_to(char* p, std::uint32_t v) {
  const std::uint64_t digits = eight_digit_values(v);
  // Leading zero digits are zero bytes at the bottom; the last digit counts.
  const int skip = __builtin_ctzll(digits | 1ull << 56) / 8;
  const std::uint64_t text = (digits + ascii_zeros) >> (8 * skip);
  std::memcpy(p, &text, 8);
  return p + 8 - skip;
}

// ".ddd" without the trailing zeros of the three decimals of 1 to 999, as
// the four bytes in the order written, and how many of them count.
struct DecimalsText {
  std::uint32_t text[1000] = {};
  unsigned char length[1000] = {};
  constexpr DecimalsText() {
    for (unsigned f = 1; f < 1000; ++f) {
      text[f] = '.' | ('0' + f / 100) << 8 | ('0' + f / 10 % 10) << 16 | ('0' + f % 10) << 24;
      length[f] = static_cast<unsigned char>(f % 100 == 0 ? 2 : f % 10 == 0 ? 3 : 4);
    }
    text[0] = '.' | '0' << 8;  // ".0", for a number that must look like a real
  }
};
constexpr DecimalsText decimals_text;

constexpr std::uint64_t powers_of_ten[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000};
constexpr int max_digits = 17;

// How many digits `v` (0 < v < 10^17) has: from its bit length, corrected once.
int num_digits(std::uint64_t v) {
  const int bits = 64 - __builtin_clzll(v);
  const int guess = (bits * 1233) >> 12;  // floor(bits * log10 2), one short at most
  return guess + 1 - (v < powers_of_ten[guess] ? 1 : 0);
}

// `digits` (0 < digits < 10^17) times 10^exponent, with the sign, and ".0"
// after an integer when `mark`. Gives the length, or 0 when the fixed form
// wins for a number whose digits end before its units (std::to_chars then
// writes the value's exact digits, which these may not be) and `exact`
// does not say they are. The text is made in a scratch buffer with copies
// of a fixed size, then copied out once.
[[gnu::noinline]] int decimal_to(char* out, bool negative, std::uint64_t digits, int exponent, bool exact, bool mark) {
  while (digits % 10 == 0) {  // rarely more than once
    digits /= 10;
    ++exponent;
  }
  if (digits >= powers_of_ten[max_digits]) return 0;
  char text[48];  // 17 digits with the leading zeros, and room for the copies below
  const auto high = static_cast<unsigned>(digits / 100000000);
  text[0] = static_cast<char>('0' + high / 100000000);
  eight_digits_to(text + 1, high % 100000000);
  eight_digits_to(text + 9, static_cast<unsigned>(digits % 100000000));
  const int n = num_digits(digits);
  const char* const d = text + max_digits - n;

  const int point = n + exponent;  // digits before the decimal point; 0 or less below 1
  const int scientific_exponent = point - 1;
  const int fixed_length = exponent >= 0 ? point : point > 0 ? n + 1 : n + 2 - point;
  const int exponent_digits = scientific_exponent <= -100 || scientific_exponent >= 100 ? 3 : 2;
  const int scientific_length = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
  char scratch[80];
  char* p = scratch;
  *p = '-';
  p += negative ? 1 : 0;
  if (fixed_length <= scientific_length) {
    if (exponent > 0 && !exact) return 0;
    if (exponent >= 0) {  // an integer below 10^12 (exact), or of 17 digits
      std::memcpy(p, d, 24);
      std::memset(p + n, '0', 16);
      p += point;
      if (mark) {
        std::memcpy(p, ".0", 2);
        p += 2;
      }
    } else if (point > 0) {
      std::memcpy(p, d, 24);
      p[point] = '.';
      std::memcpy(p + point + 1, d + point, 24);
      p += n + 1;
    } else {
      std::memcpy(p, "0.000000", 8);  // at most three zeros after the point: else scientific is shorter
      p += 2 - point;
      std::memcpy(p, d, 24);
      p += n;
    }
  } else {
    p[0] = d[0];
    p[1] = '.';
    std::memcpy(p + 2, d + 1, 24);
    p += n > 1 ? n + 1 : 1;
    *p++ = 'e';
    *p++ = scientific_exponent < 0 ? '-' : '+';
    const unsigned e = static_cast<unsigned>(scientific_exponent < 0 ? -scientific_exponent : scientific_exponent);
    if (exponent_digits == 3) *p++ = static_cast<char>('0' + e / 100);
    two_digits_to(p, e % 100);
    p += 2;
  }
  const auto length = static_cast<std::size_t>(p - scratch);
  copy_bytes(out, scratch, length);
  return static_cast<int>(length);
}

// A whole number below 10^12 as its digits; gives the end. Writes up to 8
// bytes past the end (the caller's room holds them).
char* whole_to(char* p, std::uint64_t v) {
  if (v < 100000000) return short_whole_to(p, static_cast<std::uint32_t>(v));
  p = short_whole_to(p, static_cast<std::uint32_t>(v / 100000000));  // below 10^4
  eight_digits_to(p, static_cast<std::uint32_t>(v % 100000000));
  return p + 8;
}

// The numbers drawings are mostly made of: below 1e12 with at most three
// decimals. The fewest decimals whose number reads back as `value` are
// those of k / 1000 (k the thousandths, rounded) without its trailing
// zeros, when k / 1000 is `value` at all: the quotient of two exact
// integers is rounded once, as reading the text rounds it, and the same
// integer without a zero over a tenth of the divisor is the same quotient.
// Below 1e15 the scaled value fits an integer; rounding it by adding a half
// is exact enough, since the quotient is what decides. Gives the length, or
// 0 when `value` is not such a number. `Mark` puts ".0" after an integer;
// `Fixed` never writes a power of ten.
template <bool Mark, bool Fixed = false>
int short_decimal_to(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e12) || magnitude == 0.0) return 0;
  const auto thousandths = static_cast<std::uint64_t>(static_cast<std::int64_t>(magnitude * 1000.0 + 0.5));
  if (static_cast<double>(thousandths) / 1000.0 != magnitude) return 0;
  const std::uint64_t whole = thousandths / 1000;
  const auto fraction = static_cast<unsigned>(thousandths % 1000);
  // An integer with five zeros or more at its end may be shorter written as
  // a power of ten.
  if (!Fixed && fraction == 0 && whole % 100000 == 0) return decimal_to(out, std::signbit(value), whole, 0, true, Mark);
  char* p = out;
  *p = '-';
  p += std::signbit(value) ? 1 : 0;
  p = whole_to(p, whole);
  std::memcpy(p, &decimals_text.text[fraction], 4);
  const int tail_length = fraction == 0 ? (Mark ? 2 : 0) : decimals_text.length[fraction];
  return static_cast<int>(p - out) + tail_length;
}

// The shortest decimal of any other double of ordinary size, found as the
// Schubfach method finds it (Raffaello Giulietti, "The Schubfach way to
// render doubles", 2020): the value's rounding interval is scaled by a
// power of ten that leaves 16 or 17 digits, in 128-bit fixed point, and the
// one multiple of ten in it, else the nearer of the two integers around
// the scaled value, is the decimal.
//
// g[k - min_k] = floor(10^-k * 2^(125 - floor(log2 10^-k))) + 1, as two
// 63-bit halves: the powers of ten that values from 2^-148 to 2^153 need
// (binary exponents of the last place from min_q to max_q).
constexpr int min_q = -200;
constexpr int max_q = 100;
constexpr int min_k = -61;
constexpr std::uint64_t g[][2] = {
    {0x63917877CEC0556B, 0x10934EB4ADEE5FBE},  // -61
    {0x4FA793930BCD1122, 0x4075D8908B251965},  // -60
    {0x7F7285B812E1B504, 0x00BC8DB411D4F56E},  // -59
    {0x65F537C675815D9C, 0x66FD3E29A7DD9125},  // -58
    {0x5190F96B91344AE3, 0x6BFDCB54864ADA84},  // -57
    {0x4140C78940F6A24F, 0x6FFE3C439EA2486A},  // -56
    {0x6867A5A867F103B2, 0x7FFD2D38FDD073DC},  // -55
    {0x53861E2053273628, 0x6664242D97D9F64A},  // -54
    {0x42D1B1B375B8F820, 0x51E9B68ADFE191D5},  // -53
    {0x6AE91C5255F4C034, 0x1CA924116635B621},  // -52
    {0x558749DB77F70029, 0x63BA83411E915E81},  // -51
    {0x446C3B15F9926687, 0x6962029A7EDAB201},  // -50
    {0x6D79F82328EA3DA6, 0x0F03375D97C45001},  // -49
    {0x5794C6828721CAEB, 0x259C2C4ADFD04001},  // -48
    {0x46109ECED2816F22, 0x5149BD08B30D0001},  // -47
    {0x701A97B150CF1837, 0x3542C80DEB480001},  // -46
    {0x59AEDFC10D7279C5, 0x7768A00B22A00001},  // -45
    {0x47BF19673DF52E37, 0x79208008E8800001},  // -44
    {0x72CB5BD86321E38C, 0x5B67334174000001},  // -43
    {0x5BD5E313828182D6, 0x7C528F6790000001},  // -42
    {0x4977E8DC68679BDF, 0x16A872B940000001},  // -41
    {0x758CA7C70D7292FE, 0x5773EAC200000001},  // -40
    {0x5E0A1FD271287598, 0x45F6556800000001},  // -39
    {0x4B3B4CA85A86C47A, 0x04C5112000000001},  // -38
    {0x785EE10D5DA46D90, 0x07A1B50000000001},  // -37
    {0x604BE73DE4838AD9, 0x52E7C40000000001},  // -36
    {0x4D0985CB1D3608AE, 0x0F1FD00000000001},  // -35
    {0x7B426FAB61F00DE3, 0x31CC800000000001},  // -34
    {0x629B8C891B267182, 0x5B0A000000000001},  // -33
    {0x4EE2D6D415B85ACE, 0x7C08000000000001},  // -32
    {0x7E37BE2022C0914B, 0x1340000000000001},  // -31
    {0x64F964E68233A76F, 0x2900000000000001},  // -30
    {0x50C783EB9B5C85F2, 0x5400000000000001},  // -29
    {0x409F9CBC7C4A04C2, 0x1000000000000001},  // -28
    {0x6765C793FA10079D, 0x0000000000000001},  // -27
    {0x52B7D2DCC80CD2E4, 0x0000000000000001},  // -26
    {0x422CA8B0A00A4250, 0x0000000000000001},  // -25
    {0x69E10DE76676D080, 0x0000000000000001},  // -24
    {0x54B40B1F852BDA00, 0x0000000000000001},  // -23
    {0x43C33C1937564800, 0x0000000000000001},  // -22
    {0x6C6B935B8BBD4000, 0x0000000000000001},  // -21
    {0x56BC75E2D6310000, 0x0000000000000001},  // -20
    {0x4563918244F40000, 0x0000000000000001},  // -19
    {0x6F05B59D3B200000, 0x0000000000000001},  // -18
    {0x58D15E1762800000, 0x0000000000000001},  // -17
    {0x470DE4DF82000000, 0x0000000000000001},  // -16
    {0x71AFD498D0000000, 0x0000000000000001},  // -15
    {0x5AF3107A40000000, 0x0000000000000001},  // -14
    {0x48C2739500000000, 0x0000000000000001},  // -13
    {0x746A528800000000, 0x0000000000000001},  // -12
    {0x5D21DBA000000000, 0x0000000000000001},  // -11
    {0x4A817C8000000000, 0x0000000000000001},  // -10
    {0x7735940000000000, 0x0000000000000001},  // -9
    {0x5F5E100000000000, 0x0000000000000001},  // -8
    {0x4C4B400000000000, 0x0000000000000001},  // -7
    {0x7A12000000000000, 0x0000000000000001},  // -6
    {0x61A8000000000000, 0x0000000000000001},  // -5
    {0x4E20000000000000, 0x0000000000000001},  // -4
    {0x7D00000000000000, 0x0000000000000001},  // -3
    {0x6400000000000000, 0x0000000000000001},  // -2
    {0x5000000000000000, 0x0000000000000001},  // -1
    {0x4000000000000000, 0x0000000000000001},  // 0
    {0x6666666666666666, 0x3333333333333334},  // 1
    {0x51EB851EB851EB85, 0x0F5C28F5C28F5C29},  // 2
    {0x4189374BC6A7EF9D, 0x5916872B020C49BB},  // 3
    {0x68DB8BAC710CB295, 0x74F0D844D013A92B},  // 4
    {0x53E2D6238DA3C211, 0x43F3E0370CDC8755},  // 5
    {0x431BDE82D7B634DA, 0x698FE69270B06C44},  // 6
    {0x6B5FCA6AF2BD215E, 0x0F4CA41D811A46D4},  // 7
    {0x55E63B88C230E77E, 0x3F70834ACDAE9F10},  // 8
    {0x44B82FA09B5A52CB, 0x4C5A02A23E254C0D},  // 9
    {0x6DF37F675EF6EADF, 0x2D5CD10396A21347},  // 10
    {0x57F5FF85E592557F, 0x3DE3DA69454E75D3},  // 11
    {0x465E6604B7A84465, 0x7E4FE1EDD10B9175},  // 12
    {0x709709A125DA0709, 0x4A19697C81AC1BEF},  // 13
    {0x5A126E1A84AE6C07, 0x54E1213067BCE326},  // 14
    {0x480EBE7B9D58566C, 0x43E74DC052FD8285},  // 15
    {0x734ACA5F6226F0AD, 0x530BAF9A1E626A6D},  // 16
    {0x5C3BD5191B525A24, 0x426FBFAE7EB521F1},  // 17
    {0x49C97747490EAE83, 0x4EBFCC8B9890E7F4},  // 18
    {0x760F253EDB4AB0D2, 0x4ACC7A78F41B0CBA},  // 19
    {0x5E72843249088D75, 0x223D2EC729AF3D62},  // 20
    {0x4B8ED0283A6D3DF7, 0x34FDBF05BAF29781},  // 21
    {0x78E480405D7B9658, 0x54C931A2C4B758CF},  // 22
    {0x60B6CD004AC94513, 0x5D6DC14F03C5E0A5},  // 23
    {0x4D5F0A66A23A9DA9, 0x31249AA59C9E4D51},  // 24
    {0x7BCB43D769F762A8, 0x4EA0F76F60FD4882},  // 25
    {0x63090312BB2C4EED, 0x254D92BF80CAA068},  // 26
    {0x4F3A68DBC8F03F24, 0x1DD7A89933D54D20},  // 27
    {0x7EC3DAF941806506, 0x62F2A75B86221500},  // 28
    {0x65697BFA9ACD1D9F, 0x025BB91604E810CD},  // 29
    {0x51212FFBAF0A7E18, 0x684960DE6A5340A4},  // 30
};
constexpr int max_k = min_k + static_cast<int>(sizeof g / sizeof g[0]) - 1;

// floor(q * log10 2), floor(log10(3/4 * 2^q)) and floor(e * log2 10), exact
// far beyond the range used here.
constexpr int floor_log10_pow2(int q) { return static_cast<int>((q * 661971961083LL) >> 41); }
constexpr int floor_log10_three_quarters_pow2(int q) {
  return static_cast<int>((q * 661971961083LL - 274743187321LL) >> 41);
}
constexpr int floor_log2_pow10(int e) { return static_cast<int>((e * 913124641741LL) >> 38); }
static_assert(floor_log10_three_quarters_pow2(min_q) >= min_k && floor_log10_pow2(max_q) <= max_k,
              "the table covers every exponent taken");

using u128 = unsigned __int128;

// g * cp / 2^127, rounded to odd: the last bit says whether anything was cut.
std::uint64_t scaled(const std::uint64_t* g_k, std::uint64_t cp) {
  const std::uint64_t x1 = static_cast<std::uint64_t>((static_cast<u128>(g_k[1]) * cp) >> 64);
  const u128 y = static_cast<u128>(g_k[0]) * cp;
  const std::uint64_t y0 = static_cast<std::uint64_t>(y), y1 = static_cast<std::uint64_t>(y >> 64);
  const std::uint64_t z = (y0 >> 1) + x1;
  const std::uint64_t vbp = y1 + (z >> 63);
  constexpr std::uint64_t mask63 = (std::uint64_t{1} << 63) - 1;
  return vbp | (((z & mask63) + mask63) >> 63);
}

// Gives the length, or 0 when `value` is outside the range (or not normal).
// Out of line, so that the short decimals' path stays a small function.
template <bool Mark>
[[gnu::noinline]] int general_to(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int q = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
  if (q < min_q || q > max_q) return 0;
  const std::uint64_t c_min = std::uint64_t{1} << 52;
  const std::uint64_t c = c_min | (bits & (c_min - 1));
  const unsigned out_of_interval = static_cast<unsigned>(c & 1);  // an odd significand's bounds round away
  const std::uint64_t cb = c << 2, cbr = cb + 2;
  // A power of two has a nearer neighbour below.
  const std::uint64_t cbl = c != c_min ? cb - 2 : cb - 1;
  const int k = c != c_min ? floor_log10_pow2(q) : floor_log10_three_quarters_pow2(q);
  const int h = q + floor_log2_pow10(-k) + 2;
  const std::uint64_t* g_k = g[k - min_k];
  const std::uint64_t vb = scaled(g_k, cb << h), vbl = scaled(g_k, cbl << h), vbr = scaled(g_k, cbr << h);

  const bool negative = (bits >> 63) != 0;
  const std::uint64_t s = vb >> 2;  // at least 10^15 for a normal value
  const std::uint64_t sp10 = s / 10 * 10, tp10 = sp10 + 10;
  const bool upin = vbl + out_of_interval <= sp10 << 2;
  const bool wpin = (tp10 << 2) + out_of_interval <= vbr;
  if (upin != wpin) return decimal_to(out, negative, upin ? sp10 : tp10, k, false, Mark);
  const std::uint64_t t = s + 1;
  const bool uin = vbl + out_of_interval <= s << 2;
  const bool win = (t << 2) + out_of_interval <= vbr;
  if (uin != win) return decimal_to(out, negative, uin ? s : t, k, false, Mark);
  // Both in: the nearer, the even one on a tie.
  const std::int64_t cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
  return decimal_to(out, negative, cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k, false, Mark);
}

template <bool Mark>
int shortest_to(char* out, double value) {
  if (value == 0) {  // every z of a flat drawing
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    *p++ = '0';
    if (Mark) {
      std::memcpy(p, ".0", 2);
      p += 2;
    }
    return static_cast<int>(p - out);
  }
  if (const int n = short_decimal_to<Mark>(out, value)) return n;
  if (const int n = general_to<Mark>(out, value)) return n;
  int n = static_cast<int>(std::to_chars(out, out + real_text_bytes, value).ptr - out);
  if (Mark && std::memchr(out, '.', static_cast<std::size_t>(n)) == nullptr &&
      std::memchr(out, 'e', static_cast<std::size_t>(n)) == nullptr) {
    std::memcpy(out + n, ".0", 2);
    n += 2;
  }
  return n;
}

}  // namespace

int shortest_real_to(char* out, double value) { return shortest_to<false>(out, value); }

int format_real_to(char* out, double value) {
  auto put = [out](std::string_view word) {
    word.copy(out, word.size());
    return static_cast<int>(word.size());
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
  // The longest shortest form, "-2.2250738585072014e-308", has 24 characters.
  return shortest_to<true>(out, value);
}

namespace {

// 0, the short decimals and the words; 0 when the number needs the search.
int unsearched_script_number_to(char* out, double value) {
  if (value == 0) {
    *out = '0';
    return 1;
  }
  if (const int n = short_decimal_to<false, true>(out, value)) return n;
  if (std::isfinite(value)) return 0;
  std::memcpy(out, "null", 4);
  return 4;
}

int searched_script_number_to(char* out, double value) {
  if (const int n = general_to<false>(out, value)) return n;
  return static_cast<int>(std::to_chars(out, out + real_text_bytes, value).ptr - out);
}

}  // namespace

int script_number_to(char* out, double value) {
  if (const int n = unsearched_script_number_to(out, value)) return n;
  return searched_script_number_to(out, value);
}

int ScriptNumbers::to(char* out, double value) {
  if (const int n = unsearched_script_number_to(out, value)) return n;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const auto at = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits));
  Slot& slot = slots_[at];
  if (slot.bits == bits) {
    std::memcpy(out, slot.text, sizeof slot.text);
    return sizes_[at];
  }
  const int n = searched_script_number_to(out, value);
  if (n <= static_cast<int>(sizeof slot.text)) {
    slot.bits = bits;
    std::memcpy(slot.text, out, static_cast<std::size_t>(n));
    sizes_[at] = static_cast<unsigned char>(n);
  }
  return n;
}

std::string format_real(double value) {
  char buffer[real_text_bytes];
  return std::string(buffer, static_cast<std::size_t>(format_real_to(buffer, value)));
}

int format_coordinate_to(char* out, double value) { return format_real_to(out, value + 0.0); }

int rounded_real_to(char* out, double value, int decimals) {
  static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  const double scaled = std::nearbyint(value * powers[decimals]);
  if (!(std::fabs(scaled) < 1e15)) return shortest_real_to(out, value + 0.0);
  auto n = static_cast<long long>(scaled);
  char* p = out;
  if (n < 0) {
    *p++ = '-';
    n = -n;
  } else if (n == 0) {
    *p = '0';
    return 1;
  }
  const auto unit = static_cast<long long>(powers[decimals]);
  const long long whole = n / unit;
  long long fraction = n % unit;
  int digits = decimals;
  while (digits > 0 && fraction % 10 == 0 && fraction != 0) {
    fraction /= 10;
    --digits;
  }
  p = std::to_chars(p, out + real_text_bytes, whole).ptr;
  if (fraction != 0) {
    *p++ = '.';
    for (int i = digits - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += digits;
  }
  return static_cast<int>(p - out);
}

std::string grouped_digits(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string hex_digits(std::uint64_t n) {
  char text[2 + 16];
  const auto end = std::to_chars(text + 2, text + sizeof text, n, 16).ptr;
  text[0] = '0';
  text[1] = 'x';
  return std::string(text, end);
}

}  // namespace mxd
