// The figure records of a large file are decoded in blocks on several
// threads: whatever the number of threads and the size of the blocks, the
// read gives the same objects, in the same order, the same messages in the
// same order, and fails where the one-thread read fails, wherever the file
// ends: in the first block, at a block boundary, inside a group that is
// longer than a block, in the last record.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "dimensions/wmx_dimension_group.h"
#include "mxdbuild/mxd_drawing.h"
#include "processed_item.h"
#include "reader/wmx_field_stream.h"
#include "reader/wmx_input_buffer.h"
#include "reader_checks.h"

namespace {

using ::testing::ElementsAreArray;

// Every kind of record, over enough records for many small blocks: lines
// and circles off the plane (warnings while they are read), holes (warnings
// once the positions are read), texts, unsupported records, lone dimension
// parts, top-level records with the continue flag set, groups of a few
// members, one longer than any block below, and groups that a DIMSTRING
// ends without the continue flag.
MxdDrawing every_kind(int rounds) {
  MxdDrawing d;
  d.layer(1, "PARTS", 1).text_string("M8").font("ISO");
  for (int r = 0; r < rounds; ++r) {
    const double z = r % 3 == 0 ? 0.5 : 0.0;
    d.line({.layer = 1, .style = r % 6}, {1.0 * r, 0, z}, {1.0 * r, 5, 0});
    d.circle({.colour = r % 8}, {2.0 * r, 1, z}, r % 4 == 0 ? 0.0 : 3.0, 0.0, r % 2 ? 1.5 : 0.0);
    d.hole_group({.layer = 1}, 4.2, {{1.0 * r, 2, r % 5 == 0 ? 1.0 : 0.0}, {1.0 * r, 3, 0}});
    d.text({}, {.position = {1, 2}, .string_index = r % 3 == 2 ? 5 : 0, .height = 2.5f});
    d.figure({.type = mxd::HATCHLINE});
    d.dim_line({.continue_flag = 1}, {0, 0, z}, {4, 0, 0});  // a lone part, with the flag
    d.line({.continue_flag = 1}, {0, 0, 0}, {r * 0.5, 1, 0});
    d.dim_info();
    const int members = r % 7 == 3 ? 23 : 3;
    for (int m = 0; m < members; ++m) {
      if (m % 3 == 0)
        d.dim_line({.continue_flag = 1}, {0, 1.0 * m, z}, {3, 1.0 * m, 0});
      else if (m % 3 == 1)
        d.dim_arrow({.continue_flag = 1}, {1, 1}, {0, 0}, {0, 2});
      else
        d.dim_arc({.continue_flag = 1}, {1, 1, z}, 2.0, 0.0, 1.0);
    }
    if (r % 2 == 0) d.dim_text({}, {.position = {0, 5}, .string_index = 0, .height = 2.0f});  // ends it, a member
    if (r % 4 == 1) d.dim_info().dim_info({.continue_flag = 1});  // back to back
  }
  return d;
}

struct Read {
  std::unique_ptr<wmxFile> file = std::make_unique<wmxFile>(wmx_velder_record_makers());
  wmxtest::RecordingOutput output{"output"};
  wmxtest::RecordingOutput error{"error"};
  int ok = -1;
  // Each object as the host sees it once it is processed, the holes
  // included, and what the translation said on the channels.
  std::vector<std::string> objects;
};

std::string described(const trnabsItem& item) {
  std::string s = wmxtest::name_of(item) + " status " + std::to_string(item.status.status());
  if (item.curve) s += " curve " + std::to_string(item.curve->type());
  if (item.annotation) s += " text";
  for (const trnabsItem& member : item.members) s += " [" + described(member) + "]";
  return s;
}

// `threads` 0: as the reader chooses; `from_file`: by name, else from memory.
Read read(const MxdBytes& bytes, unsigned threads, unsigned per_block, bool from_file = true) {
  Read r;
  r.file->set_output(&r.output);
  r.file->set_error(&r.error);
  r.file->set_decoding(threads, per_block);
  if (from_file) {
    wmxtest::TempFile on_disk(bytes.bytes());
    r.file->read(on_disk.path().c_str(), r.ok);
  } else {
    wmxInputBuffer in(bytes.bytes().data(), bytes.size());
    r.file->read(in, r.ok);
  }
  for (const auto& object : r.file->objects()) {
    std::string s = typeid(*object).name();
    if (r.ok == 1) {
      trnabsTranslatorcoPrf translator = object->make_translator(trnabsContext());
      s += " " + described(wmxtest::process(*translator));
    }
    r.objects.push_back(s);
  }
  return r;
}

void expect_same(const Read& one, const Read& many) {
  EXPECT_EQ(many.ok, one.ok);
  EXPECT_THAT(many.output.messages(), ElementsAreArray(one.output.messages()));
  EXPECT_THAT(many.error.messages(), ElementsAreArray(one.error.messages()));
  EXPECT_THAT(many.objects, ElementsAreArray(one.objects));
  EXPECT_EQ(many.file->num_hole_groups(), one.file->num_hole_groups());
  EXPECT_EQ(many.file->positions().size(), one.file->positions().size());
  EXPECT_EQ(many.file->strings().size(), one.file->strings().size());
}

TEST(DecodingInBlocks, TheNumberOfThreadsAndTheBlocksChangeNothing) {
  const MxdBytes bytes = every_kind(40).build();
  const Read one = read(bytes, 1, 8);
  ASSERT_EQ(one.ok, 1);
  ASSERT_GT(one.output.messages().size(), 20u) << "warnings while the records are read, in many blocks";
  ASSERT_GT(one.objects.size(), 300u);
  struct Case {
    unsigned threads, per_block;
    bool from_file;
  };
  for (const Case& c : {Case{2, 8, true}, Case{3, 5, true}, Case{8, 1, true}, Case{4, 64, true}, Case{5, 7, false},
                        Case{0, 16, true}, Case{0, 16, false}}) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", " + std::to_string(c.per_block) + " records a block" +
                 (c.from_file ? "" : ", from memory"));
    expect_same(one, read(bytes, c.threads, c.per_block, c.from_file));
  }
}

// A descriptor that stands past the file's first byte is read from where it
// stands, in blocks as on one thread: the blocks are not taken from the file's
// own offsets.
TEST(DecodingInBlocks, ADescriptorPastTheFilesStartIsReadFromWhereItStands) {
  const MxdBytes bytes = every_kind(40).build();
  const Read one = read(bytes, 1, 8);
  ASSERT_EQ(one.ok, 1);
  const std::string junk(1000, 'J');
  wmxtest::TempFile on_disk(junk + bytes.bytes());
  const int fd = ::open(on_disk.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, static_cast<off_t>(junk.size()), SEEK_SET), static_cast<off_t>(junk.size()));
  Read many;
  many.file->set_output(&many.output);
  many.file->set_error(&many.error);
  many.file->set_decoding(4, 8);
  wmxFieldStream stream(fd);
  many.file->read(stream, many.ok);
  EXPECT_EQ(many.ok, 1);
  EXPECT_THAT(many.output.messages(), ElementsAreArray(one.output.messages()));
  EXPECT_EQ(many.file->num_objects(), one.file->num_objects());
}

// Wherever the file ends, the read fails with the one message after the same
// warnings as on one thread, and a hole outside the positions, found once
// every block is in, fails it in the same way.
TEST(DecodingInBlocks, TheFirstFailureInFileOrderAndTheMessagesBeforeItAreTheOneThreadRead) {
  const MxdDrawing drawing = every_kind(12);
  const MxdBytes whole = drawing.build();
  std::size_t long_group = 0;  // the head of the first group longer than a block
  for (std::size_t i = 0; i + 1 < drawing.num_records(); ++i) {
    const std::size_t at = MxdDrawing::record_offset(i);
    if (static_cast<unsigned char>(whole.bytes()[at]) == mxd::DIMINFO) {
      std::size_t members = 0;
      while (whole.bytes()[MxdDrawing::record_offset(i + 1 + members) + mxd::continue_flag_offset] != 0) ++members;
      if (members > 16) {
        long_group = i;
        break;
      }
    }
  }
  ASSERT_GT(long_group, 0u);
  const std::size_t last = drawing.num_records() - 1;
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cuts[] = {
      {"InTheFirstBlock", MxdDrawing::record_offset(3) + 20},
      {"AtABlockBoundary", MxdDrawing::record_offset(16)},
      {"InTheHeaderAfterABlockBoundary", MxdDrawing::record_offset(16) + 5},
      {"InsideAGroupLongerThanABlock", MxdDrawing::record_offset(long_group + 12) + 40},
      {"InTheLastRecord", MxdDrawing::record_offset(last) + 30},
      {"InTheLastFieldOfTheLastRecord", MxdDrawing::record_offset(last + 1) - 3},
      {"InTheHolePositions", drawing.holes_offset() + 30},
  };
  for (const Case& c : cuts) {
    SCOPED_TRACE(c.name);
    const MxdBytes cut = MxdBytes(whole).truncate(c.size);
    const Read one = read(cut, 1, 8);
    EXPECT_EQ(one.ok, 0);
    EXPECT_THAT(one.error.messages(), ElementsAreArray({wmxtest::unsupported_data}));
    for (unsigned threads : {2u, 5u}) {
      SCOPED_TRACE(threads);
      expect_same(one, read(cut, threads, 8));
    }
  }

  MxdBytes beyond = whole;
  beyond.set_dword(MxdDrawing::body_offset(2) + 22, 1000);  // the first hole group's first position
  const Read one = read(beyond, 1, 8);
  EXPECT_EQ(one.ok, 0);
  EXPECT_THAT(one.error.messages(), ElementsAreArray({wmxtest::unsupported_data}));
  expect_same(one, read(beyond, 4, 8));
}

}  // namespace
