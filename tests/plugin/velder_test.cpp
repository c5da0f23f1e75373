// The library input as the host drives it, built into the test: registration,
// the channels it forwards, and one translator per figure object.
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mxdbuild/mxd_drawing.h"
#include "plugin/wmx_velder.h"
#include "wmx_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both kinds of bad content in the failure cases, a wrong value and a cut file, give the host this
// one general message.
const char* const unsupported_data = "This file contains unsupported data and could not be read\n";

// The channels the framework base was given, which only a derived class sees.
class ExposedVelder : public wmxVelder {
 public:
  using wmxVelder::wmxVelder;
  using trnabsLibInput::error;
  using trnabsLibInput::output;
};

// A library input with its channels connected, ready to read. `app` must stay declared before
// `velder`, which is constructed with its address.
struct Plugin {
  trnabsAppInfo app{utString("plugin test")};
  ExposedVelder velder{&app};
  wmxtest::RecordingOutput output{"output"};
  wmxtest::RecordingOutput error{"error"};
  trnabsContext context;

  Plugin() {
    velder.set_output(&output);
    velder.set_error(&error);
  }
  int read(const std::string& path) {
    trnabsIfStream stream{utString(path.c_str())};
    return velder.read_input(context, stream);
  }
  // The temporary file is gone when this returns, so whatever a test asks of the translators
  // afterwards has to work without it.
  int read(const MxdBytes& bytes) {
    wmxtest::TempFile file(bytes.bytes());
    return read(file.path());
  }
  // The names of the translators, in the order the host walks them.
  std::vector<std::string> names() {
    std::vector<std::string> names;
    // The input keeps one current position, so the walk has to start with a rewind whatever was
    // done before.
    velder.rewind();
    for (int i = 0; i < velder.num_objects(); ++i, ++velder) {
      // A new set for each object, so that a translator that sets no name shows up as "(no name)"
      // and not under the name before it.
      trnabsAttributeSet set;
      velder.attributes(set);
      names.emplace_back(set.name() ? set.name()->text().c_str() : "(no name)");
    }
    return names;
  }
};

TEST(Registration, GivesTheWinmaxValuesThroughTheFrameworkInterface) {
  Plugin plugin;
  const trnabsLibBase& base = plugin.velder;
  EXPECT_STREQ(base.library_name(), "velder");
  EXPECT_STREQ(base.option(), "WINMAX");
  EXPECT_EQ(base.database_number(), 141);
  EXPECT_STREQ(base.file_filter(), "WinMAX Files (*.mxd)|*.mxd");
  EXPECT_STREQ(base.format_name(), "WinMAX");
  ASSERT_TRUE(base.translator_category());
  EXPECT_EQ(base.translator_category()->name(), utString("APPLICATION"));

  // The set starts with other values to show that the call adds to it and does not replace it. The
  // extensions below get the same check with nothing added.
  std::set<int> file_types{truUNKNOWN, 99};
  base.add_file_types(file_types);
  EXPECT_EQ(file_types, (std::set<int>{truUNKNOWN, static_cast<int>(truWINMAX), 99}));
  std::set<utString> extensions{utString("dxf")};
  base.add_extensions(extensions);
  EXPECT_EQ(extensions, std::set<utString>{utString("dxf")});
  std::set<utString> none;
  base.add_extensions(none);
  EXPECT_THAT(none, IsEmpty());
}

TEST(ReadInput, AddsOneTranslatorPerObjectInObjectOrder) {
  Plugin plugin;
  // Five objects: a line, a text, a dimension group with one member, and the
  // two holes of a group, which come last.
  EXPECT_EQ(plugin.read(MxdDrawing()
                            .line({}, {}, {1, 0, 0})
                            .hole_group({}, 1.0, {{1, 1, 0}, {2, 2, 0}})
                            .text({}, {.string_index = 0, .height = 2.0f})
                            .dim_info()
                            .dim_line({.continue_flag = 1}, {}, {1, 0, 0})
                            .text_string("T")
                            .build()),
            1);
  EXPECT_EQ(plugin.velder.num_objects(), 5);
  // The five records are numbered 1 to 5 in the order they were built. The hole group is number 2
  // but its holes come last, each with its own suffix, and the dimension line, number 5, has no
  // translator because it belongs to the group of wx4.
  EXPECT_THAT(plugin.names(), ElementsAre("wx1", "wx3", "wx4", "wx2_Hole_0", "wx2_Hole_1"));
  EXPECT_THAT(plugin.error.messages(), IsEmpty());

  // Each translator still reaches its figure: the host can make every item.
  struct Sink : trnabsLibSink {
    // Keeps the items it is handed by moving them, so they can be checked after the walk.
    std::vector<trnabsItem> items;
    void add_item(trnabsItem&& item) override { items.push_back(std::move(item)); }
  } sink;
  trnabsInterface host;
  plugin.velder.rewind();
  for (int i = 0; i < plugin.velder.num_objects(); ++i, ++plugin.velder) {
    trnabsAttributeSet set;
    plugin.velder.attributes(set);
    EXPECT_FALSE(plugin.velder.send_to(set, host, sink).failed()) << i;
  }
  // Fatal, because the checks below index the items.
  ASSERT_EQ(sink.items.size(), 5u);
  // In the order of the names above: line, text, dimension group, then the two holes, which arrive
  // as curves.
  const trnabsItem::Kind kinds[] = {trnabsItem::kCurve, trnabsItem::kText, trnabsItem::kCompound,
                                    trnabsItem::kCurve, trnabsItem::kCurve};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(sink.items[i].kind, kinds[i]) << i;
  // The dimension line that got no translator of its own is found here, as the compound's one
  // member.
  EXPECT_EQ(sink.items[2].members.size(), 1u);
}

TEST(ReadInput, ADrawingWithoutFiguresReadsWithNoTranslators) {
  Plugin plugin;
  EXPECT_EQ(plugin.read(MxdDrawing().text_string("unused").build()), 1);
  EXPECT_EQ(plugin.velder.num_objects(), 0);
  plugin.velder.rewind();
  // With nothing to stand on, the first increment already reports the end.
  EXPECT_EQ(++plugin.velder, 0);
  EXPECT_THAT(plugin.error.messages(), IsEmpty());
}

TEST(ReadInput, AFailedReadAddsNoTranslators) {
  // Each case does its own read through a plain function pointer, so a path and a built drawing
  // fit in the same table. The lambdas may not capture anything.
  struct Case {
    const char* name;
    std::string message;
    int (*read)(Plugin&);
  };
  // The hole group asks for three positions from index 0 while the table has two, so index 2 is
  // out of range. The cut file keeps 63 of the 64 bytes of its only record.
  const Case cases[] = {
      {"MissingFile", "Error: Could not open file '/nonexistent/drawing.mxd'\n",
       [](Plugin& p) { return p.read(std::string("/nonexistent/drawing.mxd")); }},
      // The read fails after two holes were made; they must not reach the host.
      {"HolePositionOutOfRange", unsupported_data,
       [](Plugin& p) {
         return p.read(MxdDrawing().line({}, {}, {1, 0, 0}).hole({}, 3, 1.0, 0).hole_position({}).hole_position({})
                           .build());
       }},
      {"CutInTheLastField", unsupported_data,
       [](Plugin& p) { return p.read(MxdDrawing().line({}, {}, {1, 0, 0}).build().truncate(24576 + 63)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new input for each case, so neither objects nor messages carry over from the one before.
    Plugin plugin;
    EXPECT_EQ(c.read(plugin), 0);
    EXPECT_EQ(plugin.velder.num_objects(), 0);
    EXPECT_THAT(plugin.error.messages(), ElementsAre(c.message));
  }
}

TEST(Channels, EachIsForwardedToTheFileAndToTheFrameworkBase) {
  trnabsAppInfo app{utString("plugin test")};
  ExposedVelder velder(&app);
  wmxtest::RecordingOutput output("output"), error("error");
  trnabsContext context;
  trnabsIfStream missing{utString("/nonexistent/drawing.mxd")};

  // Without an error channel the read still returns 0, and the message is not kept: after the
  // channel is set, only the second attempt's message arrives.
  EXPECT_EQ(velder.read_input(context, missing), 0);  // no channel yet: the message is dropped
  EXPECT_THAT(error.messages(), IsEmpty());

  velder.set_error(&error);
  EXPECT_EQ(velder.error(), &error);
  // Setting one channel must leave the other as it was.
  EXPECT_EQ(velder.output(), nullptr);
  EXPECT_EQ(velder.read_input(context, missing), 0);
  EXPECT_THAT(error.messages(), ElementsAre("Error: Could not open file '/nonexistent/drawing.mxd'\n"));

  // Warnings of the figures go to the output channel.
  velder.set_output(&output);
  EXPECT_EQ(velder.output(), &output);
  // The line starts at z = 1 and ends at z = 0. A height off the plane is only worth a warning, so
  // the read still succeeds.
  wmxtest::TempFile lifted(MxdDrawing().line({}, {0, 0, 1}, {1, 0, 0}).build().bytes());
  trnabsIfStream stream{utString(lifted.path().c_str())};
  EXPECT_EQ(velder.read_input(context, stream), 1);
  EXPECT_THAT(output.messages(), ElementsAre("Warning: expecting zero in z axis (wx1)\n"));
  // Still the one message from the missing file: the warning did not reach the error channel as
  // well.
  EXPECT_EQ(error.messages().size(), 1u);
}

}  // namespace
