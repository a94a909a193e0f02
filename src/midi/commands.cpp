/*
 * Registers the MIDI commands. init_midi_async answers null before initialisation finishes, and
 * its outcome arrives later as an event. stop_midi_listener closes the inputs synchronously.
 */
#include "midi/commands.hpp"

#include "midi/midi_connections.hpp"
#include "midi/midi_init.hpp"
#include "midi/rtmidi_system.hpp"

namespace sivra::midi {

void register_commands(CommandRegistry& registry) {
    registry.add("init_midi_async", CommandKind::Async, [](const CommandContext& ctx) {
        init_midi_async(ctx.app, rtmidi_system());
        return CommandAnswer::null();
    });
    registry.add("stop_midi_listener", CommandKind::Sync, [](const CommandContext&) {
        if (auto error = disconnect_all()) return CommandAnswer::error(*error);
        return CommandAnswer::null();
    });
}

} // namespace sivra::midi
