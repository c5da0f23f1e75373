// Loads the plug-in as a host would, through dlopen alone (this program links
// no part of the framework), closes it again and checks that it is gone.
//
//   unload_probe PLUGIN [FRAMEWORK]
//
// With FRAMEWORK, the framework library is loaded first and stays loaded.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: unload_probe PLUGIN [FRAMEWORK]\n");
    return 2;
  }
  const char* plugin = argv[1];
  if (argc == 3 && dlopen(argv[2], RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    std::fprintf(stderr, "unload_probe: cannot load the framework: %s\n", dlerror());
    return 1;
  }
  void* handle = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr || dlsym(handle, "get_instance") == nullptr) {
    std::fprintf(stderr, "unload_probe: cannot load the plug-in: %s\n", dlerror());
    return 1;
  }
  if (dlclose(handle) != 0) {
    std::fprintf(stderr, "unload_probe: dlclose failed: %s\n", dlerror());
    return 1;
  }
  if (void* still = dlopen(plugin, RTLD_NOW | RTLD_NOLOAD)) {
    std::fprintf(stderr, "unload_probe: the plug-in is still loaded after dlclose\n");
    dlclose(still);
    return 1;
  }
  std::printf("unload_probe: unloaded\n");
  return 0;
}
