// Writes the seed corpus: small drawings that each reach one part of the
// reader, the figures and the writers, and broken ones that each fail in one
// way. Run it into an empty folder to rebuild fuzz/corpus, which both fuzz
// targets start from.
//
//   make_corpus OUT_DIR
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mxdbuild/mxd_drawing.h"
#include "mxdgen/mxd_sample.h"
#include "mxdgen/mxd_synthetic.h"

namespace {

constexpr double quarter_turn = 1.5707963267948966;

// Only the table indices vary between seeds. Index 0 is the first text_string or font added, and
// an index without an entry is passed on unchecked, as the "warnings" seed needs.
MxdText text_of(int string_index, int font_index = 0) {
  MxdText t;
  t.position = {1, 2};
  t.string_index = string_index;
  t.font_index = font_index;
  t.char_width = 2.5f;
  t.height = 3.5f;
  t.angle = 0.5f;
  return t;
}

// One of everything the reader interprets, on named layers, with every table.
MxdDrawing every_kind() {
  // The three middle parts of the dimension set continue_flag; dim_info, which opens it, and
  // dim_text, which closes it, do not. Text indices follow the order of the table calls: 1 takes
  // "10.5" and "iso".
  MxdDrawing d;
  d.layer(0, "0", 1).layer(3, "WALLS", 1).layer(7, "HIDDEN", 0).layer(255, "LAST", 3);
  d.line({.layer = 3, .colour = 1, .style = 1}, {0, 0}, {10, 0})
      .circle({.layer = 3, .colour = 2, .style = 2}, {5, 5}, 4)
      .circle({.layer = 7, .colour = 3, .style = 3}, {5, 5}, 2, 0, quarter_turn)
      .hole_group({.layer = 3, .style = 4}, 3.0, {{1, 1}, {9, 1}})
      .text({.layer = 3, .colour = 5, .style = 5}, text_of(0, 0))
      .dim_info({.layer = 3})
      .dim_line({.layer = 3, .continue_flag = 1}, {0, -5}, {10, -5})
      .dim_arrow({.layer = 3, .continue_flag = 1}, {0, -5}, {2, -4}, {2, -6})
      .dim_arc({.layer = 3, .continue_flag = 1}, {5, 5}, 6, 0, quarter_turn)
      .dim_text({.layer = 3}, text_of(1, 1))
      .figure({.type = mxd::HATCHLINE})
      .text_string("Door")
      .text_string("10.5")
      .font("standard")
      .font("iso")
      .group("G1", 2);
  return d;
}

using Maker = std::function<MxdBytes()>;

// Pairs each file's stem with a function that builds its bytes, so nothing is built until main
// calls it. Stems must stay distinct, since two equal ones would give the same output path.
std::vector<std::pair<std::string, Maker>> seeds() {
  std::vector<std::pair<std::string, Maker>> s;
  auto add = [&s](std::string name, Maker make) { s.emplace_back(std::move(name), std::move(make)); };

  // Valid drawings.
  add("empty", [] { return MxdDrawing().build(); });
  add("every-kind", [] { return every_kind().build(); });
  add("sample", [] { return mxdgen::sample_drawing().build(); });
  add("line", [] { return MxdDrawing().layer(1, "A", 1).line({.layer = 1}, {0, 0}, {1, 1}).build(); });
  // The arc starts at a quarter turn and ends at 0, so a sweep taken as end minus start comes out
  // negative.
  add("circle-and-arc", [] {
    return MxdDrawing().circle({}, {0, 0}, 1).circle({}, {0, 0}, 2, quarter_turn, 0).build();
  });
  add("holes", [] {
    return MxdDrawing().hole_group({}, 2, {{0, 0}, {1, 0}, {2, 0}}).hole_group({}, 4, {{5, 5}}).build();
  });
  add("holes-share-positions", [] {
    return MxdDrawing().hole({}, 2, 1, 0).hole({}, 2, 1, 0).hole_position({0, 0}).hole_position({1, 1}).build();
  });
  add("text", [] { return MxdDrawing().text({}, text_of(0)).text_string("ABC").font("f").build(); });
  add("dim-group", [] {
    return MxdDrawing()
        .dim_info()
        .dim_line({.continue_flag = 1}, {0, 0}, {5, 0})
        .dim_arrow({.continue_flag = 1}, {0, 0}, {1, 1}, {1, -1})
        .dim_text({}, text_of(0))
        .line({}, {0, 0}, {0, 5})
        .text_string("5")
        .build();
  });
  add("dim-groups-back-to-back", [] { return MxdDrawing().dim_info().dim_info().dim_info().build(); });
  add("dim-group-last-record", [] { return MxdDrawing().line({}, {0, 0}, {1, 0}).dim_info().build(); });
  // Plain figures carry the flag here, so a group meets members that are not dimension parts.
  add("dim-group-foreign-members", [] {
    return MxdDrawing()
        .dim_info()
        .line({.continue_flag = 1}, {0, 0}, {1, 0})
        .hole({.continue_flag = 1}, 1, 1, 0)
        .text({.continue_flag = 1}, text_of(0))
        .dim_text({}, text_of(0))
        .text_string("x")
        .build();
  });
  add("lone-dimension-parts", [] {
    return MxdDrawing()
        .dim_line({}, {0, 0}, {1, 0})
        .dim_arc({}, {0, 0}, 1, 0, 1)
        .dim_arrow({}, {0, 0}, {1, 1}, {1, -1})
        .dim_text({}, text_of(0))
        .text_string("7")
        .build();
  });
  add("unsupported-types", [] {
    MxdDrawing d;
    for (int type : {0, 1, mxd::POINTS, mxd::HATCHLINE, mxd::HATCHCIRCLE, mxd::FINISH, mxd::DIMINFOP, mxd::DIMINFOL,
                     mxd::DIMINFOC, mxd::HATCHINFO, 100, 127, -128, -1})
      d.figure({.type = type});
    return d.build();
  });
  // One string, an empty one, and no font are added. Index 5 lies past the string table, 0 finds a
  // text without characters, -1 lies below the table, and font 9 has no entry.
  add("warnings", [] {  // z off the plane, non-positive radius, text without characters, bad font
    return MxdDrawing()
        .line({}, {0, 0, 1}, {1, 0, 0})
        .circle({}, {0, 0, 2}, 0)
        .circle({}, {0, 0}, -1, 0, 1)
        .hole_group({}, 1, {{0, 0, 3}})
        .text({}, text_of(5))
        .text({}, text_of(0, 9))
        .text({}, text_of(-1, -1))
        .text_string("")
        .build();
  });
  // HUGE_VAL is infinity with IEEE doubles. The arc sweeps 2e10 radians, over three billion turns,
  // so code that stepped through it turn by turn would run very long.
  add("odd-numbers", [] {
    const double inf = HUGE_VAL;
    return MxdDrawing()
        .line({}, {std::nan(""), 0}, {inf, -inf})
        .circle({}, {1e300, -1e300}, 1e308, -1e10, 1e10)
        .text({}, {.position = {1e200, 0}, .char_width = -1, .height = 1e30f, .angle = 1e30f})
        .text_string("big")
        .build();
  });
  // The start lies at 2^53 quarter turns, where a count held in a double stops growing: 2^53 + 1
  // rounds back to 2^53. Near 1.41e16 neighbouring doubles are 2 apart, so nextafter gives an arc
  // of 2 radians, which is more than a quarter turn.
  add("arc-far-from-zero", [] {  // a finding: quadrant points counted in doubles never ended
    const double start = std::ldexp(1.0, 53) * quarter_turn;
    return MxdDrawing().circle({}, {10, 20}, 5, start, std::nextafter(start, HUGE_VAL)).build();
  });
  // Bringing a radius of 1.8e-307 up to 100 takes a factor of about 5.4e308. That is past the
  // largest double, about 1.8e308, so the factor itself overflows to infinity.
  add("arc-of-next-to-no-size", [] {  // a finding: fitted to a paper, its radius became infinite
    return MxdDrawing()
        .circle({}, {1.8366501681558558e-307, 1.8354143178071976e-307}, 1.835889644864374e-307,
                1.8354143178071976e-307, 4.778309726736481e-299)
        .build();
  });
  add("odd-headers", [] {
    return MxdDrawing()
        .layer(5, "", 2)
        .line({.layer = 255, .colour = 255, .style = 255, .end_point_type = 255, .status = 255, .command = 255,
               .parent = 255, .continue_flag = 255, .line_type = 255, .record_num = 0xFFFFFFFF},
              {0, 0}, {1, 0})
        .line({.layer = 5, .colour = 9, .style = 9, .record_num = 0}, {0, 0}, {1, 0})
        .build();
  });
  add("full-text-fields", [] {  // layer name and table entries at their limits
    return MxdDrawing()
        .layer(1, "ABCDEFGHIJKLMNO", 1)
        .text({.layer = 1}, text_of(0))
        .text_string(std::string(300, 'x'))
        .text_string("\xB0\xB1\xD8%%")
        .font(std::string(40, 'f'))
        .build();
  });
  add("groups", [] { return MxdDrawing().group("A", 0).group("B", 3).group("", -2).build(); });
  add("trailing-bytes", [] { return MxdDrawing().line({}, {0, 0}, {1, 0}).trailing("after the end").build(); });
  for (unsigned n : {3u, 20u, 60u})
    for (unsigned seed : {1u, 2u}) {
      // n and seed are captured by value because the lambda runs from main, after both loop
      // variables are gone.
      add("synthetic-" + std::to_string(n) + "-" + std::to_string(seed), [n, seed] {
        // write_synthetic is given a path, so the bytes go through a temporary file. All six
        // synthetic seeds share it, which works because main runs the makers one after another and
        // each removes the file when done.
        const std::string path = (std::filesystem::temp_directory_path() / "make_corpus.mxd").string();
        mxdgen::write_synthetic(path, n, seed);
        MxdBytes b;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) throw std::runtime_error("cannot read back " + path);
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) b.raw(std::string_view(buf, got));
        std::fclose(f);
        std::filesystem::remove(path);
        return b;
      });
    }

  // Broken files, each failing in one way.
  add("zero-bytes", [] { return MxdBytes(); });
  add("mark-only", [] { return MxdDrawing().build().truncate(mxd::mark_bytes); });
  add("bad-mark", [] { return MxdDrawing().header_raw(0, "$mxe$").build(); });
  add("mark-without-nul", [] { return MxdDrawing().header_raw(0, "$mxd$X").build(); });
  add("header-text-without-nul", [] { return MxdDrawing().header_raw(10, std::string(260, 'T')).build(); });
  add("cut-in-header", [] { return MxdDrawing().build().truncate(300); });
  add("cut-in-layers", [] { return MxdDrawing().build().truncate(mxd::header_bytes + 100); });
  // Records count from 0: the line stays whole and the circle is cut 20 bytes into its body.
  add("cut-in-record", [] {
    MxdDrawing d;
    d.line({}, {0, 0}, {1, 0}).circle({}, {0, 0}, 1);
    return d.build().truncate(MxdDrawing::body_offset(1) + 20);
  });
  add("more-figures-than-records", [] { return MxdDrawing().line({}, {0, 0}, {1, 0}).num_figures(1000).build(); });
  // The counts stand over empty tables. A reader that reserved memory by them before reading would
  // ask for 4,294,967,295 figures.
  add("all-counts-huge", [] {
    return MxdDrawing()
        .num_figures(0xFFFFFFFF)
        .num_holes(0xFFFFFFFF)
        .num_strings(32767)
        .num_fonts(32767)
        .num_groups(32767)
        .build();
  });
  add("negative-counts", [] { return MxdDrawing().num_strings(-1).num_fonts(-32768).num_groups(-5).build(); });
  // Three positions from index 1 means 1, 2 and 3, while only index 0 exists.
  add("hole-beyond-positions", [] { return MxdDrawing().hole({}, 3, 1, 1).hole_position({0, 0}).build(); });
  // Added in 32 bits, start and count wrap: 0xFFFFFFF0 + 32767 gives 32751, so a bounds check on
  // that sum would see a small number.
  add("hole-far-beyond-positions", [] { return MxdDrawing().hole({}, 32767, 1, 0xFFFFFFF0).build(); });
  add("holes-negative-count", [] { return MxdDrawing().hole({}, -1, 1, 0).hole_position({0, 0}).build(); });
  add("string-negative-length", [] { return MxdDrawing().text_string_raw(-3, "abc").build(); });
  add("string-without-nul", [] { return MxdDrawing().text_string_raw(3, "abc").build(); });
  // The size is passed to std::string because building it from the literal alone would stop at the
  // nul and keep two bytes.
  add("string-length-past-end", [] { return MxdDrawing().text_string_raw(30000, std::string("ab\0", 3)).build(); });
  add("font-without-nul", [] { return MxdDrawing().font_raw(2, "ab").build(); });
  add("cut-in-strings", [] {
    MxdDrawing d;
    d.text_string("first").text_string("second");
    return d.build().truncate(d.strings_offset() + 9);
  });
  add("group-elements-past-end", [] { return MxdDrawing().group("G", 30000).build().truncate(40000); });
  // Record 2 is the dim_text. Record 1 has promised a further member through continue_flag, so the
  // file ends inside an open group.
  add("dim-group-cut", [] {
    MxdDrawing d;
    d.dim_info().dim_line({.continue_flag = 1}, {0, 0}, {1, 0}).dim_text({}, text_of(0));
    return d.build().truncate(MxdDrawing::record_offset(2) + 8);
  });
  // The offset is asked of the finished drawing, since it depends on the tables; one less drops
  // just the last byte of the group.
  add("cut-in-last-field", [] {
    MxdDrawing d;
    d.group("G", 1);
    return d.build().truncate(d.trailing_offset() - 1);
  });
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus OUT_DIR\n");
    return 2;
  }
  // A std::exception from a maker or the file system ends the run with status 1, and seeds already
  // written stay. Older files in OUT_DIR are not removed, so a renamed seed would leave its former
  // file there.
  try {
    const std::filesystem::path out(argv[1]);
    std::filesystem::create_directories(out);
    int n = 0;
    for (const auto& [name, make] : seeds()) {
      make().write_file((out / (name + ".mxd")).string());
      ++n;
    }
    std::printf("make_corpus: %d files in %s\n", n, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
