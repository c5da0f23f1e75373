// The drawings beneath a folder, found the same way by every tool that takes
// folders: each file named *.mxd in any case, names in byte order, each
// subfolder where its name falls, a linked drawing taken and a linked folder
// not entered, so that a link back up cannot make the walk endless.
#pragma once

#include <string>
#include <vector>

namespace mxd {

inline constexpr char drawing_extension[] = ".mxd";

struct TreeEntry {
  std::string path;    // a drawing, or a folder that could not be read
  std::string folder;  // where it lies below the root: "" for the root itself, "2019/old"
  int error_number = 0;  // for a folder that could not be read, why; 0 for a drawing
};

// Every drawing beneath `root` (its trailing slashes dropped), and every
// folder on the way that could not be read, the root included, in walk order.
std::vector<TreeEntry> drawings_beneath(const std::string& root);

// Whether a file name ends in .mxd, in any case.
bool is_drawing_name(const std::string& name);

// `name` inside `folder`: "a/b", "/b" for the root, `name` alone for no
// folder and `folder` alone for no name.
std::string joined_path(const std::string& folder, const std::string& name);

}  // namespace mxd
