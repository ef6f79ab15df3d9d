// jack[:NAME]: one JACK client "VORLANE" with the ports "VORLANE MIDI Out" and "VORLANE MIDI In".
// With NAME each port connects to the first port whose name contains NAME, and again whenever such
// a port appears later (a synth started after the driver, a device plugged in again); without NAME
// to the first physical MIDI playback (capture) port.
// A timed message is written at the frame of its deadline within its cycle; it is wanted one period
// (and a margin) ahead, so that it is there before that cycle starts. Untimed ones go at the next
// cycle's start.
// The server may come and go: the driver waits for one (checking twice a second), says once when it
// went away, and registers its client and ports again, connected by the same rule, when one answers.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "devproto/sounding_notes.h"
#include "driver/host/midi_assembler.h"
#include "driver/host/midi_wire.h"

namespace vrl {

// True when a JACK server answers (never starts one).
bool jackServerRunning();

class JackWire final : public MidiOutWire {
public:
    JackWire();
    ~JackWire() override;
    JackWire(const JackWire&) = delete;
    JackWire& operator=(const JackWire&) = delete;

    // Each 0 on success (also with no server yet: the ports come when one answers); otherwise 1 and
    // a message. Connections follow on their own.
    // held: the side connects to nothing until a port is chosen.
    [[nodiscard]] int32_t openOut(const std::string& match, std::string& message, bool held = false);
    [[nodiscard]] int32_t openIn(const std::string& match, MidiInSink& sink, std::string& message, bool held = false);
    // Lines "out NAME" / "in NAME" for each port a side can connect to, "to NAME" / "from NAME" for
    // each it is connected to.
    std::string listPorts();
    // Connects the side to the port named, alone, and follows that port from now on (empty: to none,
    // and it stays so); 0, or 1 when there is no such port.
    int32_t choose(bool output, const std::string& name);
    // Assembles whole messages and keeps them until flush() queues the run's messages together for
    // the next JACK cycle, so that they go out in one; never blocks.
    void put(uint8_t byte) override;
    void flush() override;
    int64_t leadNs() override;
    void setDeadline(int64_t deadlineNs) override;
    void drop() override;
    void close();
    // One line saying where the ports are connected (or what they wait for).
    std::string connections();

private:
    struct Side {
        bool wanted = false;  // opened: its port is made whenever a server answers
        bool held = false;    // connects to nothing on its own
        jack_port_t* port = nullptr;
        std::string match;
        std::string peer;  // the port connected to, empty while none
    };
    int32_t openSide(Side& side, const std::string& match, bool held, std::string& message);
    bool attachLocked(std::string& message);
    void detachLocked();
    bool registerLocked(Side& side, bool output, std::string& message);
    bool connectSide(Side& side, bool output);
    void followPeers();
    void watch();
    static void serverGone(jack_status_t, const char*, void* self);
    static int process(jack_nframes_t frames, void* self);
    static int bufferSize(jack_nframes_t frames, void* self);
    size_t recordHead(uint8_t* at, uint32_t length) const;
    void writeAlone(const uint8_t* msg, size_t n);
    void writeCycle(jack_client_t* client, jack_nframes_t frames);
    static void portRegistered(jack_port_id_t, int, void* self);

    jack_client_t* client_ = nullptr;              // lock_; null while no server answers
    std::atomic<jack_client_t*> active_{nullptr};  // what the process callback reads
    std::atomic<bool> gone_{false};                // the server shut down
    std::atomic<bool> fresh_{false};               // the first cycle of a new client throws old messages away
    bool everAttached_ = false;
    jack_ringbuffer_t* ring_ = nullptr;   // untimed messages: length, bytes
    jack_ringbuffer_t* timed_ = nullptr;  // timed: length, drop generation, deadline, bytes
    MidiAssembler assembler_;
    // The run's messages with their heads, not yet in their ring; all of one kind.
    static constexpr size_t STAGED_BYTES = 2048;
    uint8_t staged_[STAGED_BYTES];
    size_t stagedSize_ = 0;
    int64_t deadline_ = 0;                     // of the bytes put now
    std::atomic<uint32_t> dropGeneration_{0};  // timed records of an older one are dropped
    std::atomic<int64_t> leadNs_{0};
    SoundingNotes emitted_;                    // what the process callback wrote; its own
    std::atomic<MidiInSink*> sink_{nullptr};
    HeldInput held_;  // MIDI IN the interface could not take yet; the process callback's own
    std::atomic<jack_port_t*> outPort_{nullptr};  // what the process callback reads
    std::atomic<jack_port_t*> inPort_{nullptr};
    std::mutex lock_;  // sides and the watcher's wake-up
    std::condition_variable wake_;
    std::atomic<bool> portsChanged_{false};  // set by JACK's notification thread, which must not wait on lock_
    bool stop_ = false;
    Side out_, in_;
    std::thread watcher_;
};

}  // namespace vrl
