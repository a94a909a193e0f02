#pragma once
// A scripted MIDI system: a list of sources, clients that can be made to fail or to hang,
// sources that refuse connection, and a record of every client, port and open input.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "midi/midi_system.hpp"

namespace sivra::midi::testing {

class FakeMidiSystem : public MidiSystem {
public:
    explicit FakeMidiSystem(std::vector<std::string> sources) : sources_(std::move(sources)) {}

    // Creating the client `name` fails.
    void fail_client(const std::string& name) {
        std::lock_guard lock(mutex_);
        failing_clients_.insert(name);
    }
    // Connecting to the source at `position` fails.
    void refuse_connection(std::size_t position) {
        std::lock_guard lock(mutex_);
        refused_.insert(position);
    }
    // The next creation of the client `name` blocks until release(name); other creations
    // of that name meanwhile go through.
    void hold_client(const std::string& name) {
        std::lock_guard lock(mutex_);
        held_[name] = false;
    }
    void release(const std::string& name) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(name);
        }
        changed_.notify_all();
    }
    // Waits until some thread is blocked creating the held client `name`.
    bool wait_until_held(const std::string& name) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            auto it = held_.find(name);
            return it != held_.end() && it->second;
        });
    }

    std::unique_ptr<MidiClient> create_client(const std::string& name) override {
        std::unique_lock lock(mutex_);
        if (auto it = held_.find(name); it != held_.end() && !it->second) {
            it->second = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return held_.find(name) == held_.end(); });
        }
        clients_.push_back(name);
        if (failing_clients_.count(name)) return nullptr;
        return std::make_unique<Client>(*this);
    }

    OpenedInput open_input(std::unique_ptr<MidiClient> client, std::size_t source, const std::string& port_name,
                           PacketHandler on_packet) override {
        std::lock_guard lock(mutex_);
        ports_.push_back(port_name);
        if (refused_.count(source)) return {nullptr, InputFailure::ConnectingPort};
        const int id = next_id_++;
        open_[id] = Input{source, std::move(on_packet)};
        (void)client;
        return {std::make_unique<Connection>(*this, id)};
    }

    // Sends `bytes` as one packet from the source at `position` to every input open on it.
    // Returns how many inputs received it.
    int send(std::size_t position, std::vector<std::uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        int delivered = 0;
        for (auto& [id, input] : open_)
            if (input.source == position) {
                input.on_packet(bytes);
                ++delivered;
            }
        return delivered;
    }

    // Number of open inputs on each source position.
    std::map<std::size_t, int> open_inputs() const {
        std::lock_guard lock(mutex_);
        std::map<std::size_t, int> count;
        for (const auto& [id, input] : open_) ++count[input.source];
        return count;
    }
    std::vector<std::string> clients() const {
        std::lock_guard lock(mutex_);
        return clients_;
    }
    std::vector<std::string> ports() const {
        std::lock_guard lock(mutex_);
        return ports_;
    }

private:
    struct Input {
        std::size_t source = 0;
        PacketHandler on_packet;
    };
    class Client : public MidiClient {
    public:
        explicit Client(FakeMidiSystem& system) : system_(system) {}
        std::vector<std::string> source_names() override {
            std::lock_guard lock(system_.mutex_);
            return system_.sources_;
        }

    private:
        FakeMidiSystem& system_;
    };
    class Connection : public MidiConnection {
    public:
        Connection(FakeMidiSystem& system, int id) : system_(system), id_(id) {}
        ~Connection() override {
            std::lock_guard lock(system_.mutex_);
            system_.open_.erase(id_);
        }

    private:
        FakeMidiSystem& system_;
        int id_;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> sources_;
    std::set<std::string> failing_clients_;
    std::set<std::size_t> refused_;
    std::map<std::string, bool> held_; // name -> a creator is waiting
    std::vector<std::string> clients_;
    std::vector<std::string> ports_;
    std::map<int, Input> open_;
    int next_id_ = 0;
};

} // namespace sivra::midi::testing
