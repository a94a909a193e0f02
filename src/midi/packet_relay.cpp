/*
 * Moves packets from the delivery thread to the relay's own thread. push() copies each packet into
 * a fixed slot, puts it on the single-producer ring and releases one semaphore permit. run() takes
 * one permit per packet, pops the slot, hands it to the handler and then reports any drops. The
 * destructor sets stopping_ before releasing a last permit, so run() returns at its next wake even
 * when packets are still queued.
 */
#include "midi/packet_relay.hpp"

#include <algorithm>

#include "platform/log.hpp"
#include "platform/worker_guard.hpp"

namespace sivra::midi {

PacketRelay::PacketRelay(PacketHandler handler)
    : handler_(std::move(handler)), thread_([this] { platform::run_guarded("midi-relay", [this] { run(); }); }) {}

PacketRelay::~PacketRelay() {
    stopping_.store(true);
    queued_.release();
    thread_.join();
}

bool PacketRelay::push(std::span<const std::uint8_t> packet) noexcept {
    if (packet.size() > kMaxPacket) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Slot slot;
    slot.size = static_cast<std::uint16_t>(packet.size());
    std::copy(packet.begin(), packet.end(), slot.bytes.begin());
    // A full ring drops the newest packet instead of waiting, so the delivery thread never blocks
    // here.
    if (!ring_.push(slot)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    queued_.release();
    return true;
}

void PacketRelay::run() {
    Slot slot;
    for (;;) {
        queued_.acquire();
        if (stopping_.load()) return;
        if (ring_.pop(slot)) {
            try {
                handler_(std::span<const std::uint8_t>(slot.bytes.data(), slot.size));
            } catch (const std::exception& e) {
                log::error("tavrilume_sivra::midi", "[MIDI] Input handler failed: {}", e.what());
            }
        }
        if (const auto lost = dropped_.exchange(0, std::memory_order_relaxed))
            log::warn("tavrilume_sivra::midi", "[MIDI] Dropped {} MIDI packets (too long, or input queue full)", lost);
    }
}

} // namespace sivra::midi
