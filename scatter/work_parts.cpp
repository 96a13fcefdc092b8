#include "scatter/work_parts.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void RunWorkParts(int threads, int parts, const std::function<void(int, int)>& work) {
    std::atomic<int> next(0);
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&](int thread) {
        for (int part = next++; part < parts; part = next++) {
            try {
                work(part, thread);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
                next = parts; // leave the rest undone
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && t < parts; ++t) {
        try {
            helpers.emplace_back(worker, t);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure) std::rethrow_exception(failure);
}
