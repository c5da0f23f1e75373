// The baseline decode as a program of its own, so that mxdimport's whole
// process is compared with a whole process that only touches the bytes:
// `mxd_baseline FILE.mxd` prints the counts and the checksum.
#include <cstdio>

#include "baseline_decode.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mxd_baseline FILE.mxd\n");
    return 2;
  }
  bench::DecodedFile decoded;
  if (!bench::baseline_decode(argv[1], decoded)) {
    std::fprintf(stderr, "mxd_baseline: %s: cut short or unreadable\n", argv[1]);
    return 1;
  }
  std::printf("figures %u holes %u strings %d fonts %d groups %d checksum %016llx\n", decoded.num_figures,
              decoded.num_holes, decoded.num_strings, decoded.num_fonts, decoded.num_groups,
              static_cast<unsigned long long>(decoded.checksum));
  return 0;
}
