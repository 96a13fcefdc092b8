#include "python/stoppable.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace py = pybind11;

namespace {

// How often the waiting thread looks for signals.
const std::chrono::milliseconds kLookEvery(10);

// Whether a Python signal handler raised: its exception is then set.
bool SignalRaised() {
    return PyErr_CheckSignals() != 0;
}

} // namespace

void RunStoppable(const std::function<void(const std::atomic<bool>& stop)>& job) {
    std::atomic<bool> stop(false);
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    auto work = [&] {
        try {
            job(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        py::gil_scoped_release release;
        work();
    }
    bool interrupted = false;
    while (worker.joinable()) {
        bool finished;
        {
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            finished = ended.wait_for(lock, kLookEvery, [&] { return done; });
        }
        if (finished) {
            worker.join();
        } else if (!interrupted && SignalRaised()) {
            interrupted = true;
            stop = true;
        }
    }
    if (interrupted || SignalRaised()) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
}
