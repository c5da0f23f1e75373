// Processing translators into model items: curves, texts, and compounds whose
// members are named through the compound's mangler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_translators.h"
#include "recording_output.h"

namespace {

using Names = std::vector<std::string>;

// These tests turn translators into items with process() and then inspect the result. For a
// compound, its members are processed while its mangler is on the static list of active manglers,
// and their names pass through that mangler; afterwards the mangler is taken off and destroyed.
// The list is shared by the whole program, so a mangler left on it would affect later tests, which
// is why several tests check that it is empty. Raw pointers to members are kept only for looking
// at them while the group, which holds them, is alive.
TEST(CurveTranslator, ProcessesIntoACurveItemOrAFailedOneWithItsAttributes) {
  FakeCurve good("wx3"), bad("wx4", FakeCurve::kFails);
  const trnabsItem made = process(good), failed = process(bad);

  EXPECT_EQ(made.kind, trnabsItem::kCurve);
  EXPECT_EQ(made.status.status(), trnabsSUCCESS);
  EXPECT_EQ(name_of(made), "wx3");
  // A missing curve ends the test here, before the lines below go through the handle.
  ASSERT_TRUE(made.curve);
  ASSERT_EQ(made.curve->type(), plmCurve3::plmLINE);
  EXPECT_EQ(static_cast<const plmLine3*>(made.curve.get())->end().y(), 2);

  EXPECT_EQ(failed.kind, trnabsItem::kCurve);
  EXPECT_EQ(failed.status.status(), trnabsFAILURE);
  EXPECT_EQ(name_of(failed), "wx4");
  EXPECT_FALSE(failed.curve);
}

TEST(TextTranslator, ProcessesIntoATextBuiltFromItsParts) {
  FakeText text;
  const trnabsItem item = process(text);
  EXPECT_EQ(item.kind, trnabsItem::kText);
  EXPECT_EQ(item.status.status(), trnabsSUCCESS);
  EXPECT_EQ(name_of(item), "wx19");
  const auto* annotation = dynamic_cast<const annTextItem*>(item.annotation.get());
  // The cast gives null for any other kind of annotation, so this must come before the reads
  // below.
  ASSERT_NE(annotation, nullptr);
  EXPECT_EQ(annotation->text(), utString("ABC"));
  EXPECT_EQ(annotation->font(), utString("default_font"));
  EXPECT_EQ(annotation->height(), 2.5);
  EXPECT_EQ(annotation->width(), 7.0);
  EXPECT_EQ(annotation->frame().origin().x(), 1);
  EXPECT_EQ(annotation->frame().x_axis().y(), 1);  // (-1,0,0) cross (0,0,1)
}

TEST(CompoundTranslator, NamesItsMembersThroughItsManglerWhileItIsTheLastActive) {
  TestMangler::Log log;
  FakeGroup group("wx12", &log);
  // The group takes this curve over through the handle added below. The pointer is for reading
  // manglers_seen later and must not be deleted here.
  auto* line = new FakeCurve("wx17");
  auto* failing = new FakeCurve("wx18", FakeCurve::kFails);
  group.add_translator(trnabsTranslatorcoPrf(line));
  group.add_translator(trnabsTranslatorcoPrf(failing));
  group.add_translator(trnabsTranslatorcoPrf(new FakeText));

  const trnabsItem item = process(group);

  EXPECT_EQ(item.kind, trnabsItem::kCompound);
  EXPECT_EQ(item.status.status(), trnabsSUCCESS);  // a failed member does not fail it
  EXPECT_EQ(item.compound_class, sto_class_annDimension());
  // The group's own name comes without a prefix: its mangler serves the members, not the group
  // itself.
  EXPECT_EQ(name_of(item), "wx12");
  ASSERT_EQ(item.members.size(), 3u);
  EXPECT_EQ(name_of(item.members[0]), "wx12wx17");
  EXPECT_EQ(name_of(item.members[1]), "wx12wx18");
  EXPECT_EQ(name_of(item.members[2]), "wx12wx19");
  EXPECT_EQ(item.members[0].status.status(), trnabsSUCCESS);
  EXPECT_TRUE(item.members[0].curve);
  EXPECT_EQ(item.members[1].status.status(), trnabsFAILURE);
  EXPECT_FALSE(item.members[1].curve);
  EXPECT_EQ(item.members[2].kind, trnabsItem::kText);

  EXPECT_EQ(line->manglers_seen, Names{"wx12"});
  EXPECT_EQ(failing->manglers_seen, Names{"wx12"});
  // One entry for each of the three members, the failed one included. A fourth would mean that the
  // group's own name had been mangled too.
  EXPECT_EQ(log.was_last, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(log.made, 1);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(trnabsNameMangler::s_manglers.size(), 0);
}

TEST(CompoundTranslator, EveryProcessingMakesAndEndsItsOwnMangler) {
  TestMangler::Log log;
  FakeGroup group("wx12", &log);
  group.add_translator(trnabsTranslatorcoPrf(new FakeCurve("wx17")));
  EXPECT_EQ(name_of(process(group).members.at(0)), "wx12wx17");
  // The second run starts again from the name the curve writes. Had the first run changed the
  // stored name, this would give "wx12wx12wx17".
  EXPECT_EQ(name_of(process(group).members.at(0)), "wx12wx17");
  EXPECT_EQ(log.made, 2);
  EXPECT_EQ(log.destroyed, 2);
}

// The exception passes through process() to the caller, and the mangler must be removed and
// destroyed on the way out. A cleanup placed only after the last member would be skipped here.
TEST(CompoundTranslator, TakesItsManglerOffTheListWhenAMemberThrows) {
  TestMangler::Log log;
  FakeGroup group("wx12", &log);
  group.add_translator(trnabsTranslatorcoPrf(new FakeCurve("wx17", FakeCurve::kThrows)));
  EXPECT_THROW(process(group), std::runtime_error);
  EXPECT_EQ(trnabsNameMangler::s_manglers.size(), 0);
  EXPECT_EQ(log.destroyed, 1);
}

TEST(CompoundTranslator, NestedCompoundsListTheirManglersOutermostFirst) {
  TestMangler::Log log;
  FakeGroup outer("wx5", &log);
  auto* inner = new FakeGroup("wx12", &log);
  auto* deep = new FakeCurve("wx17");
  auto* shallow = new FakeCurve("wx30");
  inner->add_translator(trnabsTranslatorcoPrf(deep));
  outer.add_translator(trnabsTranslatorcoPrf(inner));
  outer.add_translator(trnabsTranslatorcoPrf(shallow));

  const trnabsItem item = process(outer);

  EXPECT_EQ(deep->manglers_seen, (Names{"wx5", "wx12"}));
  EXPECT_EQ(shallow->manglers_seen, Names{"wx5"});  // the inner one is gone again
  ASSERT_EQ(item.members.size(), 2u);
  // The inner group is itself a member of the outer one, so its name gets the outer prefix, while
  // its own mangler serves only what lies inside it.
  EXPECT_EQ(name_of(item.members[0]), "wx5wx12");
  ASSERT_EQ(item.members[0].members.size(), 1u);
  EXPECT_EQ(name_of(item.members[0].members[0]), "wx12wx17");  // this mangler collects no prefixes
  EXPECT_EQ(name_of(item.members[1]), "wx5wx30");
  // Three names were mangled: wx17 by the inner mangler, wx12 and wx30 by the outer one. Each time
  // the mangler in use was the last on the list, so the inner one must be off the list whenever
  // the outer one works.
  EXPECT_EQ(log.was_last, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(log.destroyed, 2);
  EXPECT_EQ(trnabsNameMangler::s_manglers.size(), 0);
}

// Two separate reasons for an unprefixed result: the first group has no log and so makes no
// mangler, while the second has a mangler but its member writes no name.
TEST(CompoundTranslator, WithoutAManglerOrANameMembersKeepWhatTheyWrote) {
  FakeGroup plain("wx12", nullptr);
  plain.add_translator(trnabsTranslatorcoPrf(new FakeCurve("wx17")));
  TestMangler::Log log;
  FakeGroup mangling("wx12", &log);
  mangling.add_translator(trnabsTranslatorcoPrf(new FakeCurve(nullptr)));

  EXPECT_EQ(name_of(process(plain).members.at(0)), "wx17");
  // "(none)" is what name_of gives for an item without a name.
  EXPECT_EQ(name_of(process(mangling).members.at(0)), "(none)");
  // Without a name there is nothing to mangle, so do_mangling is not called even though a mangler
  // was available.
  EXPECT_TRUE(log.was_last.empty());
}

TEST(CompoundTranslator, WithoutMembersGivesAnEmptyCompound) {
  TestMangler::Log log;
  FakeGroup group("wx12", &log);
  const trnabsItem item = process(group);
  EXPECT_EQ(item.kind, trnabsItem::kCompound);
  EXPECT_EQ(item.status.status(), trnabsSUCCESS);
  EXPECT_TRUE(item.members.empty());
  // Compares the two counts with each other, so it holds whether or not a mangler is made for an
  // empty group.
  EXPECT_EQ(log.made, log.destroyed);
}

TEST(CompoundTranslator, PassesItsChannelsToItsMembers) {
  RecordingOutput output("output"), error("error");
  FakeGroup group("wx12", nullptr);
  auto* member = new FakeCurve("wx17");
  group.add_translator(trnabsTranslatorcoPrf(member));
  // The member is already in the group at this point. Setting the channel has to reach it
  // directly, as nothing is processed in this test.
  group.set_output(&output);
  group.set_error(&error);
  EXPECT_EQ(member->output_channel(), &output);
  EXPECT_EQ(member->error_channel(), &error);
  EXPECT_EQ(group.num_translators(), 1);
  // The only member is current straight after being added, with no rewind.
  EXPECT_EQ(group.current_translator().get(), member);
}

}  // namespace
