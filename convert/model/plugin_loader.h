// The import plug-in as the host loads it: the library opened with dlopen,
// its two entry points looked up by name, and the one library input that
// get_instance makes.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/trnabs_lib.h"

namespace mxd {

// Why a plug-in could not be loaded, as one line.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Plugin {
 public:
  // Opens `path` and makes its library input; throws PluginError when the
  // library does not open, lacks get_instance or convert_from, or makes no
  // library input.
  explicit Plugin(const std::string& path);
  // The library input goes first: its code lives in the library.
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  trnabsLibInputEx& library_input() { return *library_input_; }
  // Ends the library input, with the file and every figure it read, once
  // its items are in a model that outlives it: a drawing is then not held
  // twice while it is written. library_input() is gone after this.
  void end_input() { library_input_.reset(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  trnabsAppInfo app_info_;  // the library input may keep a pointer to it
  std::unique_ptr<trnabsLibInputEx> library_input_;
};

// libvelder.so in the folder of the running program, where the build puts
// it, else in ../lib/velder relative to that folder, where an install puts it.
// Throws PluginError when neither exists.
std::string default_plugin_path();

}  // namespace mxd
