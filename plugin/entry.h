// What the host looks up in the plug-in with dlsym.
#pragma once

class trnabsLibInputEx;
struct trnabsAppInfo;

using wmx_get_instance_fn = trnabsLibInputEx* (*)(const trnabsAppInfo*);
using wmx_convert_from_fn = void (*)();
