// Starting a thread. Signals are the main thread's business: the ones that
// end the program, and the removal of its temporary files that they bring,
// must never run on a helper thread in the middle of its work. The main
// thread alone takes them; it writes the outputs, so SIGPIPE and SIGXFSZ
// still end the program as they would with no helper. A thread inherits the
// signal mask of the one that starts it, so every thread this system starts
// is started here.
//
// Thread rule: any thread may call start_thread; it changes only the
// calling thread's mask, and only while the new thread is being made.
// available_processors keeps no state.
#pragma once

#include <functional>
#include <thread>

namespace support {

// Runs `run` on a new thread that has every asynchronous signal blocked (the
// synchronous faults stay deliverable); the caller's mask is back as it was
// when this returns or throws. Throws std::system_error as std::thread does.
std::thread start_thread(std::function<void()> run);

// The processors this process may run on (its affinity), at least one.
unsigned available_processors();

}  // namespace support
