// Writes each sample model as JSON, SVG and DXF into the folder given, for
// the end-to-end check by check_outputs.py.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "sample_models.h"
#include "convert/dxf_writer.h"
#include "convert/json_writer.h"
#include "convert/svg_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_samples FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& [name, model] : mxd::test::sample_models()) {
    const std::string base = folder + "/" + name;
    std::ofstream json(base + ".json", std::ios::binary);
    std::ofstream svg(base + ".svg", std::ios::binary);
    std::ofstream dxf(base + ".dxf", std::ios::binary);
    mxd::write_json(model, json);
    mxd::write_svg(model, svg, std::cerr);
    mxd::write_dxf(model, dxf, std::cerr);
    if (!json || !svg || !dxf) {
      std::cerr << "write_samples: cannot write " << base << ".*\n";
      return 1;
    }
  }
  return 0;
}
