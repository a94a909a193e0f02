/*
 * Starts a MIDI initialisation, opens an input per listed source, and forwards accepted messages
 * to the front end. init_midi_async takes a fresh generation and starts a watchdog thread and an
 * init thread that share one InitState. run_init lists sources with a short-lived client and
 * passes the list to open_inputs, then marks itself done and wakes the watchdog. open_inputs
 * checks for a newer generation before closing, while opening and when storing, and run_init
 * checks again before emitting, so a superseded attempt drops its result. Each input's callback
 * splits packets and hands every message to on_message.
 */
#include "midi/midi_init.hpp"

#include <thread>

#include <fmt/format.h>

#include "midi/packet_splitter.hpp"
#include "platform/log.hpp"
#include "platform/worker_guard.hpp"

namespace sivra::midi {
namespace {

constexpr const char* kTarget = "tavrilume_sivra::midi";
constexpr const char* kNoSupport = "MIDI support could not be initialized";

// When superseded is set, result is never emitted.
struct Outcome {
    MidiInitResult result;
    bool superseded = false;
};

Outcome superseded() { return {{}, true}; }

// Steps after listing: close the earlier inputs, open one input per listed source, and
// keep them if this initialisation is still the newest.
Outcome open_inputs(const AppHandlePtr& app, MidiSystem& system, const std::vector<MidiDeviceInfo>& devices,
                    Generation generation) {
    // Returns before close_earlier, so an empty list leaves an earlier initialisation's inputs
    // open.
    if (devices.empty()) return {MidiInitResult::failure("No MIDI devices found")};

    // Earlier inputs close before any new one opens; if a newer generation exists, nothing is
    // closed and this attempt stops.
    switch (close_earlier(generation)) {
    case SlotOutcome::Poisoned: return {MidiInitResult::failure(kPoisonedLock)};
    case SlotOutcome::Superseded: return superseded();
    case SlotOutcome::Done: break;
    }

    MidiConnections opened;
    for (std::size_t k = 0; k < devices.size(); ++k) {
        // Checked on every pass, so a disconnect or newer start arriving mid-loop stops further
        // opening.
        if (current_generation() != generation) return superseded(); // `opened` closes here
        // Clients are named by list index, not source position: for devices with ids 0 and 2, the
        // clients are tavrilume-vj-0 and tavrilume-vj-1.
        auto client = system.create_client(fmt::format("tavrilume-vj-{}", k));
        // One client failure aborts the whole attempt, closing the inputs already opened in this
        // loop.
        if (!client) return {MidiInitResult::failure(fmt::format("Failed to create MIDI input: {}", kNoSupport))};

        // Each listed device's own source is opened, so that the inputs match the list the
        // front end is given even when a nameless source comes first.
        const std::size_t position = devices[k].id;
        const std::vector<std::string> names = client->source_names();
        // The sources are listed again by this client; a position no longer present is skipped
        // without a warning.
        if (position >= names.size()) continue;
        const std::string port_name = names[position].empty() ? "Unknown" : names[position];

        MessageContext context{app, port_name, generation};
        auto input = system.open_input(std::move(client), position, fmt::format("tavrilume-vj-input-{}", k),
                                       [context](std::span<const std::uint8_t> packet) {
                                           for (auto message : split_packet(packet))
                                               on_message(context, 0.0, message);
                                       });
        if (input.connection) {
            log::info(kTarget, "[MIDI] Connected to: {}", port_name);
            opened.push_back(std::move(input.connection));
        } else {
            log::warn(kTarget, "[MIDI] Failed to connect to {}: {}", port_name,
                      input.failure == InputFailure::ConnectingPort ? "error connecting MIDI input port"
                                                                    : "error creating MIDI input port");
        }
    }

    // Only an attempt where no source opened fails; partial success still reports the full device
    // list, including sources that failed to connect.
    if (opened.empty()) return {MidiInitResult::failure("Failed to connect to any MIDI device")};
    // Counted first, because on Done store_if_current leaves opened empty.
    const std::size_t count = opened.size();
    switch (store_if_current(generation, opened)) {
    case SlotOutcome::Poisoned: return {MidiInitResult::failure(kPoisonedLock)};
    case SlotOutcome::Superseded: return superseded();
    case SlotOutcome::Done: break;
    }
    log::info(kTarget, "[MIDI] Listening on {} devices", count);
    return {MidiInitResult::ok(devices)};
}

} // namespace

std::vector<MidiDeviceInfo> list_sources(MidiClient& client) {
    std::vector<MidiDeviceInfo> devices;
    const std::vector<std::string> names = client.source_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) continue; // its position is used up all the same
        log::info(kTarget, "[MIDI] Found device {}: {}", i, names[i]);
        // Example: names {"A", "", "C"} give devices with ids 0 and 2.
        devices.push_back({static_cast<std::uint32_t>(i), names[i]});
    }
    return devices;
}

void run_init(const AppHandlePtr& app, const std::shared_ptr<InitState>& state, MidiSystem& system) {
    log::info(kTarget, "[MIDI] Background thread starting CoreMIDI init...");
    Outcome outcome;
    {
        auto lister = system.create_client("tavrilume-vj-list");
        if (!lister) {
            log::error(kTarget, "[MIDI] CoreMIDI init failed: {}", kNoSupport);
            outcome.result = MidiInitResult::failure(fmt::format("Failed to initialize MIDI: {}", kNoSupport));
        } else {
            log::info(kTarget, "[MIDI] CoreMIDI initialized successfully");
            outcome = open_inputs(app, system, list_sources(*lister), state->generation);
        }
    } // the listing client is disposed here

    {
        // init_done is set under the mutex so that the watchdog, which tests it inside wait_for,
        // cannot miss the notify between its check and its wait.
        std::lock_guard lock(state->mutex);
        state->init_done.store(true);
    }
    state->finished.notify_all();

    // The second test catches a disconnect or newer start that came after open_inputs stored its
    // inputs.
    if (outcome.superseded || state->generation != current_generation()) {
        log::info(kTarget, "[MIDI] Initialization superseded by a newer one or a disconnect; its result is dropped");
        return;
    }
    log::info(kTarget, "[MIDI] Emitting init result: success={}", outcome.result.success);
    emit_init_result(*app, outcome.result);
}

void init_watchdog(const AppHandlePtr& app, const std::shared_ptr<InitState>& state,
                   std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(state->mutex);
        state->finished.wait_for(lock, timeout, [&] { return state->init_done.load(); });
    }
    // If the init thread finishes after this notice, it still emits its own result, so the front
    // end can receive two midi-init-complete events.
    if (state->init_done.load() || state->generation != current_generation()) return;
    log::error(kTarget, "[MIDI] CoreMIDI initialization TIMED OUT after 30 seconds");
    try {
        app->emit_all("midi-init-complete",
                      to_json(MidiInitResult::failure(
                          "MIDI initialization timed out (30s) - the MIDI system (ALSA sequencer or JACK server) "
                          "may be unresponsive")));
    } catch (...) {
        // The timeout notice is best effort; the init thread still reports its own outcome.
    }
}

void on_message(const MessageContext& context, double, std::span<const std::uint8_t> bytes) {
    // Runs on the MIDI system's thread: nothing may escape from here.
    try {
        const auto payload = accept_message(bytes);
        if (!payload || !may_deliver(context.generation)) return;
        log::debug(kTarget, "[MIDI] {} \u2192 {} {}={}", context.port_name, payload->message_type, payload->control,
                   payload->value);
        try {
            context.app->emit_all("midi-message", to_json(*payload));
        } catch (const std::exception& e) {
            log::error(kTarget, "[MIDI] Failed to emit: {}", e.what());
        }
    } catch (...) {
    }
}

void emit_init_result(AppHandle& app, const MidiInitResult& result) {
    try {
        app.emit_all("midi-init-complete", to_json(result));
    } catch (const std::exception& e) {
        log::error(kTarget, "[MIDI] Failed to emit init result: {}", e.what());
    }
}

void init_midi_async(const AppHandlePtr& app, MidiSystem& system, std::chrono::milliseconds timeout) {
    log::info(kTarget, "[MIDI] Starting async initialization with 30s timeout...");
    // The generation is taken before either thread starts, so a disconnect right after this call
    // already supersedes this initialisation.
    auto state = std::make_shared<InitState>(begin_generation());
    std::thread([app, state, timeout] {
        platform::run_guarded("midi-watchdog", [&] { init_watchdog(app, state, timeout); });
    }).detach();
    // system is captured by reference and must outlive the init thread, which keeps using it after
    // this function returns.
    std::thread([app, state, &system] {
        platform::run_guarded("midi-init", [&] { run_init(app, state, system); });
    }).detach();
}

} // namespace sivra::midi
