#pragma once

// The threads a decode may use. Qt's pool is started before the lock-down; the decoding
// libraries and the shrinking start their own under it, within its thread limit.
namespace decodehelper {

// Threads one picture's decode may use beside the calling one: the machine's cores, at most 4,
// well inside the helper's thread limit. 1 keeps every decoder on the calling thread (the
// in-process fuzzer, which would otherwise spend its time starting threads).
int decodingThreads();
void setDecodingThreads(int threads);

// Qt scales and converts large pictures on the threads of its global pool: starts them all
// and keeps them for good, so that Qt's thread start-up (naming through /proc among it)
// happens before the lock-down, not under it.
void startPoolThreads();

} // namespace decodehelper
