// Channels format printf-style and hand on exactly the formatted text.
#include <gtest/gtest.h>

#include <string>

#include "recording_output.h"

namespace {

// A message is formatted first and then handed to put() as one text along with its category.
// RecordingOutput overrides put() to keep both, which lets most tests here compare the exact text,
// while the last one captures what the base class writes to standard error.
TEST(Output, MessagesAreFormattedPrintfStyleWithTheirCategory) {
  RecordingOutput channel;
  channel.message("DO_NOT_TRANSLATE", "Warning: expecting zero in z axis (wx%d_Hole_%d)\n", 12, 3);
  channel.message("DO_NOT_TRANSLATE", "Error: Could not open file '%s'\n", "a b.mxd");
  // The empty string leaves nothing before the first bar, and %5.2f pads 3.14 to five characters
  // with a leading space.
  channel.message("OTHER", "%s|%5.2f|%%|%c", "", 3.14159, 'x');
  ASSERT_EQ(channel.texts.size(), 3u);
  EXPECT_EQ(channel.texts[0], "Warning: expecting zero in z axis (wx12_Hole_3)\n");
  EXPECT_EQ(channel.texts[1], "Error: Could not open file 'a b.mxd'\n");
  EXPECT_EQ(channel.texts[2], "| 3.14|%|x");
  EXPECT_EQ(channel.categories[0], "DO_NOT_TRANSLATE");
  EXPECT_EQ(channel.categories[2], "OTHER");
}

TEST(Output, TextsOfAnyLengthArriveWhole) {
  // Around the size of the channel's own buffer, and far beyond it.
  for (std::size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 1024u, 70000u}) {
    SCOPED_TRACE(length);
    RecordingOutput channel;
    std::string name(length, 'n');
    // A different last letter makes a lost or repeated end of the name visible.
    if (length > 0) name.back() = 'E';
    // The text is eight characters longer than the name: a name of 510 gives 518.
    channel.message("DO_NOT_TRANSLATE", "[%s](wx%d)", name.c_str(), -7);
    ASSERT_EQ(channel.texts.size(), 1u);
    EXPECT_EQ(channel.texts[0], "[" + name + "](wx-7)");
  }
}

TEST(Output, TheBaseChannelWritesTheTextToStandardErrorAsFormatted) {
  trnabsOutput channel("error");
  EXPECT_STREQ(channel.channel_name(), "error");
  testing::internal::CaptureStderr();
  channel.message("DO_NOT_TRANSLATE", "No characters in text (wx%d).\n", 5);
  // This text has no newline, and the comparison shows that the channel adds none.
  channel.message("DO_NOT_TRANSLATE", "%s", std::string(600, 'y').c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No characters in text (wx5).\n" + std::string(600, 'y'));
}

}  // namespace
