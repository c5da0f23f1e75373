// Walking a library input's translators as the host does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake_translators.h"
#include "host/trnabs_lib.h"

namespace {

class FakeInput : public trnabsLibInputEx {
 public:
  explicit FakeInput(std::vector<trnabsTranslatorcoPrf> translators)
      : trnabsLibInputEx(nullptr), translators_(std::move(translators)) {}
  const char* library_name() const override { return "fake"; }
  const char* option() const override { return "FAKE"; }
  int database_number() const override { return 1; }
  void add_file_types(std::set<int>& file_types) const override { file_types.insert(truWINMAX); }
  void add_extensions(std::set<utString>&) const override {}
  const char* file_filter() const override { return "Fake (*.f)|*.f"; }
  const char* format_name() const override { return "Fake"; }
  int read_input(const trnabsContext&, trnabsIfStream&) override {
    for (const auto& translator : translators_) add_translator(translator);
    return 1;
  }

 private:
  std::vector<trnabsTranslatorcoPrf> translators_;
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
  for (int i = 0; i < input.num_objects(); ++i, ++input) {
    trnabsAttributeSet set;
    input.attributes(set);
    statuses.push_back(input.send_to(set, host, sink).status());
  }
  return statuses;
}

FakeInput read_three() {
  FakeInput input({trnabsTranslatorcoPrf(new FakeCurve("wx1")),
                   trnabsTranslatorcoPrf(new FakeCurve("wx2", FakeCurve::kFails)),
                   trnabsTranslatorcoPrf(new FakeText)});
  trnabsIfStream stream(utString("drawing.mxd"));
  EXPECT_EQ(input.read_input(trnabsContext(), stream), 1);
  return input;
}

TEST(LibInput, TheHostWalksEveryTranslatorInTheOrderAdded) {
  FakeInput input = read_three();
  EXPECT_EQ(input.num_objects(), 3);
  Sink sink;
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
  EXPECT_EQ(++input, 1);
  EXPECT_EQ(++input, 1);
  EXPECT_EQ(++input, 0);
  EXPECT_EQ(++input, 0);

  trnabsAttributeSet set;
  input.attributes(set);
  EXPECT_FALSE(set.has(trnabsNAME));
  Sink sink;
  trnabsInterface host;
  EXPECT_EQ(input.send_to(set, host, sink).status(), trnabsFAILURE);
  EXPECT_TRUE(sink.items.empty());

  input.rewind();
  input.attributes(set);
  EXPECT_EQ(set.name()->text(), utString("wx1"));
}

TEST(LibInput, AnInputWithoutTranslatorsGivesNoItems) {
  FakeInput input({});
  Sink sink;
  EXPECT_EQ(input.num_objects(), 0);
  EXPECT_TRUE(walk(input, sink).empty());
  input.rewind();
  EXPECT_EQ(++input, 0);
  trnabsAttributeSet set;
  trnabsInterface host;
  EXPECT_EQ(input.send_to(set, host, sink).status(), trnabsFAILURE);
  EXPECT_TRUE(sink.items.empty());
}

}  // namespace
