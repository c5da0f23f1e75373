#include "drawing_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace mxd {
namespace {

void walk(const std::string& folder, const std::string& below, std::vector<TreeEntry>& found) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    found.push_back({folder, below, errno});
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = joined_path(folder, name);
    struct stat link {};
    struct stat st {};
    if (::lstat(path.c_str(), &link) != 0) continue;
    if (S_ISDIR(link.st_mode))
      walk(path, joined_path(below, name), found);
    else if (is_drawing_name(name) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      found.push_back({path, below, 0});
  }
}

}  // namespace

std::vector<TreeEntry> drawings_beneath(const std::string& root) {
  std::string folder = root;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::vector<TreeEntry> found;
  walk(folder, "", found);
  return found;
}

bool is_drawing_name(const std::string& name) {
  const std::size_t n = sizeof drawing_extension - 1;
  if (name.size() <= n) return false;
  return std::equal(name.end() - static_cast<std::ptrdiff_t>(n), name.end(), drawing_extension,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string joined_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace mxd
