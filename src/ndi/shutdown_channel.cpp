/*
 * Broadcasts a shutdown to callbacks kept in a map keyed by ever-increasing ids under one mutex.
 * Callbacks always run after the lock is released, so they may call back into the channel.
 */
#include "ndi/shutdown_channel.hpp"

#include <vector>

namespace sivra::ndi {

ShutdownChannel::Subscription ShutdownChannel::subscribe(std::function<void()> on_signal) {
    std::uint64_t id = 0;
    bool already_closed = false;
    {
        std::lock_guard lock(mutex_);
        already_closed = closed_;
        id = next_id_++;
        receivers_.emplace(id, on_signal);
    }
    // A subscriber that arrives after close is signalled at once, on its own thread.
    if (already_closed) on_signal();
    std::weak_ptr<ShutdownChannel> weak = weak_from_this();
    // The subscription is an empty shared_ptr whose deleter erases the id. Because it holds a weak
    // pointer, a subscription that outlives the channel does nothing when dropped.
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (auto channel = weak.lock()) {
            std::lock_guard lock(channel->mutex_);
            channel->receivers_.erase(id);
        }
    });
}

std::size_t ShutdownChannel::send() {
    std::vector<std::function<void()>> targets;
    {
        std::lock_guard lock(mutex_);
        // Because the callbacks are copied first, a receiver that unsubscribes after the copy can
        // still be called once.
        for (auto& [id, fn] : receivers_) targets.push_back(fn);
    }
    for (auto& fn : targets) fn();
    return targets.size();
}

std::size_t ShutdownChannel::receivers() const {
    std::lock_guard lock(mutex_);
    return receivers_.size();
}

void ShutdownChannel::close() {
    {
        std::lock_guard lock(mutex_);
        // A second close returns here, so closing signals the receivers only once.
        if (closed_) return;
        closed_ = true;
    }
    send();
}

} // namespace sivra::ndi
