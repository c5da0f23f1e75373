// Writes the sample models in every format into the folder given, for the
// end-to-end check by check_outputs.py:
//   write_samples FOLDER                              every sample, default options
//   write_samples FOLDER SAMPLE NAME [OPTIONS...]     one sample as NAME.*, with
//                                                     mxdimport's drawing options
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "sample_models.h"
#include "convert/convert.h"

namespace {

bool write_all(const mxd::Model& model, const mxd::DrawingOptions& options, const std::string& base) {
  // The format's name serves as the file extension. The first file that fails ends the loop, so
  // files already written in earlier formats stay in the folder.
  for (mxd::Format format : {mxd::Format::kJson, mxd::Format::kSvg, mxd::Format::kDxf, mxd::Format::kPdf,
                             mxd::Format::kPng}) {
    const std::string path = base + "." + std::string(mxd::format_name(format));
    std::ofstream out(path, std::ios::binary);
    mxd::write_model(model, format, options, out, std::cerr);
    // Checking after the flush catches both a file that did not open and bytes that could not be
    // written out.
    if (!out.flush()) {
      std::cerr << "write_samples: cannot write " << path << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A sample without a NAME (argc 3) is refused just like a missing folder; argc 2 asks for the
  // whole set.
  if (argc != 2 && argc < 4) {
    std::cerr << "usage: write_samples FOLDER [SAMPLE NAME [DRAWING OPTIONS...]]\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  // This form reports a failure through `error` instead of throwing, so a folder that cannot be
  // made shows up when write_all fails on its first file.
  std::filesystem::create_directories(folder, error);
  try {
    if (argc == 2) {
      for (const auto& [name, model] : mxd::test::sample_models())
        if (!write_all(model, {}, folder + "/" + name)) return 1;
      return 0;
    }
    std::vector<std::string> args(argv + 4, argv + argc);
    // An input name completes the command line for the parser; only the drawing options are taken
    // from the result.
    args.push_back("sample.mxd");
    const mxd::DrawingOptions options = mxd::parse_command_line(args).drawing;
    // Exit code 1 means that writing failed, 2 that no sample has this name.
    for (const auto& [name, model] : mxd::test::sample_models())
      if (name == argv[2]) return write_all(model, options, folder + "/" + argv[3]) ? 0 : 1;
    std::cerr << "write_samples: no sample " << argv[2] << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "write_samples: " << e.what() << "\n";
    return 1;
  }
}
