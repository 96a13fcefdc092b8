// Work split over threads, as plain as it can be.
#pragma once

#include <functional>

// Runs work(0) to work(parts - 1), each part on a thread of its own (part 0 on the calling
// thread; a part whose thread cannot be started runs on the calling thread too), and waits for
// all of them. An exception thrown by any part (std::bad_alloc) is thrown again here, after
// every part has ended, so that no thread is left running or aborts the process.
void RunParts(int parts, const std::function<void(int)>& work);

// The number of parts worth making: the machine's hardware threads, at most limit, at least 1.
int PartsFor(int limit);
