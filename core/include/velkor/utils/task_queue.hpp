#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace velkor::utils {

// An unbounded queue with one worker thread that hands each item, in push
// order, to the handler's call operator. The destructor stops the worker after
// the item it holds; items still queued then are dropped.
template <typename T, typename Handler>
class TaskQueue {
public:
    explicit TaskQueue(Handler* item_handler) : handler(item_handler), running(true) {
        thread = std::thread([this] { run(); });
    }

    TaskQueue(TaskQueue const&) = delete;
    TaskQueue& operator=(TaskQueue const&) = delete;

    ~TaskQueue() {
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
};

}  // namespace velkor::utils
