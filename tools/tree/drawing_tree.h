// The drawings beneath a folder, found the same way by every tool that takes
// folders: each file named *.mxd in any case, names in byte order, each
// subfolder where its name falls. A linked drawing is taken; a linked folder
// is entered only when asked, and never one already on the way down, so
// that a link back up cannot make the walk endless. What stands in the way
// (a link whose file is gone, a folder that cannot be read, a loop) is an
// entry of its own, so that no single one ends the walk.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mxd {

inline constexpr char drawing_extension[] = ".mxd";

// One --exclude or --include, in the order given: the first whose pattern
// matches decides.
struct FilterRule {
  bool include = false;
  std::string pattern;  // as given; a '/' at its end means it matches folders
};

// How a walk goes through a folder.
struct WalkRules {
  // Matched against the path below the root: a pattern without '/' the
  // name at any depth, one with '/' the whole path, "**" any folders or
  // none. A folder pattern that excludes a folder keeps it from being entered.
  std::vector<FilterRule> filters;
  bool follow_links = false;  // enter linked folders too
};

struct TreeEntry {
  std::string path;  // a drawing, or what stands in the way of one
  // Where it lies below the root, as a copy of the tree would place it: ""
  // for the root itself, "2019/old"; a folder that cannot be read names itself.
  std::string folder;
  // Empty for a drawing; else why there is none to read: "dangling link to
  // 'x.mxd'", "cannot open the folder: Permission denied", "link loop (it
  // leads back to 'in')".
  std::string problem;
  bool loop = false;  // the problem is a loop, which is skipped rather than failed
  // A drawing's size and modification time as the walk found them (through a link).
  std::uint64_t size_bytes = 0;
  std::int64_t mtime_ns = 0;
};

// Every drawing beneath `root` (its trailing slashes dropped) that `rules`
// keep, and every problem on the way, the root's own included, in walk order.
std::vector<TreeEntry> drawings_beneath(const std::string& root, const WalkRules& rules = {});
// The same entries, each handed to `each` as the walk comes to it, so that
// the walk of a large archive keeps no list of it.
void for_each_drawing_beneath(const std::string& root, const WalkRules& rules,
                              const std::function<void(TreeEntry&& entry)>& each);

// The modification time of `st` in nanoseconds since 1970.
inline std::int64_t mtime_ns_of(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Whether a file name ends in .mxd, in any case.
bool is_drawing_name(const std::string& name);

// `name` inside `folder`: "a/b", "/b" for the root, `name` alone for no
// folder and `folder` alone for no name.
std::string joined_path(const std::string& folder, const std::string& name);

// `path` without the slashes at its end, but for "/" itself.
std::string without_trailing_slashes(std::string path);

// The names of a path, empty ones ("a//b", a leading '/') left out.
std::vector<std::string> path_names(const std::string& path);

}  // namespace mxd
