// The hand-over of input packets from the MIDI system's delivery thread to the relay's own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "log_capture.hpp"
#include "midi/packet_relay.hpp"

namespace sivra::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects each packet with the id of the thread that delivered it, all under one mutex. wait_for
// blocks up to 5 s until at least n packets have arrived and returns false on timeout.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Bytes> packets;
    std::vector<std::thread::id> threads;

    PacketHandler handler() {
        return [this](std::span<const std::uint8_t> p) {
            {
                std::lock_guard lock(mutex);
                packets.emplace_back(p.begin(), p.end());
                threads.push_back(std::this_thread::get_id());
            }
            // Notifies after releasing the lock, so a waiter that wakes can take the mutex at
            // once.
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return packets.size() >= n; });
    }
};

TEST(PacketRelay, HandsPacketsOverInOrderToItsOwnThread) {
    Received got;
    PacketRelay relay(got.handler());
    std::vector<Bytes> sent;
    // Packet i carries i and 127 - i, so any reordering or mixing of packets fails the equality
    // below.
    for (std::uint8_t i = 0; i < 100; ++i) {
        sent.push_back({0xB0, i, static_cast<std::uint8_t>(127 - i)});
        ASSERT_TRUE(relay.push(sent.back()));
    }
    ASSERT_TRUE(got.wait_for(sent.size()));
    std::lock_guard lock(got.mutex);
    EXPECT_EQ(got.packets, sent);
    // Every delivery must come from the relay's own thread, never from the thread that pushed.
    for (auto id : got.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(PacketRelay, DropsWhatDoesNotFitAndSaysSo) {
    testing::LogCapture logs;
    Received got;
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    PacketRelay relay([&, handler = got.handler()](std::span<const std::uint8_t> p) {
        released.wait(); // the handler falls behind until the test lets it go
        handler(p);
    });

    // One byte over kMaxPacket is refused; this is the first of the two drops the log must report.
    EXPECT_FALSE(relay.push(Bytes(PacketRelay::kMaxPacket + 1, 0xF0)));
    // One packet is taken by the waiting handler; then the ring fills up.
    std::size_t accepted = 0;
    while (relay.push(Bytes{0xB0, 0x07, static_cast<std::uint8_t>(accepted & 0x7F)})) ++accepted;
    // Before the ring fills, the blocked handler may or may not have taken one packet out. So
    // either kSlots or kSlots + 1 pushes succeed.
    EXPECT_GE(accepted, PacketRelay::kSlots);
    EXPECT_LE(accepted, PacketRelay::kSlots + 1);

    go.set_value();
    ASSERT_TRUE(got.wait_for(accepted));
    // The second drop is the push that ended the loop above.
    ASSERT_TRUE(logs.wait_for("[MIDI] Dropped 2 MIDI packets (too long, or input queue full)"));
}

} // namespace
} // namespace sivra::midi
