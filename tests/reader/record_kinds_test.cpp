// Every value the type byte can hold, through the table of record kinds and
// the reader's dispatch together, at top level and inside a dimension group.
// The expected classes and names are written out here with their literal
// codes, apart from the table, so that the two check each other.
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "dimensions/wmx_dimension_group.h"
#include "dimensions/wmx_dimension_string.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_line.h"
#include "figures/wmx_object_error.h"
#include "mxdbuild/mxd_drawing.h"
#include "reader/wmx_format.h"
#include "processed_item.h"
#include "reader_checks.h"

namespace {

using wmxtest::expect_read;
using wmxtest::read_file;

const std::map<int, std::string> kNames = {
    {2, "LINE"},      {3, "CIRCLE"},      {4, "HOLE"},       {8, "STRING"},    {10, "POINTS"},  {12, "DIMLINE"},
    {13, "DIMCIRCLE"}, {18, "DIMSTRING"}, {19, "DIMARROW"},  {22, "HATCHLINE"}, {23, "HATCHCIRCLE"},
    {33, "FINISH"},   {51, "DIMINFOP"},   {52, "DIMINFOL"},  {53, "DIMINFOC"}, {59, "DIMINFO"}, {62, "HATCHINFO"},
};

// The class a top-level record of each type becomes; 4 makes no object and
// 59 a group, handled apart below.
std::type_index top_level_class(int type) {
  switch (type) {
    case 2: return typeid(wmxLine);
    case 3: return typeid(wmxArc);
    case 8:
    case 18: return typeid(wmxDimensionString);
    case 12: return typeid(wmxDimensionLine);
    case 13: return typeid(wmxDimensionArc);
    case 19: return typeid(wmxDimensionArrow);
    default: return typeid(wmxObjectError);
  }
}

// Inside a group only texts and the dimension kinds are figures of their own:
// a LINE or CIRCLE there is unsupported.
std::type_index member_class(int type) {
  return type == 2 || type == 3 ? std::type_index(typeid(wmxObjectError)) : top_level_class(type);
}

std::type_index class_of(const wmxObject& object) { return std::type_index(typeid(object)); }

TEST(RecordKinds, EveryTypeByteHasTheNameAndRowItsSignedCodeGives) {
  for (int byte = 0; byte < 256; ++byte) {
    const int type = static_cast<signed char>(byte);
    SCOPED_TRACE(type);
    const wmxRecordKind kind = wmx_record_kind(type);
    EXPECT_EQ(kind.code, type);
    const auto named = kNames.find(type);
    if (named == kNames.end()) {
      EXPECT_EQ(kind.name, nullptr);
      EXPECT_EQ(kind.kind, wmxRecordClass::unsupported);
      EXPECT_EQ(wmx_record_kind_index(type), -1);
    } else {
      ASSERT_NE(kind.name, nullptr);
      EXPECT_EQ(kind.name, named->second);
      ASSERT_GE(wmx_record_kind_index(type), 0);
      EXPECT_EQ(wmx_record_kinds[wmx_record_kind_index(type)].code, type);
    }
    EXPECT_EQ(kind.member, type == 8 || type == 12 || type == 13 || type == 18 || type == 19);
    EXPECT_EQ(kind.text, type == 8 || type == 18);
    EXPECT_EQ(kind.kind == wmxRecordClass::group_head, type == 59);
  }
  EXPECT_EQ(wmx_record_kind_index(128), -1) << "no code is wider than a signed byte";
  EXPECT_EQ(wmx_record_kind_index(-129), -1);
}

TEST(RecordKinds, EveryTypeByteAtTopLevelMakesItsClassFromExactly48Bytes) {
  for (int byte = 0; byte < 256; ++byte) {
    const int type = static_cast<signed char>(byte);
    SCOPED_TRACE(type);
    // A zero body is a valid one for every kind (a HOLE of no holes); the
    // LINE after it shows that the next record was read from the right byte.
    auto result = read_file(
        MxdDrawing().figure({.type = byte}, std::string(48, '\0')).line({}, {7, 8, 0}, {9, 10, 0}).build());
    expect_read(*result);
    const wmxFile& file = *result->file;
    const wmxObjectList& objects = file.objects();
    ASSERT_FALSE(objects.empty());
    ASSERT_EQ(class_of(*objects.back()), std::type_index(typeid(wmxLine)));
    EXPECT_EQ(static_cast<const wmxLine&>(*objects.back()).end().y(), 10);
    if (type == 4) {
      EXPECT_EQ(file.num_hole_groups(), 1);
      EXPECT_EQ(objects.size(), 1u);
    } else if (type == 59) {
      ASSERT_EQ(objects.size(), 2u);
      EXPECT_EQ(class_of(*objects[0]), std::type_index(typeid(wmxDimensionGroup)));
    } else {
      EXPECT_EQ(file.num_hole_groups(), 0);
      ASSERT_EQ(objects.size(), 2u);
      EXPECT_EQ(class_of(*objects[0]), top_level_class(type));
    }
  }
}

TEST(RecordKinds, EveryTypeByteInsideADimensionGroupMakesItsMemberClass) {
  for (int byte = 0; byte < 256; ++byte) {
    const int type = static_cast<signed char>(byte);
    SCOPED_TRACE(type);
    auto result = read_file(MxdDrawing()
                                .dim_info()
                                .figure({.type = byte, .continue_flag = 1}, std::string(48, '\0'))
                                .line({}, {7, 8, 0}, {9, 10, 0})
                                .build());
    expect_read(*result);
    const wmxObjectList& objects = result->file->objects();
    ASSERT_FALSE(objects.empty());
    ASSERT_EQ(class_of(*objects[0]), std::type_index(typeid(wmxDimensionGroup)));
    const auto& group = static_cast<const wmxDimensionGroup&>(*objects[0]);
    if (type == 59) {  // another group head ends the run and starts a group of its own
      EXPECT_TRUE(group.members().empty());
      ASSERT_EQ(objects.size(), 3u);
      EXPECT_EQ(class_of(*objects[1]), std::type_index(typeid(wmxDimensionGroup)));
    } else {
      ASSERT_EQ(group.members().size(), 1u);
      EXPECT_EQ(class_of(*group.members()[0]), member_class(type));
      ASSERT_EQ(objects.size(), 2u);
    }
    EXPECT_EQ(class_of(*objects.back()), std::type_index(typeid(wmxLine)));
    EXPECT_EQ(result->file->num_hole_groups(), 0) << "a HOLE inside a group is no hole group";
  }
}

TEST(RecordKinds, UnsupportedFiguresAreReportedByTheirTableName) {
  for (int byte = 0; byte < 256; ++byte) {
    const int type = static_cast<signed char>(byte);
    if (top_level_class(type) != std::type_index(typeid(wmxObjectError)) || type == 4 || type == 59) continue;
    SCOPED_TRACE(type);
    auto result = read_file(MxdDrawing().figure({.type = byte}, std::string(48, '\0')).build());
    expect_read(*result);
    wmxtest::process(*result->file->make_translator(trnabsContext(), 0));
    const auto named = kNames.find(type);
    const std::string expected = named != kNames.end()
                                     ? "Unsupported figure type (" + named->second + ")\n"
                                     : "Unrecognised figure type (" + std::to_string(type) + ")\n";
    EXPECT_THAT(result->error.messages(), ::testing::ElementsAre(expected));
  }
}

}  // namespace
