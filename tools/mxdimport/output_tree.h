// What a batch writes inside OUTDIR is its own, as a copy's destination is:
// every file and folder there is reached from OUTDIR's descriptor one name
// at a time and never through a symbolic link, so that a link planted
// there, before the run or during it, cannot send a write anywhere else.
// OUTDIR itself may be a link: the user named it.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "output_file.h"

namespace mxd {

// OUTDIR, made with the folders above it when missing. Throws OutputError.
std::shared_ptr<const OpenFolder> make_output_dir(const std::string& path);
// OUTDIR when it is there; null when it is not (nothing in it yet).
std::shared_ptr<const OpenFolder> existing_output_dir(const std::string& path);
// The same for a dry run, which makes nothing: throws OutputError where
// what is there would keep make_output_dir from making OUTDIR.
std::shared_ptr<const OpenFolder> output_dir_to_be(const std::string& path);

// The folder `relative` ("2019/old"; "" for OUTDIR itself) inside `root`,
// its missing folders made. Throws OutputError: "'out/sub' is a symbolic
// link", "'out/sub' is not a folder".
std::shared_ptr<const OpenFolder> make_folder_beneath(const std::shared_ptr<const OpenFolder>& root,
                                                      const std::string& relative);
// The same without making anything; null where the way is not all folders.
std::shared_ptr<const OpenFolder> find_folder_beneath(const std::shared_ptr<const OpenFolder>& root,
                                                      const std::string& relative);

// What is at `name` inside `folder`, the entry itself when it is a link.
std::optional<struct stat> entry_in(const OpenFolder& folder, const std::string& name);

// Whether the regular file `name` in `folder` (AT_FDCWD for a path) starts
// with the WinMAX drawing mark; a link is followed only when `follow`.
bool holds_a_drawing(int folder_fd, const std::string& name, bool follow);

}  // namespace mxd
