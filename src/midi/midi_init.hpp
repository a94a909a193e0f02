#pragma once
// MIDI initialisation: an init thread that opens an input on every MIDI source and a
// watchdog that reports a hung initialisation. Both are plain detached threads; the
// outcome reaches the front end as `midi-init-complete`, and every accepted message of an
// open input as `midi-message`.
//
// Only the newest initialisation reports: one superseded by a later start or by a
// disconnect closes what it opened and emits nothing, and neither does its watchdog.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "main/app_handle.hpp"
#include "midi/midi_connections.hpp"
#include "midi/midi_payloads.hpp"
#include "midi/midi_system.hpp"

namespace sivra::midi {

inline constexpr std::chrono::milliseconds kInitTimeout{30000};

// What one initialisation's init thread and watchdog share.
struct InitState {
    explicit InitState(Generation g) : generation(g) {}
    const Generation generation;
    std::atomic<bool> init_done{false};
    std::mutex mutex; // with `finished`, lets the watchdog end as soon as the init thread has
    std::condition_variable finished;
};

// The command body: logs, starts the watchdog and the init thread, and returns at once.
void init_midi_async(const AppHandlePtr& app, MidiSystem& system, std::chrono::milliseconds timeout = kInitTimeout);

void run_init(const AppHandlePtr& app, const std::shared_ptr<InitState>& state, MidiSystem& system);
void init_watchdog(const AppHandlePtr& app, const std::shared_ptr<InitState>& state,
                   std::chrono::milliseconds timeout);

// One entry per named source, in source order; `id` is the source's position.
std::vector<MidiDeviceInfo> list_sources(MidiClient& client);

// What an input's callback knows: where to send, the port's name, and whose input it is.
struct MessageContext {
    AppHandlePtr app;
    std::string port_name;
    Generation generation = 0;
};

// One MIDI message of an input. The timestamp is not used.
void on_message(const MessageContext& context, double timestamp, std::span<const std::uint8_t> bytes);

void emit_init_result(AppHandle& app, const MidiInitResult& result);

} // namespace sivra::midi
