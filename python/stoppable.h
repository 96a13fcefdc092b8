// Work of the Python module that Ctrl-C stops: run on a thread of its own while the calling
// thread waits with the GIL let go and looks for signals every few milliseconds, so that a
// pipeline's Ctrl-C (or any Python signal handler that raises) ends the call at once, in the
// caller, with the interpreter alive.
#pragma once

#include <atomic>
#include <functional>

// Runs job, which must not touch Python, and waits for it. When a Python signal handler raises
// meanwhile (Ctrl-C's KeyboardInterrupt), stop is set for job to see between blocks of its work,
// job is waited for, and the exception is thrown in the caller (py::error_already_set); a
// signal that comes as job ends is raised after it. An exception job throws is thrown again here.
// Signals are Python's to handle only in the main thread: elsewhere job runs to its end. Where
// no thread can be started, job runs in the calling thread, without stopping early.
void RunStoppable(const std::function<void(const std::atomic<bool>& stop)>& job);
