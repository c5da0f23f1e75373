// The import without the command line or dlopen, as fuzz targets and
// benchmarks drive it: a library input of our own, the model filled in.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "convert/import.h"
#include "mxdbuild/mxd_drawing.h"
#include "plugin/wmx_velder.h"

namespace {

class ImportTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }
  std::string write(const MxdBytes& bytes) {
    bytes.write_file(path_);
    return path_;
  }
  std::string path_ = (std::filesystem::path(::testing::TempDir()) / "import_test.mxd").string();
};

TEST_F(ImportTest, ImportFillsTheModelFromALibraryInputOfOurOwn) {
  trnabsAppInfo app;
  wmxVelder lib(&app);
  const std::string input = write(MxdDrawing()
                                      .line({}, {0, 0, 1}, {1, 0, 0})
                                      .dim_info()
                                      .line({.continue_flag = 1}, {0, 0, 0}, {1, 0, 0})
                                      .build());
  mxd::Model model;
  EXPECT_TRUE(mxd::import_file(lib, input, model, false));
  EXPECT_EQ(model.input, input);
  EXPECT_EQ(model.registration.library_name, "velder");
  EXPECT_EQ(model.registration.translator_category, "APPLICATION");
  ASSERT_EQ(model.items.size(), 2u);
  ASSERT_EQ(model.items[1].members.size(), 1u);
  EXPECT_EQ(model.items[1].members[0].status, 1);
  EXPECT_EQ(mxd::num_failed_items(model.items), 1u);
  ASSERT_EQ(model.messages.size(), 2u);
  EXPECT_EQ(model.messages[0].channel, "output");
  EXPECT_EQ(model.messages[0].text, "Warning: expecting zero in z axis (wx1)\n");
  EXPECT_EQ(model.messages[1].channel, "error");
  EXPECT_EQ(model.messages[1].text.rfind("Unsupported figure type (", 0), 0u);

  // The channels went with the call: a later message has nowhere to go and
  // must not reach the ones that are gone.
  trnabsContext context;
  trnabsIfStream missing{utString("no such file.mxd")};
  EXPECT_EQ(lib.read_input(context, missing), 0);
  EXPECT_EQ(model.messages.size(), 2u);
}

}  // namespace
