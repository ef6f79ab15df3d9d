// alsa[:NAME]: one ALSA sequencer client "VORLANE" with the ports "VORLANE MIDI Out" and "VORLANE MIDI In".
// With NAME each port connects to the first port whose name ("client:port") contains NAME, and again
// whenever such a port appears later (the sequencer announces it); without NAME to the first hardware
// MIDI playback (capture) port.
// Timed messages are scheduled on a queue of the client's own with real-time stamps, handed over a
// few milliseconds ahead; a drop removes them from the queue.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "driver/host/midi_assembler.h"
#include "driver/host/midi_wire.h"
#include "driver/host/port_match.h"
#include "driver/host/timed_ledger.h"

namespace vrl {

// The queue's real time of a CLOCK_MONOTONIC deadline, for a queue whose time 0 was zeroNs; never
// before 0.
inline snd_seq_real_time_t queueTimeOf(int64_t deadlineNs, int64_t zeroNs) {
    const int64_t at = deadlineNs > zeroNs ? deadlineNs - zeroNs : 0;
    snd_seq_real_time_t t;
    t.tv_sec = static_cast<unsigned int>(at / 1000000000);
    t.tv_nsec = static_cast<unsigned int>(at % 1000000000);
    return t;
}

class AlsaWire final : public MidiOutWire {
public:
    AlsaWire();
    ~AlsaWire() override;
    AlsaWire(const AlsaWire&) = delete;
    AlsaWire& operator=(const AlsaWire&) = delete;

    // Each 0 on success; otherwise 1 and a message. Connections follow on their own.
    // held: the side connects to nothing until a port is chosen.
    [[nodiscard]] int32_t openOut(const std::string& match, std::string& message, bool held = false);
    [[nodiscard]] int32_t openIn(const std::string& match, MidiInSink& sink, std::string& message, bool held = false);
    // As JackWire's: the ports a side can reach and the one it is connected to; a port chosen by name.
    std::string listPorts();
    int32_t choose(bool output, const std::string& name);
    // Assembles whole messages and hands each to the sequencer; never blocks.
    void put(uint8_t byte) override;
    int64_t leadNs() override;
    void setDeadline(int64_t deadlineNs) override;
    void drop() override;
    int64_t droppedFrom() override;
    void close();
    // One line saying where the ports are connected (or what they wait for).
    std::string connections();

private:
    struct Side {
        int port = -1;
        SideState state;
        snd_seq_addr_t peer{};
        bool held = false;
    };
    // Calls visit(name, address) for each port of another client a side can connect to; lock_ held.
    template <typename Visit>
    void eachPort(bool output, Visit visit);
    int32_t openClient(std::string& message);
    int32_t openSide(Side& side, bool output, const std::string& match, bool held, std::string& message);
    bool connectSide(Side& side, bool output);
    void announced(const snd_seq_event_t& event);
    void arrived(const snd_seq_event_t& event);
    void watch();

    snd_seq_t* seq_ = nullptr;
    // Used by the writer (put, setDeadline, drop) only.
    int queue_ = -1;          // the client's queue; -1 when it has none (messages go at once)
    int64_t queueZeroNs_ = 0; // CLOCK_MONOTONIC at the queue's time 0
    int64_t deadline_ = 0;
    TimedLedger ledger_;
    std::atomic<int64_t> droppedFrom_{0};  // the last drop's earliest forgotten deadline
    snd_midi_event_t* encoder_ = nullptr;  // used by put() only
    snd_midi_event_t* decoder_ = nullptr;  // used by the watcher only
    MidiAssembler assembler_;
    std::atomic<MidiInSink*> sink_{nullptr};
    std::atomic<int> outPort_{-1};  // what put() sends from
    std::atomic<int> inPort_{-1};
    int wake_[2] = {-1, -1};  // a byte ends the watcher
    std::mutex lock_;         // sides
    Side out_, in_;
    std::thread watcher_;
};

}  // namespace vrl
