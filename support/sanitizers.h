// Whether this build runs under AddressSanitizer, which brings the leak
// checker, or under ThreadSanitizer: gcc says so with a macro, clang through
// __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define WMX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WMX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define WMX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WMX_THREAD_SANITIZER 1
#endif
#endif
