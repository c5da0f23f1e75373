/*
 * Walks a folder tree depth first and hands each drawing, and each obstacle it reports, to a
 * callback as one entry. Walk turns the rules into Filters once; then folder() lists a directory
 * and calls entry() for each name, which reports a drawing or goes back to folder() for a
 * subfolder. The two share a pair of stacks: the names below the root, which the filters match,
 * and the folders now being visited, by which loops are found. Each push is popped once its entry
 * is done, so both stacks describe the current place only.
 */
#include "drawing_tree.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace mxd {
namespace {

using FileId = std::pair<dev_t, ino_t>;

// Both numbers are needed: an inode number is unique only within its own file system, and a walk
// may cross mounts.
FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// FNM_PERIOD is not set, so "*" matches a name with a leading dot too.
bool name_matches(const std::string& pattern, const std::string& name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) == 0;
}

// A --exclude or --include, ready to match the path below the root, name by
// name: "**" stands for any number of folders, none too, and each other name
// of the pattern matches one name of the path.
class Filter {
 public:
  // "old/" is a folder pattern for any depth, since its only slash is the last. "/old" counts as a
  // whole path with the one name "old", so it matches only directly below the root.
  explicit Filter(const FilterRule& rule)
      : include_(rule.include),
        folders_(!rule.pattern.empty() && rule.pattern.back() == '/'),
        whole_path_(without_trailing_slashes(rule.pattern).find('/') != std::string::npos),
        names_(path_names(rule.pattern)) {}

  bool include() const { return include_; }
  bool for_folders() const { return folders_; }

  // `path` must hold at least one name; entry() is called with its own name already pushed.
  bool matches(const std::vector<std::string>& path) const {
    // An empty pattern, or one of slashes alone, matches nothing, and front() below needs a name
    // to be there.
    if (names_.empty()) return false;
    if (!whole_path_) return name_matches(names_.front(), path.back());
    // at[j]: the pattern's names so far match the path's first j.
    std::vector<char> at(path.size() + 1, 0);
    at[0] = 1;
    for (const std::string& name : names_) {
      std::vector<char> next(path.size() + 1, 0);
      for (std::size_t j = 0; j <= path.size(); ++j) {
        // at[j] lets "**" stand for no folder; next[j - 1], just set in this same row, lets it
        // take one name more, and so any number.
        if (name == "**")
          next[j] = at[j] || (j > 0 && next[j - 1]);
        else if (j > 0 && at[j - 1] && name_matches(name, path[j - 1]))
          next[j] = 1;
      }
      at.swap(next);
    }
    // Only the last cell counts: the pattern must use up the whole path, so "x/a" does not match
    // x/a/f.
    return at.back() != 0;
  }

 private:
  bool include_;
  bool folders_;     // it ends in '/'
  bool whole_path_;  // it has a '/' before its end
  std::vector<std::string> names_;
};

// A folder on the way down from the root, to find loops by.
struct Ancestor {
  FileId id;
  std::string path;
};

std::string link_target(const std::string& path) {
  // readlink writes no terminating zero, so the string is built from the length it returns; a
  // failure gives an empty target.
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

std::string open_folder_failure(int error_number) {
  return "cannot open the folder: " + std::string(std::strerror(error_number));
}

class Walk {
 public:
  Walk(const WalkRules& rules, const std::function<void(TreeEntry&&)>& each) : follow_links_(rules.follow_links), each_(each) {
    for (const FilterRule& rule : rules.filters) filters_.emplace_back(rule);
  }

  void root(const std::string& folder) {
    struct stat st {};
    // stat follows links, so a root that is itself a link is walked even when linked folders are
    // not.
    if (::stat(folder.c_str(), &st) != 0) {
      problem(folder, "", open_folder_failure(errno));
      return;
    }
    ancestors_.push_back({id_of(st), folder});
    this->folder(folder, "");
  }

 private:
  void problem(const std::string& path, const std::string& folder, std::string why, bool loop = false) {
    each_({path, folder, std::move(why), loop});
  }

  // The first filter of its kind that matches decides; none: kept.
  bool kept(bool is_folder) const {
    // Folder patterns and file patterns are judged apart: "old/" says nothing about a file named
    // old.
    for (const Filter& f : filters_)
      if (f.for_folders() == is_folder && f.matches(below_)) return f.include();
    return true;
  }

  // Every entry of `path`, in name order; `folder` is where it lies below the root.
  void folder(const std::string& path, const std::string& folder) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      problem(path, folder, open_folder_failure(errno));
      return;
    }
    // The listing is read in full and the directory closed before any subfolder is entered, so a
    // deep tree does not hold one descriptor open per level.
    std::vector<std::pair<std::string, unsigned char>> entries;  // with the type readdir tells
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, type] : entries) {
      // kept() matches below_, so the name must be on it before entry() runs.
      below_.push_back(name);
      entry(joined_path(path, name), name, type, folder);
      below_.pop_back();
    }
  }

  void entry(const std::string& path, const std::string& name, unsigned char type, const std::string& folder) {
    const bool drawing = is_drawing_name(name);
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
      // A folder that may be listed but not entered: what it lists as a
      // drawing or a folder would have been an input.
      const int error_number = errno;
      // Some file systems tell no type, so DT_UNKNOWN has to count as a possible folder.
      const bool maybe_folder = type == DT_DIR || type == DT_UNKNOWN;
      if (error_number != ENOENT && ((drawing && kept(false)) || (maybe_folder && kept(true))))
        problem(path, folder, std::strerror(error_number));
      return;
    }
    const bool linked = S_ISLNK(link.st_mode);
    struct stat st = link;
    if (linked && ::stat(path.c_str(), &st) != 0) {
      // Saved at once, since the calls that follow may overwrite errno.
      const int error_number = errno;
      // A broken link matters only when its name is that of a drawing the filters keep; others are
      // passed over silently.
      if (!drawing || !kept(false)) return;
      const bool gone = error_number == ENOENT || error_number == ENOTDIR;
      problem(path, folder,
              gone ? "dangling link to '" + link_target(path) + "'"
                   : "cannot follow the link: " + std::string(std::strerror(error_number)));
      return;
    }
    // Folders are tested first, so a folder named x.mxd is walked and not taken for a drawing.
    if (S_ISDIR(st.st_mode)) {
      if ((linked && !follow_links_) || !kept(true)) return;
      // Only folders on the way down count. One reached through two links side by side is walked
      // twice, not called a loop.
      for (const Ancestor& a : ancestors_) {
        if (a.id != id_of(st)) continue;
        problem(path, folder, std::string(linked ? "link" : "folder") + " loop (it leads back to '" + a.path + "')", true);
        return;
      }
      ancestors_.push_back({id_of(st), path});
      this->folder(path, joined_path(folder, name));
      ancestors_.pop_back();
    } else if (drawing && S_ISREG(st.st_mode) && kept(false)) {
      each_({path, folder, {}, false, static_cast<std::uint64_t>(st.st_size), mtime_ns_of(st)});
    }
  }

  const bool follow_links_;
  std::vector<Filter> filters_;
  // Held by reference: the callback must outlive the walk.
  const std::function<void(TreeEntry&&)>& each_;
  std::vector<std::string> below_;  // the path from the root, name by name
  std::vector<Ancestor> ancestors_;
};

}  // namespace

std::vector<TreeEntry> drawings_beneath(const std::string& root, const WalkRules& rules) {
  std::vector<TreeEntry> found;
  for_each_drawing_beneath(root, rules, [&found](TreeEntry&& e) { found.push_back(std::move(e)); });
  return found;
}

void for_each_drawing_beneath(const std::string& root, const WalkRules& rules,
                              const std::function<void(TreeEntry&& entry)>& each) {
  Walk(rules, each).root(without_trailing_slashes(root));
}

bool is_drawing_name(const std::string& name) {
  const std::size_t n = sizeof drawing_extension - 1;
  // A name that is the extension alone, ".mxd", is no drawing.
  if (name.size() <= n) return false;
  return std::equal(name.end() - static_cast<std::ptrdiff_t>(n), name.end(), drawing_extension,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string joined_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::vector<std::string> path_names(const std::string& path) {
  std::vector<std::string> names;
  std::string::size_type from = 0;
  // For "a//b/" the pieces are "a", an empty one, "b" and an empty one at the end; only "a" and
  // "b" are kept.
  while (from <= path.size()) {
    std::string::size_type slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash > from) names.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return names;
}

}  // namespace mxd
