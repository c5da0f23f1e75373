// Leaving a program whose work is done without freeing what it holds: a
// large model and the plug-in's objects take as long to free one by one as
// a writer takes to write them, and the system takes them back at once.
//
// The shipped build and the sanitizer builds leave the same way. This is the
// one place where the leak checker is told: it checks here, while the model
// is still held by the frames and the globals that own it, so what they hold
// counts as reachable and only memory that nothing holds is a leak.
//
// Thread rule: any thread may call it, and every thread ends where it
// stands, so the outputs are committed before.
#pragma once

namespace support {

// Ends the process with `status`: no destructors, no atexit handlers, no
// flushing of streams (the caller flushes what it wrote).
[[noreturn]] void leave_now(int status);

}  // namespace support
