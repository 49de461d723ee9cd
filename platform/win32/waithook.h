#pragma once

// What one thread's waits wait for, told to whoever must not keep that
// thread waiting for ever: the desktop's thread, which answers a message box
// that another thread asks for, must not wait for a thread that waits for
// that answer.

#include "windows.h"

namespace win32 {

// Called on thread itself, outside the layer's locks, when one of its waits
// is about to block (a wait whose objects are not free and whose time-out is
// not 0): holders are the threads that the wait depends on (a mutex's owner,
// an awaited thread; 0 for an object, such as an event, that any thread may
// signal), count of them. Called again with the new holders when they change
// while it waits, and with count 0 when the wait has ended. The hook must not
// wait, nor call back into this layer. A hook that throws while the wait
// blocks ends the wait with its exception, the wait having taken nothing and
// being listed with nothing, and is not called again for that wait; the call
// with count 0 comes once the wait has taken what it returns, and must not
// throw (a throw there ends the program). Each thread has a hook of its own;
// NULL removes thread's. A wait asks for its thread's hook as it begins.
using BlockingWaitHook = void (*)(const DWORD* holders, DWORD count, void* context);
void SetBlockingWaitHook(DWORD thread, BlockingWaitHook hook, void* context);
// The hook that thread has, with its context; NULL when it has none.
BlockingWaitHook GetBlockingWaitHook(DWORD thread, void** context);

// For the tests: how many blocked waits are listed with the object of handle
// now, each to be woken when the object changes (0 for a bad handle).
DWORD CountListedWaits(HANDLE handle);

}  // namespace win32
