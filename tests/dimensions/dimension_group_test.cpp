// Dimension groups: which records a type 59 record gathers, where the reader
// goes on afterwards, and how the group reaches the host.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dimensions/wmx_dimension_group.h"
#include "dimensions/wmx_dimension_string.h"
#include "dimensions/wmx_group_translator.h"
#include "figure_checks.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_object_error.h"
#include "plugin/wmx_velder.h"
#include "reader/wmx_input_buffer.h"

using testing::ElementsAre;
using testing::IsEmpty;
using wmxtest::name_of;
using wmxtest::process;
using wmxtest::read_drawing;

namespace {

// The two header fields that the cases vary. A record's place in the vector is its index among the
// figure records, which GroupCase::stops_at refers to.
struct Record {
  int type;
  int continue_flag;
};

// One record of each kind with a plausible body; the header decides the rest.
void add_record(MxdDrawing& drawing, Record r) {
  // Only the continue flag is set. The builder fills in the rest, including record numbers that
  // count from 1, which the driver test relies on.
  const MxdRecordHeader h{.continue_flag = r.continue_flag};
  switch (r.type) {
    case mxd::DIMINFO: drawing.dim_info(h); break;
    case mxd::DIMLINE: drawing.dim_line(h, {0, 0, 0}, {1, 0, 0}); break;
    case mxd::DIMCIRCLE: drawing.dim_arc(h, {0, 0, 0}, 1, 0, 1); break;
    case mxd::DIMARROW: drawing.dim_arrow(h, {0, 0}, {-1, 1}, {-1, -1}); break;
    case mxd::DIMSTRING: drawing.dim_text(h, {.char_width = 1}); break;
    case mxd::STRING: drawing.text(h, {.char_width = 1}); break;
    case mxd::LINE: drawing.line(h, {0, 0, 0}, {1, 1, 0}); break;
    case mxd::HOLE: drawing.hole(h, 1, 2.0, 0); break;
    // Types without a builder call above, such as 3, 7 and -1 in the cases, are written as a
    // figure with that bare type number.
    default: drawing.figure({.type = r.type, .continue_flag = r.continue_flag}); break;
  }
}

MxdDrawing drawing_of(const std::vector<Record>& records) {
  MxdDrawing drawing;
  for (const Record& r : records) add_record(drawing, r);
  return drawing;
}

// Spells a figure as its class followed by its record type, and a group as its members in
// brackets. The class comes from the object and the number from the header, so "error2" says that
// a LINE record was turned into an error object.
std::string kind_of(const wmxObject& figure) {
  if (const auto* group = dynamic_cast<const wmxDimensionGroup*>(&figure)) {
    std::string text = "group(";
    // The recursion would also show a group nested in a group. No space goes before the first
    // member, which is recognised by the opening bracket still being the last character.
    for (const auto& member : group->members())
      text += (text.back() == '(' ? "" : " ") + kind_of(*member);
    return text + ")";
  }
  if (const auto* text = dynamic_cast<const wmxDimensionString*>(&figure))
    return "text" + std::to_string(text->header().type());
  // A figure that is neither a group nor a text has to be a curve object here; the reference cast
  // throws std::bad_cast for anything else, which fails the test instead of giving a wrong name.
  const auto& curve = dynamic_cast<const wmxCurveObject&>(figure);
  // The dimension classes are asked for before the plain line and arc, so a dimension figure would
  // keep its own name even if its class derived from one of those.
  const char* kind = dynamic_cast<const wmxDimensionLine*>(&figure)    ? "dimline"
                     : dynamic_cast<const wmxDimensionArc*>(&figure)   ? "dimarc"
                     : dynamic_cast<const wmxDimensionArrow*>(&figure) ? "arrow"
                     : dynamic_cast<const wmxObjectError*>(&figure)    ? "error"
                     : dynamic_cast<const wmxLine*>(&figure)           ? "line"
                     : dynamic_cast<const wmxArc*>(&figure)            ? "arc"
                                                                       : "other";
  return kind + std::to_string(curve.header().type());
}

// Lists the top-level objects in file order. Members appear only inside their group's brackets, so
// a record that was both gathered and read again would show up twice.
std::string kinds_of(const wmxFile& file) {
  std::string text;
  for (const auto& figure : file.objects()) text += (text.empty() ? "" : " ") + kind_of(*figure);
  return text;
}

// The records are written as type (continue_flag); the group's own record is
// the first. `stops_at` is where the group hands the driver the next record
// (-1: the figure records are used up).
struct GroupCase {
  const char* name;
  std::vector<Record> records;
  // What kinds_of gives for the whole file, including the figures after the group.
  const char* objects;
  // Counted from 0, with the group's own record at 0 when it comes first. The value -2 keeps a
  // case out of the driver test, which starts with a group.
  int stops_at;
};

// The rules these cases pin down: a record with a non-zero continue flag joins the group, whatever
// its type, except another 59, which starts a group of its own. A DIMSTRING with flag 0 still
// joins if the group has no text yet, and then closes it, so even a following record with flag 1
// stays outside. A STRING with flag 0 does not join. In the first case, records 1 to 4 join by
// their flag, record 5 is the closing text, and record 6 is left to the driver.
const GroupCase group_cases[] = {
    {"DimensionWithTextClosingIt",
     {{59, 0}, {12, 1}, {12, 1}, {19, 1}, {19, 1}, {18, 0}, {2, 0}},
     "group(dimline12 dimline12 arrow19 arrow19 text18) line2",
     6},
    {"SecondDimStringIsNotTaken", {{59, 0}, {18, 1}, {18, 0}}, "group(text18) text18", 2},
    {"StringNeverClosesAGroup", {{59, 0}, {8, 0}}, "group() text8", 1},
    {"StringMemberCountsAsTheText", {{59, 0}, {8, 1}, {18, 0}}, "group(text8) text18", 2},
    {"ClosingDimStringLast", {{59, 0}, {18, 0}}, "group(text18)", -1},
    {"ClosingDimStringThenAnotherRecord", {{59, 0}, {18, 0}, {12, 1}}, "group(text18) dimline12", 2},
    {"ClosingDimStringThenAGroup", {{59, 0}, {18, 0}, {59, 0}, {12, 1}}, "group(text18) group(dimline12)", 2},
    {"GroupThenGroup", {{59, 0}, {59, 0}}, "group() group()", 1},
    {"GroupThenContinuedGroup", {{59, 0}, {12, 1}, {59, 1}, {19, 1}}, "group(dimline12) group(arrow19)", 2},
    {"GroupIsTheLastRecord", {{59, 0}}, "group()", -1},
    {"MemberIsTheLastRecord", {{59, 0}, {12, 1}}, "group(dimline12)", -1},
    {"MembersUpToTheEnd", {{59, 0}, {12, 1}, {13, 1}, {19, 1}}, "group(dimline12 dimarc13 arrow19)", -1},
    {"LineInsideIsUnsupported", {{59, 0}, {2, 1}, {3, 1}}, "group(error2 error3)", -1},
    {"HoleInsideIsUnsupported", {{59, 0}, {4, 1}}, "group(error4)", -1},
    {"NegativeContinueFlagCounts", {{59, 0}, {13, -1}}, "group(dimarc13)", -1},
    {"UnknownTypeInside", {{59, 0}, {7, 1}, {-1, 1}}, "group(error7 error-1)", -1},
    {"GroupOwnContinueFlagPlaysNoPart", {{59, 1}, {12, 0}}, "group() dimline12", 1},
    {"RecordsBeforeTheGroup", {{2, 0}, {18, 1}, {59, 0}, {12, 1}, {8, 0}}, "line2 text18 group(dimline12) text8",
     -2},
};

TEST(DimensionGroupTest, GathersTheRecordsThatContinueIt) {
  for (const GroupCase& c : group_cases) {
    SCOPED_TRACE(c.name);
    // A text string after the figures shows that the reader went on from the
    // right byte, without reading a header past the last record.
    auto read = read_drawing(drawing_of(c.records).text_string("end"));
    ASSERT_EQ(read->ok, 1);
    EXPECT_EQ(kinds_of(*read->file), c.objects);
    // A HOLE inside a group becomes an error member and must not be counted as a hole group of the
    // file.
    EXPECT_EQ(read->file->num_hole_groups(), 0);
    ASSERT_EQ(read->file->strings().size(), 1u);
    EXPECT_EQ(std::string(read->file->strings()[0].view()), "end");
    // Unsupported members are silent at this stage; their message comes when the group is
    // translated.
    EXPECT_THAT(read->error.messages(), IsEmpty());
  }
}

// The constructor's contract with the driver: the header handle and the
// record position it leaves behind.
TEST(DimensionGroupTest, LeavesTheDriverAtTheFirstRecordThatIsNotAMember) {
  for (const GroupCase& c : group_cases) {
    if (c.stops_at == -2) continue;  // the group is not the first record
    SCOPED_TRACE(c.name);
    MxdDrawing drawing = drawing_of(c.records);
    // Cut to begin at the first figure record, so the offsets checked below are plain multiples of
    // the record size. The string has a name because the buffer is given a pointer into it.
    const std::string records = drawing.build().bytes().substr(mxd::figures_offset);
    wmxInputBuffer in(records.data(), records.size());
    wmxFile file(wmx_velder_record_makers());
    // As the driver does, the test reads the first record's header before it makes the group. The
    // constructor gets the header and `position` by reference and moves both on while it gathers
    // members.
    wmxAttributescoPrf header(new wmxAttributes(&file, in));
    unsigned int position = 0;
    const auto n = static_cast<unsigned int>(c.records.size());
    wmxDimensionGroup group(&file, in, header, position, n);
    if (c.stops_at < 0) {
      // With the records used up, the position equals their count, the header is marked invalid,
      // and the buffer stands right behind the last body. A larger offset would mean that bytes
      // following the figures had been taken for a header.
      EXPECT_EQ(position, n);
      EXPECT_TRUE(header->invalid());
      EXPECT_EQ(in.offset(), n * mxd::record_bytes);
    } else {
      // Otherwise the group has read one header too many to find its end, and hands it over. In
      // the first case that is position 6: the buffer is past six whole records and the seventh
      // header, ready for the LINE's body.
      EXPECT_EQ(position, static_cast<unsigned int>(c.stops_at));
      ASSERT_FALSE(header->invalid());
      EXPECT_EQ(header->type(), c.records[position].type);
      // The builder's default numbers count from 1, so the record at index 6 carries number 7.
      // This shows that the header belongs to the record at `position`.
      EXPECT_EQ(header->record_num(), position + 1);
      EXPECT_EQ(in.offset(), position * mxd::record_bytes + mxd::record_header_bytes);
    }
  }
}

TEST(DimensionGroupTest, FileEndingInsideTheGroupFailsTheRead) {
  const MxdDrawing drawing = drawing_of({{59, 0}, {12, 1}, {18, 0}});
  // The three records are the group, one continuing member and the closing text. Each cut leaves
  // the records before it whole, so the failure arises at a different stage of gathering.
  const std::size_t cuts[] = {
      MxdDrawing::body_offset(0) + 10,    // the group's own body
      MxdDrawing::record_offset(1) + 8,   // a member's header
      MxdDrawing::body_offset(1) + 30,    // a member's body
      MxdDrawing::body_offset(2) + 26,    // the closing text's body
  };
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    MxdBytes bytes = drawing.build();
    bytes.truncate(cut);
    auto read = wmxtest::read_bytes(bytes.bytes());
    EXPECT_EQ(read->ok, 0);
    // Wherever the cut falls, the user sees this one general message, and sees it once.
    EXPECT_THAT(read->error.messages(), ElementsAre("This file contains unsupported data and could not be read\n"));
    EXPECT_EQ(read->file->num_objects(), 0);  // the partly read group is dropped
  }
}

TEST(DimensionGroupTest, NameAndAttributesAreTheType59Records) {
  // The member differs from the group in layer, colour and number, so taking any of them from the
  // wrong record would show.
  auto read = read_drawing(MxdDrawing()
                               .layer(2, "DIMS", 1)
                               .layer(5, "OTHER", 1)
                               .dim_info({.layer = 2, .colour = 4, .record_num = 42})
                               .dim_line({.layer = 5, .colour = 1, .continue_flag = 1, .record_num = 43}, {}, {1, 0, 0}));
  ASSERT_EQ(read->ok, 1);
  const auto& group = dynamic_cast<const wmxDimensionGroup&>(*read->file->objects().at(0));
  EXPECT_EQ(group.name(), utString("wx42"));

  trnabsTranslatorcoPrf translator = read->file->make_translator(trnabsContext(), 0);
  trnabsAttributeSet set;
  translator->attributes(set);
  ASSERT_NE(set.name(), nullptr);
  EXPECT_EQ(set.name()->text(), utString("wx42"));
  ASSERT_NE(set.layer(), nullptr);
  EXPECT_EQ(set.layer()->name(), utString("DIMS"));
  // The colour number the host gets is compared with the group's own answer rather than with the 4
  // written above, since this test is about whose colour is used, not how it is mapped.
  trnabsAttributeSet own;
  group.attributes(own);
  ASSERT_NE(own.colour(), nullptr);
  ASSERT_NE(set.colour(), nullptr);
  EXPECT_EQ(set.colour()->number(), own.colour()->number());
}

TEST(DimensionGroupTest, NameShowsTheRecordNumberSigned) {
  // 4294967295 is 2^32 - 1; the same 32 bits read as a signed number are -1.
  auto read = read_drawing(MxdDrawing().dim_info({.record_num = 4294967295u}));
  const auto& group = dynamic_cast<const wmxDimensionGroup&>(*read->file->objects().at(0));
  EXPECT_EQ(group.name(), utString("wx-1"));
}

TEST(DimensionGroupTest, TranslatorHoldsTheMembersTranslatorsInFileOrder) {
  auto read = read_drawing(MxdDrawing()
                               .dim_info({})
                               .dim_line({.continue_flag = 1}, {}, {1, 0, 0})
                               .dim_arrow({.continue_flag = 1}, {}, {-1, 1}, {-1, -1})
                               .dim_text({}, {.char_width = 1})
                               .text_string("12.5"));
  // Four figure records give one object, because the three after the DIMINFO belong to it.
  ASSERT_EQ(read->file->num_objects(), 1);
  trnabsTranslatorcoPrf translator = read->file->make_translator(trnabsContext(), 0);
  const auto* group = dynamic_cast<const wmxGroupTranslator*>(translator.get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->num_translators(), 3);
  std::vector<std::string> names;
  for (const trnabsTranslatorcoPrf& member : group->members()) {
    trnabsAttributeSet set;
    member->attributes(set);
    names.push_back(std::string(set.name()->text().view()));
  }
  // The group took number 1, so its members are 2, 3 and 4. Their names have no prefix here, as
  // the translators are asked directly and not through the group.
  EXPECT_THAT(names, ElementsAre("wx2", "wx3", "wx4"));
  EXPECT_NE(dynamic_cast<const wmxCurveTranslator*>(group->members()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const wmxCurveTranslator*>(group->members()[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<const wmxTextTranslator*>(group->members()[2].get()), nullptr);
}

TEST(DimensionGroupTest, EmptyGroupStillGivesACompound) {
  auto read = read_drawing(MxdDrawing().dim_info({.record_num = 8}));
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  EXPECT_EQ(item.kind, trnabsItem::kCompound);
  // Having no members is not a failure: the host still gets a named compound of the dimension
  // class.
  EXPECT_FALSE(item.status.failed());
  ASSERT_NE(item.compound_class, nullptr);
  EXPECT_STREQ(item.compound_class->name(), "annDimension");
  EXPECT_THAT(item.members, IsEmpty());
  EXPECT_EQ(name_of(item), "wx8");
}

TEST(DimensionGroupTest, UnsupportedMemberIsReportedWhenTheGroupIsTranslated) {
  auto read = read_drawing(MxdDrawing()
                               .dim_info({.record_num = 1})
                               .line({.continue_flag = 1, .record_num = 2}, {}, {1, 0, 0})
                               .dim_line({.continue_flag = 1, .record_num = 3}, {}, {1, 0, 0}));
  ASSERT_EQ(read->ok, 1);
  EXPECT_THAT(read->error.messages(), IsEmpty());
  trnabsItem item = process(*read->file->make_translator(trnabsContext(), 0));
  EXPECT_FALSE(item.status.failed());  // a failed member does not fail the compound
  // The failed LINE keeps its place among the members, so the dimension line after it is still at
  // index 1.
  ASSERT_EQ(item.members.size(), 2u);
  EXPECT_TRUE(item.members[0].status.failed());
  EXPECT_FALSE(item.members[1].status.failed());
  EXPECT_THAT(read->error.messages(), ElementsAre("Unsupported figure type (LINE)\n"));
  // The list is static, so an entry left behind by the failed member would outlast this test and
  // reach the ones after it.
  EXPECT_EQ(trnabsNameMangler::s_manglers.size(), 0);
}

// Takes over the items the host delivers, in order, so that they can be looked at after the walk.
class CollectingSink : public trnabsLibSink {
 public:
  void add_item(trnabsItem&& item) override { items.push_back(std::move(item)); }
  std::vector<trnabsItem> items;
};

// The whole way through the plug-in and the host's walk over its translators.
TEST(DimensionGroupTest, HostGivesTheMembersNamesPrefixedWithTheGroups) {
  // The record numbers differ from the positions in the file, so the names checked below must come
  // from the record headers.
  const MxdBytes bytes = MxdDrawing()
                             .line({.record_num = 3}, {}, {1, 0, 0})
                             .dim_info({.record_num = 12})
                             .dim_line({.continue_flag = 1, .record_num = 17}, {}, {1, 0, 0})
                             .dim_text({.record_num = 18}, {.char_width = 1})
                             .line({.record_num = 20}, {}, {1, 0, 0})
                             .text_string("5")
                             .build();
  wmxtest::TempFile file(bytes.bytes());
  wmxtest::RecordingOutput output("output"), error("error");
  trnabsAppInfo info;
  wmxVelder velder(&info);
  velder.set_output(&output);
  velder.set_error(&error);
  trnabsIfStream input{utString(file.path().c_str())};
  ASSERT_EQ(velder.read_input(trnabsContext(), input), 1);
  // Five figure records make three objects: a line, the dimension with its two members, and a
  // line. The loop below handles an object before it tests for the end, so it needs at least one.
  ASSERT_EQ(velder.num_objects(), 3);

  trnabsInterface host;
  CollectingSink sink;
  velder.rewind();
  do {
    // A fresh set for each object keeps one figure's attributes from carrying over to the next.
    trnabsAttributeSet set;
    velder.attributes(set);
    velder.send_to(set, host, sink);
  } while (++velder);

  ASSERT_EQ(sink.items.size(), 3u);
  EXPECT_EQ(name_of(sink.items[0]), "wx3");
  const trnabsItem& dimension = sink.items[1];
  EXPECT_EQ(dimension.kind, trnabsItem::kCompound);
  EXPECT_EQ(name_of(dimension), "wx12");
  ASSERT_EQ(dimension.members.size(), 2u);
  // The group's name is put in front of the member's: "wx12" and "wx17" give "wx12wx17".
  EXPECT_EQ(name_of(dimension.members[0]), "wx12wx17");
  EXPECT_EQ(dimension.members[0].kind, trnabsItem::kCurve);
  EXPECT_EQ(name_of(dimension.members[1]), "wx12wx18");
  EXPECT_EQ(dimension.members[1].kind, trnabsItem::kText);
  EXPECT_FALSE(dimension.members[1].status.failed());
  // The line after the dimension has no prefix, so the group's name is no longer in force once its
  // members are done.
  EXPECT_EQ(name_of(sink.items[2]), "wx20");
  EXPECT_EQ(trnabsNameMangler::s_manglers.size(), 0);
  EXPECT_THAT(error.messages(), IsEmpty());
}

}  // namespace
