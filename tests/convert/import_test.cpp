// The import without the command line or dlopen, as fuzz targets and
// benchmarks drive it: a library input of our own, the model filled in.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/model/import.h"
#include "convert/formats/json/json_writer.h"
#include "convert/formats/summary/summary_writer.h"
#include "mxdbuild/mxd_drawing.h"
#include "plugin/wmx_velder.h"
#include "wmx_test_support.h"

namespace {

class ImportTest : public ::testing::Test {
 protected:
  // A name of this process's own: the normal and the sanitizer build may run the suite at once.
  std::string write(const MxdBytes& bytes) {
    file_ = std::make_unique<wmxtest::TempFile>(bytes.bytes());
    return file_->path();
  }
  std::unique_ptr<wmxtest::TempFile> file_;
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
  EXPECT_TRUE(mxd::import_file(lib, input, model, nullptr));
  EXPECT_EQ(model.input, input);
  EXPECT_EQ(model.registration.library_name, "velder");
  EXPECT_EQ(model.registration.translator_category, "APPLICATION");
  ASSERT_EQ(model.items.size(), 2u);
  ASSERT_EQ(model.items[1].members().size(), 1u);
  EXPECT_EQ(model.items[1].members()[0].status, 1);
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

// What a listener hears: every message once, as it was formatted, when the
// read succeeds; none of the error channel's when it fails, since the
// program's one line about the failure gives them.
class Heard : public mxd::MessageListener {
 public:
  void heard(const mxd::Message& message) override { all += message.text; }
  std::string all;
};

TEST_F(ImportTest, FailedReadLeavesItsErrorsToTheFailureLineAndAGoodOneIsHeardOnce) {
  trnabsAppInfo app;
  wmxVelder lib(&app);
  const std::string input =
      write(MxdDrawing().line({}, {0, 0, 1}, {1, 0, 0}).dim_info().line({.continue_flag = 1}, {0, 0, 0}, {1, 0, 0}).build());
  mxd::Model good;
  Heard heard;
  EXPECT_TRUE(mxd::import_file(lib, input, good, &heard));
  std::string all;
  for (const mxd::Message& m : good.messages) all += m.text;
  EXPECT_EQ(heard.all, all);
  EXPECT_EQ(mxd::error_messages(good.messages), good.messages[1].text.substr(0, good.messages[1].text.size() - 1));

  wmxVelder other(&app);
  mxd::Model failed;
  Heard none;
  EXPECT_FALSE(mxd::import_file(other, std::string("no such file.mxd"), failed, &none));
  EXPECT_EQ(none.all, "");
  ASSERT_EQ(failed.messages.size(), 1u);
  EXPECT_EQ(failed.messages[0].text, "Error: Could not open file 'no such file.mxd'\n");
  EXPECT_EQ(mxd::error_messages(failed.messages), "Error: Could not open file 'no such file.mxd'");

  // Each message without its line end, in order, the output channel's left out.
  EXPECT_EQ(mxd::error_messages({{"error", "first\n"}, {"output", "a warning\n"}, {"error", "second\r\n"},
                                 {"error", "\n"}, {"error", "third"}}),
            "first; second; third");
}

// Each message is linked to the item it came from: a message while the
// file is read to the record it names, one while a translator is driven to
// its item, and inside a dimension group to the member that said it.
TEST_F(ImportTest, MessagesAreLinkedToTheItemTheyCameFrom) {
  trnabsAppInfo app;
  wmxVelder lib(&app);
  const std::string input = write(MxdDrawing()
                                      .line({}, {0, 0, 1}, {1, 0, 0})           // wx1, off the plane
                                      .figure({.type = mxd::HATCHLINE})         // wx2
                                      .dim_info()                               // wx3
                                      .dim_line({.continue_flag = 1}, {0, 0, 0}, {1, 0, 0})  // wx4
                                      .line({.continue_flag = 1}, {0, 0, 0}, {1, 0, 0})      // wx5: no member kind
                                      .dim_text({.continue_flag = 1}, {.string_index = 0, .height = 1.0f})  // wx6
                                      .text_string("")
                                      .build());
  mxd::Model model;
  ASSERT_TRUE(mxd::import_file(lib, input, model, nullptr));
  std::vector<std::pair<std::string, std::string>> linked;
  for (const mxd::Message& m : model.messages) linked.emplace_back(m.text, m.item);
  EXPECT_EQ(linked, (std::vector<std::pair<std::string, std::string>>{
                        {"Warning: expecting zero in z axis (wx1)\n", "wx1"},
                        {"Unsupported figure type (HATCHLINE)\n", "wx2"},
                        {"Unsupported figure type (LINE)\n", "wx3wx5"},
                        {"No characters in text (wx6).\n", "wx3wx6"},
                    }));

  // The same links when the items are streamed and never kept.
  struct : mxd::ItemVisitor {
    void begin(const mxd::Model&) override {}
    void item(const mxd::Item&) override {}
    void end(const mxd::Model&) override {}
  } none;
  wmxVelder again(&app);
  mxd::Model streamed;
  ASSERT_TRUE(mxd::import_file(again, input, streamed, none, nullptr));
  ASSERT_EQ(streamed.messages.size(), model.messages.size());
  for (std::size_t i = 0; i < model.messages.size(); ++i) EXPECT_EQ(streamed.messages[i].item, model.messages[i].item);
}

TEST(FailureReason, NamesEachOfThePluginsErrorsAboutAnItem) {
  const std::pair<const char*, const char*> cases[] = {
      {"Unsupported figure type (HATCHLINE)\n", "unsupported figure"},
      {"Unrecognised figure type (77)\n", "unrecognised figure"},
      {"Arc (wx7): Zero or negative radius not supported.\n", "arc without a positive radius"},
      {"No characters in text (wx3).\n", "text without characters"},
      {"Invalid font specified (wx3).\n", "text with an invalid font"},
      {"Something else\n", "other failure"},
  };
  for (const auto& [text, one] : cases) {
    EXPECT_STREQ(mxd::failure_reason_of(text).one, one) << text;
    EXPECT_EQ(&mxd::failure_reason_named(one), &mxd::failure_reason_of(text));
  }
  EXPECT_EQ(&mxd::failure_reason_named("anything"), &mxd::failure_without_message());
  EXPECT_EQ(mxd::record_named_in("Warning: expecting zero in z axis (wx5_Hole_2)\n"), "wx5_Hole_2");
  EXPECT_EQ(mxd::record_named_in("Arc (wx-3): Zero"), "wx-3");
  EXPECT_EQ(mxd::record_named_in("(wx) (wx7 (wx8)"), "wx8");
  EXPECT_EQ(mxd::record_named_in("Unsupported figure type (HATCHLINE)\n"), "");
}

}  // namespace

namespace {

// Records what a streamed import hands over.
class Recorder : public mxd::ItemVisitor {
 public:
  void begin(const mxd::Model& model) override {
    calls.push_back(std::string("begin ") + (model.read ? "read" : "not read"));
    items_at_begin = model.items.size();
  }
  void item(const mxd::Item& item) override { calls.push_back("item " + item.attributes.name.str()); }
  void end(const mxd::Model& model) override {
    calls.push_back("end " + std::to_string(model.messages.size()));
    items_at_end = model.items.size();
  }
  std::vector<std::string> calls;
  std::size_t items_at_begin = 99, items_at_end = 99;
};

TEST_F(ImportTest, StreamedImportHandsOverEachItemInOrderAndKeepsNone) {
  const std::string input = write(MxdDrawing()
                                      .line({.record_num = 1}, {0, 0, 1}, {1, 0, 0})
                                      .dim_info({.record_num = 2})
                                      .line({.continue_flag = 1, .record_num = 3}, {0, 0, 0}, {1, 0, 0})
                                      .circle({.record_num = 4}, {0, 0, 0}, 2)
                                      .build());
  trnabsAppInfo app;
  wmxVelder lib(&app);
  mxd::Model model;
  Recorder recorder;
  EXPECT_TRUE(mxd::import_file(lib, input, model, recorder, nullptr));
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"begin read", "item wx1", "item wx2", "item wx4", "end 2"}));
  EXPECT_EQ(recorder.items_at_begin, 0u);
  EXPECT_EQ(recorder.items_at_end, 0u);
  EXPECT_EQ(lib.num_objects(), 0);

  wmxVelder again(&app);
  mxd::Model failed;
  Recorder none;
  EXPECT_FALSE(mxd::import_file(again, input + ".missing", failed, none, nullptr));
  EXPECT_EQ(none.calls, (std::vector<std::string>{"begin not read", "end 1"}));
}

// Every drawing of the fuzz corpus, hostile ones included: the streamed
// summary and JSON are the bytes the kept model gives.
TEST(StreamedImport, WritesWhatTheKeptModelWrites) {
  std::size_t num_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WMX_IMPORT_CORPUS_DIR)) {
    const std::string input = entry.path().string();
    SCOPED_TRACE(input);
    ++num_files;
    trnabsAppInfo app;
    wmxVelder kept_lib(&app);
    mxd::Model kept;
    mxd::import_file(kept_lib, input, kept, nullptr);
    std::ostringstream kept_json, kept_summary;
    mxd::write_json(kept, kept_json);
    mxd::write_summary(kept, kept_summary);

    for (int format = 0; format < 2; ++format) {
      wmxVelder lib(&app);
      mxd::Model streamed;
      std::ostringstream out;
      std::unique_ptr<mxd::ItemVisitor> writer;
      if (format == 0)
        writer = std::make_unique<mxd::JsonWriter>(out);
      else
        writer = std::make_unique<mxd::SummaryWriter>(out);
      EXPECT_EQ(mxd::import_file(lib, input, streamed, *writer, nullptr), kept.read);
      writer.reset();
      EXPECT_TRUE(streamed.items.empty());
      EXPECT_EQ(out.str(), format == 0 ? kept_json.str() : kept_summary.str());
    }
  }
  EXPECT_GT(num_files, 40u);
}

}  // namespace
