// Work shared out over threads in a way that cannot change its result: the caller splits it into
// parts that each write only their own output, and joins the outputs in part order.
#pragma once

#include <functional>

// Runs work(part, thread) for every part from 0 to parts - 1 on up to threads threads (the
// calling thread among them, thread 0; the others 1 and up), each thread taking the next part
// not yet begun, and returns when all are done. An exception thrown by work (std::bad_alloc) is
// thrown again here once every thread has stopped. A thread that cannot be started leaves its share
// to the others.
void RunWorkParts(int threads, int parts, const std::function<void(int, int)>& work);
