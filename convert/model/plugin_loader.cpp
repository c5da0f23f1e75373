#include "convert/model/plugin_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "plugin/entry.h"

namespace mxd {
namespace {

std::string last_dl_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

Plugin::Plugin(const std::string& path) : path_(path) {
  app_info_.application = utString("mxdimport");
  // A bare name is a file here, not a name for the library search path.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  dlerror();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw PluginError("cannot load plug-in: " + last_dl_error());
  // A failure is kept as text: an exception made by the library's code must
  // be gone before the library is closed.
  std::string failure;
  try {
    // POSIX guarantees that a function pointer survives the round trip through void*.
    auto get_instance = reinterpret_cast<wmx_get_instance_fn>(dlsym(handle_, "get_instance"));
    auto convert_from = reinterpret_cast<wmx_convert_from_fn>(dlsym(handle_, "convert_from"));
    if (get_instance == nullptr || convert_from == nullptr) {
      failure = path + ": not an import plug-in (" + (get_instance == nullptr ? "get_instance" : "convert_from") +
                " is missing)";
    } else {
      library_input_.reset(get_instance(&app_info_));
      if (!library_input_) failure = path + ": get_instance gave no library input";
    }
  } catch (const std::exception& e) {
    failure = path + ": get_instance failed: " + e.what();
  } catch (...) {
    failure = path + ": get_instance failed";
  }
  if (!failure.empty()) {
    dlclose(handle_);
    throw PluginError(failure);
  }
}

Plugin::~Plugin() {
  library_input_.reset();
  dlclose(handle_);
}

std::string default_plugin_path() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) throw PluginError("cannot find the folder of the program to load the plug-in from; use --plugin");
  // The link holds the resolved path, so a folder's parent is a plain cut
  // ("" stands for the root).
  auto folder_of = [](const std::string& path) { return path.substr(0, std::min(path.rfind('/'), path.size())); };
  const std::string folder = folder_of(std::string(buffer.data(), static_cast<std::size_t>(n)));
  const std::string parent = folder_of(folder);
  // Beside the program in the build tree; an installed program finds it in
  // the package's private folder, ../lib/velder.
  const std::string beside = folder + "/libvelder.so";
  const std::string installed = parent + "/lib/velder/libvelder.so";
  for (const std::string& candidate : {beside, installed}) {
    if (::access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  throw PluginError("cannot find the plug-in: neither " + beside + " nor " + installed + " exists; use --plugin");
}

}  // namespace mxd
