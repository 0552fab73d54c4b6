// The fault library linked into a test program: the faults its environment
// variables set for a preloaded copy, set from within the test instead.
#pragma once

extern "C" {
// From now on the nth call of the operation (as TOV_FAULT_OP names it) on a file
// whose path holds the text fails; what was seen before is forgotten. An empty
// operation fails nothing. Only files opened after the call are watched.
void tov_fault_set(const char* op, const char* path, int nth);

// Besides: at every call of the kind `at` (read, truncate and rename: just before
// it; write and seek: just after it) on a file whose path holds the text, act is called
// with the context and the number of that call (from 1), as another program
// would act at that moment; its own file calls are neither watched nor failed.
// A rename is matched by the name it gives. tov_fault_set forgets every one.
void tov_fault_hand_over(const char* at, const char* path, void (*act)(void* context, int nth),
                         void* context);

// From now on, just before the nth read (read or pread) of a file whose path
// holds the text, the action runs once: the test plays the BBS at that moment
// (cuts the file between its sizing and its reading, say). Replaces any fault
// set before; only files opened after the call are watched.
void tov_fault_before_read(const char* path, int nth, void (*action)());
}
