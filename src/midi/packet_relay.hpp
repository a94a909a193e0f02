#pragma once
// Carries an input's packets from the MIDI system's delivery thread to a thread of our own.
// Under JACK, inputs are delivered on the real-time process thread, which must never block:
// push() copies the packet into a fixed ring without locking or allocating, and the relay's
// thread runs the handler (which formats and emits) from there, in arrival order.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <span>
#include <thread>

#include <boost/lockfree/spsc_queue.hpp>

#include "midi/midi_system.hpp"

namespace sivra::midi {

class PacketRelay {
public:
    static constexpr std::size_t kMaxPacket = 256; // longer packets (bulk system-exclusive) are dropped
    static constexpr std::size_t kSlots = 128;

    explicit PacketRelay(PacketHandler handler);
    ~PacketRelay(); // ends and joins the thread; packets still queued are dropped
    PacketRelay(const PacketRelay&) = delete;
    PacketRelay& operator=(const PacketRelay&) = delete;

    // From the one delivery thread. Returns false when the packet is dropped (too long, or
    // the ring is full because the handler fell behind).
    bool push(std::span<const std::uint8_t> packet) noexcept;

private:
    struct Slot {
        std::uint16_t size = 0;
        std::array<std::uint8_t, kMaxPacket> bytes{};
    };
    void run();

    boost::lockfree::spsc_queue<Slot, boost::lockfree::capacity<kSlots>> ring_;
    std::counting_semaphore<> queued_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint32_t> dropped_{0};
    PacketHandler handler_;
    std::thread thread_; // last: starts after everything it uses exists
};

} // namespace sivra::midi
