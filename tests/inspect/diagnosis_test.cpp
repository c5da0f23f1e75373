// The diagnosis of files that do not read: each class in its words, from
// files built byte by byte, and what other programs' files look like.
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "convert/model/opened_input.h"
#include "diagnosis.h"
#include "mxdbuild/mxd_drawing.h"
#include "wmx_test_support.h"

namespace {

using mxdinfo::BrokenKind;

// Goes through a real file because the inspection takes a path. The temporary file lives until the
// function returns, so it is still there while it is inspected.
std::optional<mxdinfo::Diagnosis> diagnose_bytes(const MxdBytes& bytes) {
  wmxtest::TempFile file(bytes.bytes());
  return mxdinfo::diagnose(mxdinfo::inspect(file.path()));
}

// Gives the builder and not the bytes, so a caller can still falsify a count before building. Each
// line adds one 64-byte record.
MxdDrawing lines(int n) {
  MxdDrawing d;
  for (int i = 0; i < n; ++i) d.line({}, {0, 0, 0}, {1, 2, 0});
  return d;
}

struct Case {
  const char* name;
  MxdBytes bytes;
  BrokenKind kind;
  const char* what;
  const char* reader_message;  // null: not checked here
};

// An ASSERT that fails in here leaves only this function, so the caller's remaining cases still
// run.
void expect_diagnosis(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::optional<mxdinfo::Diagnosis> d = diagnose_bytes(c.bytes);
  ASSERT_TRUE(d);
  // Kinds are compared by name so that a failure prints words; the std::string makes it a
  // comparison of contents, not of pointers.
  EXPECT_EQ(mxdinfo::broken_kind_name(d->kind), std::string(mxdinfo::broken_kind_name(c.kind)));
  EXPECT_EQ(d->what, c.what);
  if (c.reader_message != nullptr) {
    EXPECT_EQ(d->reader_message, c.reader_message);
    EXPECT_EQ(d->line(), std::string(c.what) + " (reader: " + c.reader_message + ")");
  }
}

TEST(Diagnosis, EmptyAndForeignFilesAreNamedBeforeWhereTheReadStopped) {
  // The reader's own message is about the step that failed, while the diagnosis names the whole
  // file. The PDF bytes contain no zero, so the reader finds no end of text; the random bytes have
  // one in third place, and the reader gets as far as rejecting the mark.
  const Case cases[] = {
      {"Empty", MxdBytes(), BrokenKind::kEmpty, "empty file", "stream found dead while skipping data"},
      {"RenamedPdf", MxdBytes().raw("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n"), BrokenKind::kNotADrawing,
       "not a WinMAX drawing (it looks like a PDF document)", "read_string expecting null terminator"},
      {"RandomBytes", MxdBytes().raw({0x13, 0xe7, 0x00, 0x9a, 0x41, 0xfe, 0x02, 0x77}).zeros(100),
       BrokenKind::kNotADrawing, "not a WinMAX drawing (unknown bytes)", "Invalid file format - mark is wrong"},
  };
  for (const Case& c : cases) expect_diagnosis(c);
}

TEST(Diagnosis, AReadThatRunsPastTheEndIsCutShortOfWhatTheCountsNeedAtLeast) {
  // Two texts of 40 letters, cut in the second one's length: the first is
  // behind, so the least is from where the second starts.
  const MxdDrawing texts = MxdDrawing().text_string(std::string(40, 'a')).text_string(std::string(40, 'b')).font("iso");
  // Each text takes a 2-byte length, 40 letters and a closing zero, so the second starts 43 bytes
  // after the first, at 24,619. The cut leaves one byte of its length. With that length unknown,
  // the least adds just 6 bytes for what is left, giving 24,625.
  const std::size_t second_text = texts.strings_offset() + 2 + 41;
  // The records start at byte 24,576, which is also the least for a file without readable counts.
  // Every counted record adds 64: three lines give 24,768 and twenty give 25,856. Record 17 starts
  // at 25,664 and its body 16 bytes later, so a cut 27 bytes into the body leaves 25,707.
  const Case cases[] = {
      // Nothing but a start of the mark: a drawing, its header and layer table missing.
      {"StartOfTheMark", MxdBytes().raw("$mx"), BrokenKind::kCutShort, "cut short: 3 of at least 24,576 bytes",
       nullptr},
      {"HeaderOnly", lines(3).build().truncate(8192), BrokenKind::kCutShort,
       "cut short: 8,192 of at least 24,768 bytes", "stream found dead while skipping data"},
      {"CutInsideTheRecords", lines(20).build().truncate(MxdDrawing::body_offset(17) + 27), BrokenKind::kCutShort,
       "cut short: 25,707 of at least 25,856 bytes", "stream found dead while reading double"},
      // 4294967295 records of 64 bytes: counted, never allocated.
      {"CountsPromisingTerabytes", lines(1).num_figures(0xFFFFFFFFu).build(), BrokenKind::kCutShort,
       "cut short: 24,640 of at least 274,877,931,456 bytes", "stream found dead while reading byte"},
      {"CutInALaterText", MxdBytes(texts.build()).truncate(second_text + 1), BrokenKind::kCutShort,
       "cut short: 24,620 of at least 24,625 bytes", nullptr},
  };
  for (const Case& c : cases) expect_diagnosis(c);
}

TEST(Diagnosis, AReadThatFailsInsideTheFileSaysWhereAndWhatIsWrong) {
  // The byte named is that of the faulty field, not of its record. Text "S" takes 4 bytes from
  // 24,576, the font's length the next 2, so the font's text is reported at 24,582. Figure record
  // 1 starts at 24,640, and its first-position field lies 38 bytes further, at 24,678.
  const Case cases[] = {
      {"WrongMark", MxdDrawing().header_raw(0, std::string("$MXD$\0", 6)).build(), BrokenKind::kDamaged,
       "damaged at byte 0 (0x0): header, mark: not the drawing mark", "Invalid file format - mark is wrong"},
      {"MarkWithOneByteHit", MxdDrawing().header_raw(0, "#").build(), BrokenKind::kDamaged,
       "damaged at byte 0 (0x0): header, mark: not the drawing mark", "Invalid file format - mark is wrong"},
      {"HeaderTextWithoutItsEnd", MxdDrawing().header_raw(10, std::string(260, 'x')).build(), BrokenKind::kDamaged,
       "damaged at byte 10 (0xa): header, header text: a text without its end",
       "read_string expecting null terminator"},
      {"FontOfNegativeLength", MxdDrawing().text_string("S").font_raw(-2, "F").build(), BrokenKind::kDamaged,
       "damaged at byte 24,582 (0x6006): font 0, text: a length below zero", "invalid string length"},
      {"HoleBeyondThePositionTable", MxdDrawing().line({}, {}, {1, 0, 0}).hole({}, 3, 1.0, 5).build(),
       BrokenKind::kDamaged,
       "damaged at byte 24,678 (0x6066): figure record 1 (wx2, HOLE), first position: a position beyond the "
       "hole-position table",
       "Hole position index out of range"},
      {"HoleGroupsAskingTooMuch",
       [] {
         // One position is stored, yet the first two groups, 65,534 holes together, pass; the
         // third brings the sum to 98,301 and is the one reported.
         MxdDrawing d;
         for (int g = 0; g < 3; ++g) d.hole({}, 32767, 1.0, 0);
         return d.hole_position({}).build();
       }(),
       BrokenKind::kDamaged,
       "damaged at byte 24,721 (0x6091): figure record 2 (wx3, HOLE), hole count: more holes than the "
       "hole-position table holds",
       "More holes than the hole-position table can carry"},
  };
  for (const Case& c : cases) expect_diagnosis(c);
}

TEST(Diagnosis, NoneForAFileThatReadsOrCannotBeOpened) {
  EXPECT_FALSE(diagnose_bytes(lines(2).build()));
  EXPECT_FALSE(mxdinfo::diagnose(mxdinfo::inspect("/nonexistent/a.mxd")));
}

// After the plug-in's read: a file is read again, a stream cannot be.
TEST(Diagnosis, AFailedReadIsDiagnosedForAFileAndNotForAStream) {
  // Four lines need 24,576 + 4 * 64 = 24,832 bytes; the cut at 24,600 falls inside the first
  // record.
  wmxtest::TempFile cut(lines(4).build().truncate(24600).bytes());
  mxd::OpenedInput file = mxd::OpenedInput::open(cut.path(), std::nullopt);
  const std::optional<mxdinfo::Diagnosis> d = mxdinfo::diagnose_failed_read(file, std::nullopt);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->what, "cut short: 24,600 of at least 24,832 bytes");

  int ends[2];
  // With the write end closed, a read from the pipe meets its end at once instead of waiting. The
  // read end must stay open until the input has been opened by its /dev/fd name.
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  mxd::OpenedInput stream = mxd::OpenedInput::open("/dev/fd/" + std::to_string(ends[0]), std::nullopt);
  EXPECT_FALSE(mxdinfo::diagnose_failed_read(stream, std::nullopt));
  ::close(ends[0]);
}

TEST(LooksLike, OtherProgramsFilesAreToldByTheirFirstBytes) {
  struct Sample {
    const char* name;
    std::string bytes;
    const char* looks_like;
  };
  // The length is given because the literal contains zero bytes, and without it the string would
  // stop at the first one. The same holds for the samples below that spell out a length.
  const std::string zip = std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + std::string(16, '\0');
  // The ZIP samples share their opening bytes, so the document kinds must be told by the entry
  // names that follow. In the Docx sample the telling name comes only with a second entry, more
  // than 300 bytes in. Likewise a declaration alone makes XML, and an svg element after it makes
  // an SVG image.
  const Sample samples[] = {
      {"Pdf", "%PDF-1.4\n", "a PDF document"},
      {"Png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a PNG image"},
      {"Jpeg", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), "a JPEG image"},
      {"Gif", "GIF89a\x01\0\x01\0", "a GIF image"},
      {"Gzip", std::string("\x1f\x8b\x08\0\0\0\0\0", 8), "a gzip-compressed file"},
      {"Zip", zip + "notes.txt", "a ZIP archive"},
      {"EmptyZip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), "a ZIP archive"},
      {"Docx", zip + "[Content_Types].xml" + std::string(300, '\x7f') + "PK\x03\x04word/document.xml", "a DOCX document"},
      {"Xlsx", zip + "xl/workbook.xml", "an XLSX spreadsheet"},
      {"Pptx", zip + "ppt/presentation.xml", "a PPTX presentation"},
      {"Odt", zip + "mimetypeapplication/vnd.oasis.opendocument.text", "an ODT text document"},
      {"Ods", zip + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet", "an ODS spreadsheet"},
      {"Dxf", "  0\nSECTION\n  2\nHEADER\n", "a DXF drawing"},
      {"DxfWithCrLf", "0\r\nSECTION\r\n2\r\nENTITIES\r\n", "a DXF drawing"},
      {"DxfOpeningWithAComment", "999\nwritten by hand\n  0\nSECTION\n", "a DXF drawing"},
      {"Svg", "<?xml version=\"1.0\"?>\n<!-- a picture -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "an SVG image"},
      {"SvgWithoutDeclaration", "<svg width=\"10\"/>", "an SVG image"},
      {"Xml", "<?xml version=\"1.0\"?>\n<drawing/>\n", "an XML document"},
      {"Html", "<!DOCTYPE html>\n<html><body></body></html>", "an HTML page"},
      {"Text", "Bohrung 4 x M6\r\nFlansch DN 50\r\n", "plain text"},
      {"TextWithByteOrderMark", "\xef\xbb\xbfStückliste\n", "plain text"},
      {"Binary", std::string("\x01\x02\x03\0\xff", 5), ""},
      {"Nothing", "", ""},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(mxdinfo::looks_like(s.bytes), s.looks_like);
  }
}

}  // namespace
