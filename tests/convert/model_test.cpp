// The model's compact item: every kind of geometry survives copies, moves and
// replacement, and names of every length keep their bytes.
#include "convert/model/model.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/formats/json/json_writer.h"
#include "model_builder.h"

namespace mxd {
namespace {

using namespace test;

// Everything the writers can see of an item.
std::string json_of(const Item& item) {
  std::ostringstream out;
  write_json(model_of({item}), out);
  return out.str();
}

// An item with the name that SCOPED_TRACE shows when a check on it fails.
struct Case {
  const char* name;
  Item item;
};

std::vector<Case> every_kind() {
  // The braces make an initializer list, whose elements the vector copies, so the copy constructor
  // has already run on each item before a test sees it. The compound holds another compound, which
  // makes copying recurse.
  return {
      {"Line", line({1, 2, 3}, {4, 5, 6}).name("wx1").layer(2, "A").colour(3).font("dashed", {2, 1}).width(0.5)},
      {"Circle", circle({1, 2, 0}, 3).name("wx2")},
      {"Arc", arc({1, 2, 0}, 3, 0.5, 1.5).colour({})},
      {"Polyline", polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}).name("wx4")},
      {"FailedCurve", line({}, {1, 1, 0}).name("wx5").failed()},
      {"Text", text("ABC", {1, 1, 0}, 2.5, 0.3, 4, "ISO").name("wx6")},
      {"FailedText", text("ABC", {}, 1).failed()},
      {"Compound", compound({line({}, {1, 0, 0}).name("wx7wx8"), polyline({{0, 0, 0}, {2, 2, 0}}),
                             text("10", {}, 1), compound({circle({}, 1)})})
                       .name("wx7")},
      {"EmptyCompound", compound({})},
  };
}

TEST(ModelItem, CopiesAndMovesKeepEveryKindOfGeometry) {
  for (const Case& c : every_kind()) {
    SCOPED_TRACE(c.name);
    // Taken before the first copy, so the later comparisons do not depend on the state the copies
    // leave behind.
    const std::string expected = json_of(c.item);
    Item copy = c.item;
    EXPECT_EQ(json_of(copy), expected);
    Item moved = std::move(copy);
    EXPECT_EQ(json_of(moved), expected);
    // Reading the moved-from item is intended: it must have given its geometry away, or two items
    // would own the same one.
    EXPECT_FALSE(copy.curve());
    EXPECT_FALSE(copy.text());
    EXPECT_TRUE(copy.members().empty());

    // Assignment over every other kind frees what was there (the sanitizer
    // build checks) and leaves exactly the new item.
    for (const Case& other : every_kind()) {
      // Nine kinds over nine give 81 pairs, each tried by copy and by move, including a kind over
      // itself.
      Item target = other.item;
      target = c.item;
      EXPECT_EQ(json_of(target), expected) << "over " << other.name;
      Item moved_over = other.item;
      Item source = c.item;
      moved_over = std::move(source);
      EXPECT_EQ(json_of(moved_over), expected) << "moved over " << other.name;
    }
    Item self = c.item;
    // The *& keeps compilers from warning about a plain self-assignment. An assignment that freed
    // its old geometry before copying would read freed memory here.
    self = *&self;
    EXPECT_EQ(json_of(self), expected);
  }
}

TEST(ModelItem, EachFieldIsSetOnlyForItsOwnKind) {
  const Item l = line({}, {1, 0, 0});
  EXPECT_TRUE(l.curve());
  EXPECT_FALSE(l.text());
  EXPECT_TRUE(l.members().empty());
  // A loop over members() needs no check of the kind first: for a curve the range is empty.
  EXPECT_EQ(l.members().begin(), l.members().end());

  const Item t = text("A", {}, 1);
  EXPECT_FALSE(t.curve());
  EXPECT_TRUE(t.text());
  EXPECT_EQ(t.text()->string, "A");
  EXPECT_TRUE(t.members().empty());

  const Item c = compound({line({}, {}), line({}, {})});
  EXPECT_FALSE(c.curve());
  EXPECT_FALSE(c.text());
  EXPECT_EQ(c.members().size(), 2u);
  EXPECT_EQ(c.compound_class, "annDimension");

  Item replaced = polyline({{0, 0, 0}, {1, 1, 1}});
  replaced.set_text(Text{"B", "f", 1, 0, {}, {}, {}});
  EXPECT_EQ(replaced.kind, Item::Kind::kText);
  EXPECT_FALSE(replaced.curve());
  // Clearing drops the geometry but not the kind, which is the state of a failed item: still a
  // text, with nothing to show for it.
  replaced.clear_geometry();
  EXPECT_EQ(replaced.kind, Item::Kind::kText);
  EXPECT_FALSE(replaced.text());
}

TEST(ModelName, KeepsEveryLengthAroundTheInlineLimit) {
  // The lengths just below, at and just above inline_bytes catch an off-by-one in the choice of
  // storage, and 300 is well past it.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, Name::inline_bytes - 1, Name::inline_bytes,
                        Name::inline_bytes + 1, std::size_t{300}}) {
    SCOPED_TRACE(n);
    std::string text(n, 'x');
    // Cycling letters instead of one repeated letter make a shifted or partly copied name show.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    const Name name(text);
    EXPECT_EQ(name.size(), n);
    EXPECT_EQ(name.view(), text);
    EXPECT_EQ(name.c_str()[n], '\0');
    Name copy = name;
    EXPECT_EQ(copy, text);
    Name assigned("short");
    assigned = name;
    EXPECT_EQ(assigned.str(), text);
    Name moved = std::move(assigned);
    EXPECT_EQ(moved, text);
    EXPECT_TRUE(assigned.empty());
    // The view points into the bytes about to be replaced, so the assignment must secure them
    // before it overwrites or frees anything. With n = 300 it keeps the 150 bytes from offset 150
    // on.
    moved = moved.view().substr(n / 2);  // from its own bytes
    EXPECT_EQ(moved, text.substr(n / 2));
  }
  // The length counts, not the first zero byte: a, zero and b make three.
  EXPECT_EQ(Name(std::string("a\0b", 3)).size(), 3u);
}

TEST(ModelAttributes, ColourTellsDefaultFromEveryNumber) {
  Attributes a;
  EXPECT_FALSE(a.colour);
  // Zero, -1 and both ends of int are valid numbers, so none of them can double as the mark for
  // "default". The smallest is written as a difference because 2147483648 does not fit an int
  // literal.
  for (int number : {0, 7, -1, 2147483647, -2147483647 - 1}) {
    a.colour = number;
    ASSERT_TRUE(a.colour);
    EXPECT_EQ(*a.colour, number);
  }
  a.colour = std::optional<int>();
  EXPECT_FALSE(a.colour);
  EXPECT_EQ(a.colour, std::nullopt);
}

TEST(ModelClassName, SameNamesCompareEqualAndKeepTheirText) {
  const ClassName a("annDimension"), b(std::string("annDimension")), other("annOther");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  EXPECT_EQ(other.str(), "annOther");
  EXPECT_TRUE(ClassName().empty());
}

// Threads name compounds while others read names: more names than one
// chunk of the table holds, each made on every thread.
TEST(ModelClassName, NamesMadeOnSeveralThreadsAtOnceAreOneEach) {
  constexpr int num_threads = 4, num_names = 600;
  std::vector<std::vector<ClassName>> made(num_threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < num_threads; ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < num_names; ++i) {
        // Thread 0 starts at name 0, thread 1 at 151, thread 2 at 302 and thread 3 at 453, so a
        // name may be new to the table on one thread and known on another.
        const int k = (i + t * 151) % num_names;  // each thread in another order
        // Each thread appends to its own inner vector, and the outer one has its full size before
        // any thread starts, so made needs no lock. It is compared only after the joins.
        made[t].emplace_back("threaded" + std::to_string(k));
        EXPECT_EQ(made[t].back().str(), "threaded" + std::to_string(k));
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 1; t < num_threads; ++t)
    for (int i = 0; i < num_names; ++i) {
      const ClassName& first = made[0][static_cast<std::size_t>(i)];
      // Undoes the shift to find where thread t put name i. For t = 3 and i = 0 that is (0 - 453 +
      // 600) % 600 = 147, and 147 + 453 wraps to 0. Adding num_names keeps the index from going
      // negative.
      const ClassName& same = made[t][static_cast<std::size_t>((i - t * 151 % num_names + num_names) % num_names)];
      EXPECT_EQ(same, first) << first.str();
    }
}

}  // namespace
}  // namespace mxd
