#pragma once
// The frame server's broadcast shutdown: one sending end, any number of receivers. Sending
// reaches every receiver subscribed at that moment; dropping the sending end closes the
// channel, which every receiver (also one subscribing later) takes as a shutdown too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace sivra::ndi {

class ShutdownChannel : public std::enable_shared_from_this<ShutdownChannel> {
public:
    // Dropping the subscription unsubscribes. `on_signal` runs on the sender's thread and
    // must only hand the work over (post to the receiver's strand); it may run more than once.
    using Subscription = std::shared_ptr<void>;
    Subscription subscribe(std::function<void()> on_signal);

    // Signals every current receiver; gives how many there were.
    std::size_t send();
    std::size_t receivers() const;
    void close();

private:
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::uint64_t next_id_ = 0;
    std::map<std::uint64_t, std::function<void()>> receivers_;
};

// The sending end as kept in NDI_SERVER_SHUTDOWN. Destroying it closes the channel.
class ShutdownSender {
public:
    explicit ShutdownSender(std::shared_ptr<ShutdownChannel> channel) : channel_(std::move(channel)) {}
    ~ShutdownSender() { channel_->close(); }
    ShutdownSender(const ShutdownSender&) = delete;
    ShutdownSender& operator=(const ShutdownSender&) = delete;

    ShutdownChannel& channel() { return *channel_; }

private:
    std::shared_ptr<ShutdownChannel> channel_;
};

} // namespace sivra::ndi
