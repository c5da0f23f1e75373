#include "support/leave_now.h"

#include <unistd.h>

#include "support/sanitizers.h"

#if defined(WMX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace support {

void leave_now(int status) {
#if defined(WMX_ADDRESS_SANITIZER)
  // The check at exit never runs after _exit; a leak found here ends the
  // process with the checker's status instead of `status`.
  __lsan_do_leak_check();
#endif
  ::_exit(status);
}

}  // namespace support
