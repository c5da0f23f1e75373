// How a group's name mangler answers, given the framework's list of active
// manglers (outermost first).
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dimensions/wmx_group_translator.h"
#include "figure_checks.h"

namespace {

// Puts manglers on the active list for one test and takes them off again.
class ActiveManglers {
 public:
  // The list is static and shared, and the order of appending matters: the first pointer given
  // becomes the outermost mangler. The pointers are borrowed, so a test declares its manglers
  // before this object and they outlive it.
  explicit ActiveManglers(std::vector<trnabsNameMangler*> manglers) : manglers_(std::move(manglers)) {
    for (trnabsNameMangler* m : manglers_) trnabsNameMangler::s_manglers.append(m);
  }
  ~ActiveManglers() {
    for (trnabsNameMangler* m : manglers_) trnabsNameMangler::s_manglers.remove(m);
  }
  // A copy would remove the same manglers from the shared list a second time when it is destroyed.
  ActiveManglers(const ActiveManglers&) = delete;
  ActiveManglers& operator=(const ActiveManglers&) = delete;

 private:
  std::vector<trnabsNameMangler*> manglers_;
};

std::string mangle(trnabsNameMangler& mangler, const utString& text) {
  return std::string(mangler.do_mangling(text).view());
}

TEST(NameManglerTest, AloneInTheListItPrefixesItsGroupsName) {
  wmxNameMangler group("wx12");
  ActiveManglers active({&group});
  EXPECT_EQ(mangle(group, "wx17"), "wx12wx17");
  EXPECT_EQ(mangle(group, ""), "wx12");
  EXPECT_EQ(mangle(group, utString()), "wx12");
}

TEST(NameManglerTest, InnermostCollectsTheEnclosingNamesOutermostFirst) {
  wmxNameMangler outer("wx5"), inner("wx12");
  {
    // The inner block takes both manglers off the list before the list of three is built; without
    // it outer and inner would be listed twice.
    ActiveManglers active({&outer, &inner});
    EXPECT_EQ(mangle(inner, "wx17"), "wx5wx12wx17");
    EXPECT_EQ(mangle(outer, "wx17"), "wx5");  // an enclosing group answers with its name
  }
  wmxNameMangler outermost("wx1");
  ActiveManglers active({&outermost, &outer, &inner});
  EXPECT_EQ(mangle(inner, "wx17"), "wx1wx5wx12wx17");
  // With three manglers active n - 2 is 1, the index of outer.
  EXPECT_EQ(trnabsNameMangler::s_manglers.current(), &outer);  // the cursor stays at n - 2
}

TEST(NameManglerTest, ManglerNotInTheListAnswersItsName) {
  wmxNameMangler listed("wx12"), other("wx9");
  // Asked first with nothing on the list, then with another mangler on it.
  EXPECT_EQ(mangle(other, "wx17"), "wx9");
  ActiveManglers active({&listed});
  EXPECT_EQ(mangle(other, "wx17"), "wx9");
}

TEST(NameManglerTest, EveryCallMakesANewManglerWithTheGroupsName) {
  auto read = wmxtest::read_drawing(MxdDrawing().dim_info({.record_num = 12}));
  trnabsTranslatorcoPrf translator = read->file->make_translator(trnabsContext(), 0);
  const auto& group = dynamic_cast<const wmxGroupTranslator&>(*translator);
  std::unique_ptr<trnabsNameMangler> first(group.create_name_mangler(utPtrReleaseGive));
  std::unique_ptr<trnabsNameMangler> second(group.create_name_mangler(utPtrReleaseKeep));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  for (trnabsNameMangler* mangler : {first.get(), second.get()}) {
    // The mangler leaves the list at the end of each pass, so the second one is also alone in it.
    // With both active, the inner one would put the group's name in front twice.
    ActiveManglers active({mangler});
    EXPECT_EQ(mangle(*mangler, "wx17"), "wx12wx17");
  }
}

}  // namespace
