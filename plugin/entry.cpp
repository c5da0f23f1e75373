// The two symbols the host looks up by name; nothing else is exported.
#include "plugin/wmx_velder.h"

#define WMX_EXPORT extern "C" __attribute__((visibility("default")))

WMX_EXPORT trnabsLibInputEx* get_instance(const trnabsAppInfo* app_info) { return new wmxVelder(app_info); }

WMX_EXPORT void convert_from() {}
