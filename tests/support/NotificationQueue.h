#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "playback/AudioOutput.h"

namespace quarnel {

// A thread-safe queue of device notifications, for code that has no Qt event loop
// (tests, benchmarks). Poster() feeds it; the consumer takes notifications in order.
class NotificationQueue {
public:
    NotificationPoster Poster() {
        return [this](const DeviceNotification& n) {
            {
                std::lock_guard lock(mutex_);
                queue_.push_back(n);
            }
            ready_.notify_all();
        };
    }

    std::optional<DeviceNotification> TryPop() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        DeviceNotification n = queue_.front();
        queue_.pop_front();
        return n;
    }

    std::optional<DeviceNotification> WaitPop(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return std::nullopt;
        DeviceNotification n = queue_.front();
        queue_.pop_front();
        return n;
    }

    std::size_t Size() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<DeviceNotification> queue_;
};

}  // namespace quarnel
