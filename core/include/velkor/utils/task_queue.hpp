#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velkor::utils {

namespace fork_guard {

// A worker thread does not survive fork(): the child has only the thread that
// called it. Every live queue is listed here so that its state is whole while
// the process forks (no worker is halfway through taking an item) and so that
// the child's copy can start afresh instead of waiting for a worker that is
// not there (which would hang its destructor at exit).
struct Entry {
    void* queue;
    void (*lock)(void*);
    void (*unlock)(void*);
    void (*reset_in_child)(void*);
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
};

void prepare();
void in_parent();
void in_child();

// Created with its fork handlers on first use and never destroyed: a queue
// of another library or a static may outlive every other static here.
inline Registry& registry() {
    static Registry* const instance = [] {
        auto* created = new Registry;
        pthread_atfork(&prepare, &in_parent, &in_child);
        return created;
    }();
    return *instance;
}

inline void prepare() {
    auto& r = registry();
    r.mutex.lock();
    for (auto const& entry : r.entries) entry.lock(entry.queue);
}

inline void in_parent() {
    auto& r = registry();
    for (auto const& entry : r.entries) entry.unlock(entry.queue);
    r.mutex.unlock();
}

// The forking thread holds every lock taken in prepare() and is the only
// thread of the child, so it may release them.
inline void in_child() {
    auto& r = registry();
    for (auto const& entry : r.entries) entry.reset_in_child(entry.queue);
    r.mutex.unlock();
}

inline void add(Entry const& entry) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(entry);
}

inline void remove(void* queue) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.erase(std::remove_if(r.entries.begin(), r.entries.end(),
                                   [queue](Entry const& entry) { return entry.queue == queue; }),
                    r.entries.end());
}

}  // namespace fork_guard

// An unbounded queue with one worker thread that hands each item, in push
// order, to the handler's call operator. The destructor stops the worker after
// the item it holds; items still queued then are dropped. In a child process
// made by fork() the queue starts empty (what was queued is the parent's to
// handle) and gets a worker of its own with its first push.
template <typename T, typename Handler>
class TaskQueue {
public:
    explicit TaskQueue(Handler* item_handler) : handler(item_handler), running(true) {
        fork_guard::add({this, &lock_queue, &unlock_queue, &reset_in_child});
        thread = std::thread([this] { run(); });
    }

    TaskQueue(TaskQueue const&) = delete;
    TaskQueue& operator=(TaskQueue const&) = delete;

    ~TaskQueue() {
        fork_guard::remove(this);
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = false;
        }
        condition.notify_one();
        if (thread.joinable()) thread.join();
    }

    void push(T item) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(item));
        if (!thread.joinable()) start_worker_in_child();
        condition.notify_one();
    }

    void run() {
        while (running) {
            std::unique_lock<std::mutex> lock(mutex);
            while (queue.empty()) {
                if (!running) return;
                condition.wait(lock);
            }
            T item = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            (*handler)(std::move(item));
        }
    }

    Handler* handler;
    std::thread thread;
    std::atomic<bool> running;
    std::deque<T> queue;
    std::mutex mutex;
    std::condition_variable condition;

private:
    static void lock_queue(void* self) { static_cast<TaskQueue*>(self)->mutex.lock(); }
    static void unlock_queue(void* self) { static_cast<TaskQueue*>(self)->mutex.unlock(); }

    // Runs in the child right after fork(), with `mutex` held since prepare().
    static void reset_in_child(void* self) {
        auto& q = *static_cast<TaskQueue*>(self);
        q.queue.clear();
        // The parent's worker is gone: its handle is forgotten (neither joined
        // nor detached), and the condition variable, which may still count it
        // as a waiter, is made anew.
        new (&q.thread) std::thread;
        new (&q.condition) std::condition_variable;
        q.mutex.unlock();
    }

    // Called by push() with `mutex` held. Should no thread be had, the item
    // waits for the next push to try again.
    void start_worker_in_child() {
        try {
            thread = std::thread([this] { run(); });
        } catch (std::system_error const&) {
        }
    }
};

}  // namespace velkor::utils
