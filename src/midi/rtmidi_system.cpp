#include "midi/rtmidi_system.hpp"

#include <filesystem>
#include <mutex>

#include <RtMidi.h>

#include "midi/packet_relay.hpp"
#include "platform/log.hpp"

namespace sivra::midi {
namespace {

constexpr const char* kTarget = "tavrilume_sivra::midi";

// RtMidi reports through this callback instead of throwing or writing to stderr once it
// is set. Reports made while an operation runs tell whether it failed; later ones (from
// RtMidi's input thread) are logged.
class ErrorSink {
public:
    static void report(RtMidiError::Type type, const std::string& text, void* self) {
        static_cast<ErrorSink*>(self)->add(type, text);
    }

    void begin() {
        std::lock_guard lock(mutex_);
        watching_ = true;
        seen_.clear();
    }

    std::vector<std::string> end() {
        std::lock_guard lock(mutex_);
        watching_ = false;
        return std::move(seen_);
    }

private:
    void add(RtMidiError::Type type, const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            if (watching_) {
                seen_.push_back(text);
                return;
            }
        }
        if (type != RtMidiError::DEBUG_WARNING) log::warn(kTarget, "[MIDI] {}", text);
    }

    std::mutex mutex_;
    bool watching_ = false;
    std::vector<std::string> seen_;
};

class RtMidiClient final : public MidiClient {
public:
    RtMidiClient(std::unique_ptr<ErrorSink> sink, std::unique_ptr<RtMidiIn> in)
        : sink_(std::move(sink)), in_(std::move(in)) {}

    std::vector<std::string> source_names() override {
        std::vector<std::string> names(in_->getPortCount());
        for (unsigned i = 0; i < names.size(); ++i) names[i] = in_->getPortName(i);
        return names;
    }

    ErrorSink& sink() { return *sink_; }
    RtMidiIn& in() { return *in_; }

private:
    // Declared before the port so that they outlive it.
    std::unique_ptr<ErrorSink> sink_;
    std::unique_ptr<RtMidiIn> in_;
};

class RtMidiConnection final : public MidiConnection {
public:
    RtMidiConnection(std::unique_ptr<PacketRelay> relay, std::unique_ptr<RtMidiClient> client)
        : relay_(std::move(relay)), client_(std::move(client)) {}

    // RtMidi's input callback, on its delivery thread (JACK's real-time process thread).
    static void deliver(double, std::vector<unsigned char>* bytes, void* relay) {
        if (bytes) static_cast<PacketRelay*>(relay)->push(std::span<const std::uint8_t>(*bytes));
    }

private:
    // The relay outlives the client: destroying the client closes the port, and with it
    // the last delivery.
    std::unique_ptr<PacketRelay> relay_;
    std::unique_ptr<RtMidiClient> client_;
};

class RtMidiSystem final : public MidiSystem {
public:
    explicit RtMidiSystem(RtMidi::Api api) : api_(api) {}

    std::unique_ptr<MidiClient> create_client(const std::string& name) override {
        auto sink = std::make_unique<ErrorSink>();
        try {
            auto in = std::make_unique<RtMidiIn>(api_, name);
            in->setErrorCallback(&ErrorSink::report, sink.get());
            // JACK reports a missing server only as a warning; asking for the sources
            // repeats it, now to the sink.
            sink->begin();
            (void)in->getPortCount();
            if (!sink->end().empty()) return nullptr;
            return std::make_unique<RtMidiClient>(std::move(sink), std::move(in));
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    OpenedInput open_input(std::unique_ptr<MidiClient> client, std::size_t source, const std::string& port_name,
                           PacketHandler on_packet) override {
        std::unique_ptr<RtMidiClient> rt(static_cast<RtMidiClient*>(client.release()));
        auto relay = std::make_unique<PacketRelay>(std::move(on_packet));
        std::vector<std::string> errors;
        try {
            // Every kind of message reaches the handler, which keeps what it wants.
            rt->in().ignoreTypes(false, false, false);
            rt->in().setCallback(&RtMidiConnection::deliver, relay.get());
            rt->sink().begin();
            rt->in().openPort(static_cast<unsigned>(source), port_name);
            errors = rt->sink().end();
        } catch (const RtMidiError& e) {
            errors = rt->sink().end();
            errors.push_back(e.getMessage());
        }
        if (errors.empty()) return {std::make_unique<RtMidiConnection>(std::move(relay), std::move(rt))};
        rt.reset(); // dispose the client while the relay it was given still exists
        // ALSA names a failed subscription a "connection" or "subscription" failure; every
        // other failure happened while creating the port.
        for (const auto& text : errors)
            if (text.find("connection") != std::string::npos || text.find("subscription") != std::string::npos)
                return {nullptr, InputFailure::ConnectingPort};
        return {nullptr, InputFailure::CreatingPort};
    }

private:
    RtMidi::Api api_;
};

} // namespace

MidiBackend default_backend() {
    std::error_code ec;
    return std::filesystem::exists("/dev/snd/seq", ec) ? MidiBackend::AlsaSequencer : MidiBackend::Jack;
}

std::unique_ptr<MidiSystem> make_rtmidi_system(MidiBackend backend) {
    return std::make_unique<RtMidiSystem>(backend == MidiBackend::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA);
}

MidiSystem& rtmidi_system() {
    static const std::unique_ptr<MidiSystem> system = make_rtmidi_system(default_backend());
    return *system;
}

} // namespace sivra::midi
