// Walking a library input's translators as the host does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake_translators.h"
#include "host/trnabs_lib.h"

namespace {

// These tests drive an input the way the host does and look at the items that reach a sink.
// FakeInput holds ready-made translators, and read_input passes them to the base, which owns the
// cursor. From there a test either walks them by hand, with rewind, then attributes and send_to at
// each position, or calls process_all, which empties the input. In a walk, attributes must fill
// the set before send_to is given it.
class FakeInput : public trnabsLibInputEx {
 public:
  // `give_away`: the read hands its translators over and keeps no share.
  explicit FakeInput(std::vector<trnabsTranslatorcoPrf> translators, bool give_away = false)
      : trnabsLibInputEx(nullptr), translators_(std::move(translators)), give_away_(give_away) {}
  const char* library_name() const override { return "fake"; }
  const char* option() const override { return "FAKE"; }
  int database_number() const override { return 1; }
  void add_file_types(std::set<int>& file_types) const override { file_types.insert(truWINMAX); }
  void add_extensions(std::set<utString>&) const override {}
  const char* file_filter() const override { return "Fake (*.f)|*.f"; }
  const char* format_name() const override { return "Fake"; }
  int read_input(const trnabsContext&, trnabsIfStream&) override {
    // The handle is copied, so the base and translators_ share each translator until the list is
    // cleared.
    for (const auto& translator : translators_) add_translator(translator);
    // After this a second read would add nothing, as the list is empty.
    if (give_away_) translators_.clear();
    return 1;
  }

 private:
  std::vector<trnabsTranslatorcoPrf> translators_;
  bool give_away_;
};

// Counts its own end.
class CountedCurve : public FakeCurve {
 public:
  CountedCurve(const char* name, int& num_destroyed) : FakeCurve(name), num_destroyed_(num_destroyed) {}
  ~CountedCurve() override { ++num_destroyed_; }

 private:
  // Refers to the test's counter, which must outlive the curve because the destructor writes to
  // it.
  int& num_destroyed_;
};

class Sink : public trnabsLibSink {
 public:
  void add_item(trnabsItem&& item) override { items.push_back(std::move(item)); }
  std::vector<trnabsItem> items;
};

// The host's walk: rewind, then attributes and send_to for each translator.
std::vector<int> walk(trnabsLibInputEx& input, Sink& sink) {
  std::vector<int> statuses;
  trnabsInterface host;
  input.rewind();
  // The bound is the number of objects, not the result of the increment, so a translator that
  // fails does not end the walk.
  for (int i = 0; i < input.num_objects(); ++i, ++input) {
    // A new set for each translator keeps keys of one item from turning up in the next.
    trnabsAttributeSet set;
    input.attributes(set);
    statuses.push_back(input.send_to(set, host, sink).status());
  }
  return statuses;
}

// Gives a curve that works, one that fails and a text, in that order. The input keeps its own
// share of them, so it can be walked repeatedly.
FakeInput read_three() {
  FakeInput input({trnabsTranslatorcoPrf(new FakeCurve("wx1")),
                   trnabsTranslatorcoPrf(new FakeCurve("wx2", FakeCurve::kFails)),
                   trnabsTranslatorcoPrf(new FakeText)});
  // The name has no effect on the result: FakeInput ignores both the context and the stream.
  trnabsIfStream stream(utString("drawing.mxd"));
  EXPECT_EQ(input.read_input(trnabsContext(), stream), 1);
  return input;
}

TEST(LibInput, TheHostWalksEveryTranslatorInTheOrderAdded) {
  FakeInput input = read_three();
  EXPECT_EQ(input.num_objects(), 3);
  Sink sink;
  // A failure is reported in the status, yet its item still reaches the sink, so three statuses go
  // with three items.
  EXPECT_EQ(walk(input, sink), (std::vector<int>{trnabsSUCCESS, trnabsFAILURE, trnabsSUCCESS}));
  ASSERT_EQ(sink.items.size(), 3u);
  EXPECT_EQ(name_of(sink.items[0]), "wx1");
  EXPECT_TRUE(sink.items[0].curve);
  EXPECT_EQ(name_of(sink.items[1]), "wx2");  // a failed item keeps its attributes
  EXPECT_FALSE(sink.items[1].curve);
  EXPECT_EQ(sink.items[2].kind, trnabsItem::kText);

  Sink again;  // a second walk from the start gives the same items
  walk(input, again);
  EXPECT_EQ(again.items.size(), 3u);
  EXPECT_EQ(name_of(again.items[2]), "wx19");
}

TEST(LibInput, TheCursorStopsAtTheEndAndGivesNothingThere) {
  FakeInput input = read_three();
  input.rewind();
  // The increment tells whether the cursor now stands on a translator. With three of them, two
  // steps give 1, the third reaches the end and gives 0, and further steps stay there.
  EXPECT_EQ(++input, 1);
  EXPECT_EQ(++input, 1);
  EXPECT_EQ(++input, 0);
  EXPECT_EQ(++input, 0);

  trnabsAttributeSet set;
  input.attributes(set);
  EXPECT_FALSE(set.has(trnabsNAME));
  Sink sink;
  trnabsInterface host;
  // Failing at the end differs from a failing translator: here no item is added at all.
  EXPECT_EQ(input.send_to(set, host, sink).status(), trnabsFAILURE);
  EXPECT_TRUE(sink.items.empty());

  // Rewinding makes the input usable again after the end was reached. The same set can be used
  // because the earlier call wrote no name to it.
  input.rewind();
  input.attributes(set);
  EXPECT_EQ(set.name()->text(), utString("wx1"));
}

// A translator that writes every key, then ones that write only a name: each
// item has only the keys its own translator wrote.
class EveryKey : public FakeCurve {
 public:
  // Writes four of the six keys that the recorder below looks for: name, layer, curve font and
  // line width. It goes first in the test, so keys left over from it would raise the counts of the
  // later items.
  EveryKey() : FakeCurve("wx0") {}
  void attributes(trnabsAttributeSet& set) const override {
    FakeCurve::attributes(set);
    trnabsLayertrnabsAttributePtr layer;
    set.check_out(trnabsLAYER, layer);
    *layer = trnabsLayer(3, utString("WALLS"));
    trnabsCurveFonttrnabsAttributePtr font;
    set.check_out(trnabsCURVEFONT, font);
    *font = trnabsCurveFont(utString("dashed"));
    doubletrnabsAttributePtr width;
    set.check_out(trnabsLINEWIDTH, width);
    *width = 0.6;
  }
};

// The counter is read as each item arrives. wx1 arriving with a count of 1 means its translator
// had already ended before the sink got the item, so the item must not depend on its translator.
TEST(LibInput, ProcessingAllReleasesEachTranslatorOnceItsItemIsMade) {
  int num_destroyed = 0;
  // The final argument makes the read give up its shares. Otherwise translators_ would keep every
  // curve alive and the counter would stay at 0.
  FakeInput input({trnabsTranslatorcoPrf(new EveryKey), trnabsTranslatorcoPrf(new CountedCurve("wx1", num_destroyed)),
                   trnabsTranslatorcoPrf(new CountedCurve("wx2", num_destroyed)),
                   trnabsTranslatorcoPrf(new FakeCurve("wx3", FakeCurve::kFails)),
                   trnabsTranslatorcoPrf(new FakeText)},
                  true);
  trnabsIfStream stream(utString("drawing.mxd"));
  ASSERT_EQ(input.read_input(trnabsContext(), stream), 1);

  struct Seen {
    std::string name;
    int keys;
    bool curve;
    int num_destroyed;  // when the item arrived
  };
  struct Recorder : trnabsLibSink {
    // Binds to the test's counter instead of copying its value, so each add_item sees the count at
    // that moment.
    explicit Recorder(const int& n) : num_destroyed(n) {}
    void add_item(trnabsItem&& item) override {
      int keys = 0;
      for (const trnabsAttributeKey* key :
           {&trnabsNAME, &trnabsLAYER, &trnabsVISIBLE, &trnabsCOLOUR, &trnabsCURVEFONT, &trnabsLINEWIDTH})
        keys += item.attributes.has(*key);
      seen.push_back({name_of(item), keys, static_cast<bool>(item.curve), num_destroyed});
    }
    const int& num_destroyed;
    std::vector<Seen> seen;
  } sink(num_destroyed);
  trnabsInterface host;
  // The failed curve is counted as well: five translators give five items.
  EXPECT_EQ(input.process_all(host, sink), 5);

  ASSERT_EQ(sink.seen.size(), 5u);
  // Only wx1 and wx2 count their end, so the number goes 0, 1, 2 and then stays at 2 for wx3 and
  // the text.
  const Seen expected[] = {{"wx0", 4, true, 0}, {"wx1", 1, true, 1}, {"wx2", 1, true, 2},
                           {"wx3", 1, false, 2}, {"wx19", 1, false, 2}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(sink.seen[i].name, expected[i].name);
    EXPECT_EQ(sink.seen[i].keys, expected[i].keys);
    EXPECT_EQ(sink.seen[i].curve, expected[i].curve);
    EXPECT_EQ(sink.seen[i].num_destroyed, expected[i].num_destroyed);
  }
  // Nothing is left to process, so a second call returns 0 instead of sending the items again.
  EXPECT_EQ(input.num_objects(), 0);
  EXPECT_EQ(input.process_all(host, sink), 0);
}

TEST(LibInput, AnInputWithoutTranslatorsGivesNoItems) {
  FakeInput input({});
  Sink sink;
  EXPECT_EQ(input.num_objects(), 0);
  // With no objects the loop body never runs, so no status is collected.
  EXPECT_TRUE(walk(input, sink).empty());
  input.rewind();
  EXPECT_EQ(++input, 0);
  trnabsAttributeSet set;
  trnabsInterface host;
  EXPECT_EQ(input.send_to(set, host, sink).status(), trnabsFAILURE);
  EXPECT_TRUE(sink.items.empty());
}

}  // namespace
