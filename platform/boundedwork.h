#pragma once
// Work whose wait is bounded: a file server that hangs (a stalled NFS or
// sshfs mount) blocks whatever thread touches it, and that thread must
// never be the one that answers everyone else.
//
// Calling sequence: run(task) hands the task to a thread of its own and
// waits at most the worker's patience for its end. Ended in time, its value
// (or its exception) comes back; not ended, run() gives nothing, and the
// task goes on alone until it returns, while every run() meanwhile gives
// nothing at once: one stuck task at most, never a pile of them. A task
// outlives its caller, so it holds only what it was given by value.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class BoundedWorker {
public:
    explicit BoundedWorker(std::chrono::milliseconds patience) : m_patience(patience) {}

    std::chrono::milliseconds patience() const { return m_patience; }

    // Whether a task that outlived its wait is still running.
    bool isBusy() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->running;
    }

    template <typename T>
    std::optional<T> run(std::function<T()> task)
    {
        struct Slot {
            std::optional<T> value;
            std::exception_ptr failure;
            bool ended = false;
        };
        const std::shared_ptr<State> state = m_state;
        const auto slot = std::make_shared<Slot>();
        {
            const std::lock_guard lock(state->mutex);
            if (state->running)
                return std::nullopt;
            state->running = true;
        }
        std::thread([state, slot, task = std::move(task)] {
            std::optional<T> value;
            std::exception_ptr failure;
            try {
                value.emplace(task());
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(state->mutex);
            slot->value = std::move(value);
            slot->failure = failure;
            slot->ended = true;
            state->running = false;
            state->ended.notify_all();
        }).detach();
        std::unique_lock lock(state->mutex);
        if (!state->ended.wait_for(lock, m_patience, [&] { return slot->ended; }))
            return std::nullopt;
        if (slot->failure)
            std::rethrow_exception(slot->failure);
        return std::move(slot->value);
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
    };

    std::chrono::milliseconds m_patience;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace platform
