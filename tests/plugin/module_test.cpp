// The real plug-in module, loaded as the host loads it: by path, two entry
// points looked up by name, everything else through the framework interface.
#include <dlfcn.h>

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/trnabs_lib.h"
#include "mxdbuild/mxd_drawing.h"
#include "plugin/entry.h"
#include "wmx_test_support.h"

namespace {

// Every test opens the module anew and closes it again, so a test must destroy what it got from
// the module before its body ends.
class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves all undefined functions at once, so a missing one fails here and not in
    // the middle of a test. RTLD_LOCAL keeps the module's symbols out of the global scope; they
    // are reached through the handle.
    handle_ = dlopen(WMX_VELDER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when there is no handle to close.
    if (handle_ != nullptr) {
      EXPECT_EQ(dlclose(handle_), 0) << dlerror();
    }
  }
  void* symbol(const char* name) const { return dlsym(handle_, name); }

  void* handle_ = nullptr;
};

TEST_F(Module, ExportsItsTwoEntryPointsAndNothingOfItsCode) {
  EXPECT_NE(symbol("get_instance"), nullptr);
  EXPECT_NE(symbol("convert_from"), nullptr);
  // The reader and the library input are linked in hidden.
  EXPECT_EQ(symbol("_ZN7wmxFile4readEPKcRi"), nullptr);
  // dlsym compares the exact mangled name, which includes the parameter types. When a signature
  // changes, the name here must follow, or a null result no longer says anything about visibility.
  EXPECT_EQ(symbol("_ZN9wmxVelderC1EPK13trnabsAppInfo"), nullptr);
}

TEST_F(Module, GivesALibraryInputThatRegistersAndReadsWinmaxFiles) {
  auto convert_from = reinterpret_cast<wmx_convert_from_fn>(symbol("convert_from"));
  auto get_instance = reinterpret_cast<wmx_get_instance_fn>(symbol("get_instance"));
  ASSERT_NE(convert_from, nullptr);
  ASSERT_NE(get_instance, nullptr);
  convert_from();

  trnabsAppInfo app{utString("module test")};
  trnabsLibInputEx* input = get_instance(&app);
  ASSERT_NE(input, nullptr);
  // All calls from here on are made through the framework's types, so the test needs no symbol of
  // the module beyond the two entry points.
  const trnabsLibBase& base = *input;
  EXPECT_STREQ(base.library_name(), "velder");
  EXPECT_STREQ(base.option(), "WINMAX");
  EXPECT_EQ(base.database_number(), 141);
  EXPECT_STREQ(base.file_filter(), "WinMAX Files (*.mxd)|*.mxd");
  EXPECT_STREQ(base.format_name(), "WinMAX");
  EXPECT_EQ(base.translator_category()->name(), utString("APPLICATION"));
  std::set<int> file_types;
  base.add_file_types(file_types);
  EXPECT_EQ(file_types, std::set<int>{static_cast<int>(truWINMAX)});
  std::set<utString> extensions;
  base.add_extensions(extensions);
  EXPECT_TRUE(extensions.empty());

  wmxtest::RecordingOutput output("output"), error("error");
  input->set_output(&output);
  input->set_error(&error);
  trnabsContext context;
  // The line keeps the default number 1 and the circle is given 7, so the names wx1 and wx7 show
  // that numbers come from the records and not from the position.
  wmxtest::TempFile drawing(
      MxdDrawing().line({}, {}, {1, 0, 0}).circle({.record_num = 7}, {}, 2.0).build().bytes());
  trnabsIfStream stream{utString(drawing.path().c_str())};
  EXPECT_EQ(input->read_input(context, stream), 1);
  ASSERT_EQ(input->num_objects(), 2);
  input->rewind();
  trnabsAttributeSet set;
  input->attributes(set);
  EXPECT_EQ(set.name()->text(), utString("wx1"));
  // The increment returns 1 while it stands on an object and 0 once it has passed the last, which
  // is how the host's loop ends.
  ASSERT_EQ(++*input, 1);
  input->attributes(set);
  EXPECT_EQ(set.name()->text(), utString("wx7"));
  EXPECT_EQ(++*input, 0);

  trnabsIfStream missing{utString("/nonexistent/drawing.mxd")};
  // A second instance shares the error channel with the first. The single message expected below
  // therefore also shows that the good read reported nothing.
  trnabsLibInputEx* second = get_instance(&app);
  second->set_error(&error);
  EXPECT_EQ(second->read_input(context, missing), 0);
  EXPECT_THAT(error.messages(), ::testing::ElementsAre("Error: Could not open file '/nonexistent/drawing.mxd'\n"));
  EXPECT_THAT(output.messages(), ::testing::IsEmpty());

  // The host owns the objects and destroys them through the framework's
  // virtual destructor, before it unloads the module.
  delete second;
  delete input;
}

}  // namespace
