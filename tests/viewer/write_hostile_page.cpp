// Writes a viewer page whose names, layer names, texts, fonts, messages and
// input name hold what could end or change the page's script, or inject
// markup, if it reached the page unescaped: write_hostile_page OUT.html
#include <fstream>
#include <iostream>
#include <sstream>

#include "convert/formats/html/html_writer.h"
#include "model_builder.h"

int main(int argc, char** argv) {
  using namespace mxd::test;
  if (argc != 2) {
    std::cerr << "usage: write_hostile_page OUT.html\n";
    return 2;
  }
  // The UTF-8 bytes of U+2028 and U+2029 are Windows-1252 text here, as a
  // file would give them; a writer that let bytes through would end a
  // JavaScript string with them.
  const std::string separators = "\xE2\x80\xA8|\xE2\x80\xA9";
  const std::string controls("\x01\x02\t\x1B\x7F\x81", 6);
  mxd::Model m = model_of(
      {
          line({0, 0, 0}, {40, 0, 0}).name("</script><script>window.injected=1</script>").layer(1, "<!-- layer"),
          circle({20, 20, 0}, 5).name("<!--<script>").layer(2, "\"quoted\" & <b>bold</b>"),
          text("</SCRIPT><img src=x onerror=\"window.injected=2\">", {0, 30, 0}, 3)
              .name("a\"b&c'd")
              .layer(3, "text " + separators),
          text("tabs" + controls + "end " + separators, {0, 40, 0}, 3, 0.0, 0.0, "font'\\</style>").name("ctl" + controls),
          compound({line({0, -5, 0}, {40, -5, 0}).name("wx9</script>wx10").layer(1, "<!-- layer")})
              .name("wx9</script>")
              .layer(1, "<!-- layer"),
          line({0, 50, 0}, {1, 50, 0}).name("\xD8 \xB0 \xB1 \x80").layer(4, "\xD8\xB0\xB1"),
          line({0, 0, 0}, {1, 1, 0}).name("failed </script> <!--").layer(1, "<!-- layer").failed(),
      },
      "</title><script>window.injected=3</script>.mxd");
  m.messages = {{"error", "Unsupported figure type (</script><!--)\n"}, {"output", "two" + separators + "\nlines\n"}};
  std::ofstream out(argv[1], std::ios::binary);
  std::ostringstream warnings;
  mxd::write_html(m, out, warnings);
  out.close();
  if (!out) {
    std::cerr << "write_hostile_page: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
