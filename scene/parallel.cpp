#include "scene/parallel.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

void RunParts(int parts, const std::function<void(int)>& work) {
    std::vector<std::exception_ptr> failures(parts > 0 ? parts : 0);
    auto run = [&](int part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> leftOver;
    threads.reserve(parts);
    leftOver.reserve(parts);
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) { // no thread to spare: here, after part 0
            leftOver.push_back(part);
        }
    }
    if (parts > 0) run(0);
    for (int part : leftOver)
        run(part);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

int PartsFor(int limit) {
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    return hardware < 1 ? 1 : hardware < limit ? hardware : limit;
}
