#include "driver/host/jack_wire.h"

#include <jack/midiport.h>

#include <cerrno>
#include <cstring>

#include "driver/host/port_match.h"

namespace vrl {

namespace {

// Room for a whole System Exclusive message of the largest size and its length.
constexpr size_t RING_BYTES = 4 * MAX_SYSEX;
constexpr size_t LENGTH_BYTES = sizeof(uint32_t);

void quietJack(const char*) {}

}  // namespace

bool jackServerRunning() {
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("vorlane-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

JackWire::JackWire() { assemblerInit(assembler_); }
JackWire::~JackWire() { close(); }

int32_t JackWire::openClient(std::string& message) {
    if (client_ != nullptr) return 0;
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status{};
    client_ = jack_client_open("VORLANE", JackNoStartServer, &status);
    if (client_ == nullptr) {
        message = "JACK: no server answers";
        return 1;
    }
    ring_ = jack_ringbuffer_create(RING_BYTES);
    jack_set_process_callback(client_, process, this);
    jack_set_port_registration_callback(client_, portRegistered, this);
    if (ring_ == nullptr || jack_activate(client_) != 0) {
        message = "JACK: the client VORLANE could not be started";
        close();
        return 1;
    }
    watcher_ = std::thread([this] { watch(); });
    return 0;
}

int32_t JackWire::openOut(const std::string& match, std::string& message) {
    if (openClient(message) != 0) return 1;
    jack_port_t* port = jack_port_register(client_, "VORLANE MIDI Out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr) {
        message = "JACK: the port \"VORLANE MIDI Out\" could not be made";
        return 1;
    }
    std::lock_guard<std::mutex> lk(lock_);
    out_.port = port;
    out_.match = match;
    outPort_ = port;
    (void)connectSide(out_, true);
    return 0;
}

int32_t JackWire::openIn(const std::string& match, MidiInSink& sink, std::string& message) {
    if (openClient(message) != 0) return 1;
    sink_ = &sink;
    jack_port_t* port = jack_port_register(client_, "VORLANE MIDI In", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port == nullptr) {
        message = "JACK: the port \"VORLANE MIDI In\" could not be made";
        return 1;
    }
    std::lock_guard<std::mutex> lk(lock_);
    in_.port = port;
    in_.match = match;
    inPort_ = port;
    (void)connectSide(in_, false);
    return 0;
}

// Connects side's port to the first fitting port of another client; lock_ held. True when connected.
bool JackWire::connectSide(Side& side, bool output) {
    if (side.port == nullptr) return false;
    if (jack_port_connected(side.port) > 0) return true;
    side.peer.clear();
    // Our output goes to others' inputs, our input comes from others' outputs.
    unsigned long flags = output ? JackPortIsInput : JackPortIsOutput;
    if (side.match.empty()) flags |= JackPortIsPhysical;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports == nullptr) return false;
    const std::string own = std::string(jack_get_client_name(client_)) + ":";
    for (const char** p = ports; *p != nullptr; ++p) {
        const std::string name = *p;
        if (name.rfind(own, 0) == 0) continue;
        if (!portFits(name, side.match)) continue;
        const char* ours = jack_port_name(side.port);
        const int rc = output ? jack_connect(client_, ours, name.c_str()) : jack_connect(client_, name.c_str(), ours);
        if (rc == 0 || rc == EEXIST) {
            side.peer = name;
            break;
        }
    }
    jack_free(ports);
    return !side.peer.empty();
}

std::string JackWire::connections() {
    std::lock_guard<std::mutex> lk(lock_);
    return describeSides("JACK", {out_.port != nullptr, out_.match, out_.peer}, {in_.port != nullptr, in_.match, in_.peer});
}

// The JACK notification thread may not connect: a thread of our own does, when ports come and go.
void JackWire::portRegistered(jack_port_id_t, int, void* self) {
    auto* w = static_cast<JackWire*>(self);
    {
        std::lock_guard<std::mutex> lk(w->lock_);
        w->portsChanged_ = true;
    }
    w->wake_.notify_one();
}

void JackWire::watch() {
    std::unique_lock<std::mutex> lk(lock_);
    for (;;) {
        wake_.wait(lk, [&] { return stop_ || portsChanged_; });
        if (stop_) return;
        portsChanged_ = false;
        for (Side* side : {&out_, &in_}) {
            const bool was = !side->peer.empty() && side->port && jack_port_connected(side->port) > 0;
            if (was || side->port == nullptr) continue;
            if (connectSide(*side, side == &out_)) {
                reportConnected("JACK", side == &out_, side->peer);
            }
        }
    }
}

int JackWire::process(jack_nframes_t frames, void* self) {
    auto* w = static_cast<JackWire*>(self);
    if (jack_port_t* out = w->outPort_.load()) {
        void* buffer = jack_port_get_buffer(out, frames);
        jack_midi_clear_buffer(buffer);
        uint32_t n = 0;
        while (jack_ringbuffer_read_space(w->ring_) >= LENGTH_BYTES) {
            jack_ringbuffer_peek(w->ring_, reinterpret_cast<char*>(&n), LENGTH_BYTES);
            if (jack_ringbuffer_read_space(w->ring_) < LENGTH_BYTES + n) break;
            // A message the cycle has no room for waits for the next one.
            jack_midi_data_t* at = jack_midi_event_reserve(buffer, 0, n);
            if (at == nullptr) break;
            jack_ringbuffer_read_advance(w->ring_, LENGTH_BYTES);
            jack_ringbuffer_read(w->ring_, reinterpret_cast<char*>(at), n);
        }
    }
    jack_port_t* in = w->inPort_.load();
    MidiInSink* sink = w->sink_.load();
    if (in != nullptr && sink != nullptr) {
        void* buffer = jack_port_get_buffer(in, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        // What the interface had no room for goes first; the rest waits for a later cycle.
        w->held_.flush(*sink);
        for (jack_nframes_t k = 0; k < count; ++k) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, buffer, k) == 0 && e.size > 0) w->held_.pass(*sink, e.buffer, e.size);
        }
    }
    return 0;
}

void JackWire::put(uint8_t byte) {
    const uint8_t* msg = nullptr;
    const size_t n = assemblerFeed(assembler_, byte, &msg);
    if (n == 0 || ring_ == nullptr || outPort_.load() == nullptr) return;
    if (stagedSize_ + LENGTH_BYTES + n > STAGED_BYTES) flush();
    if (LENGTH_BYTES + n > STAGED_BYTES) {
        // A message longer than the stage (a SysEx dump) is queued alone.
        if (jack_ringbuffer_write_space(ring_) < LENGTH_BYTES + n) return;
        const uint32_t length = uint32_t(n);
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&length), LENGTH_BYTES);
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(msg), n);
        return;
    }
    const uint32_t length = uint32_t(n);
    std::memcpy(staged_ + stagedSize_, &length, LENGTH_BYTES);
    std::memcpy(staged_ + stagedSize_ + LENGTH_BYTES, msg, n);
    stagedSize_ += LENGTH_BYTES + n;
}

void JackWire::flush() {
    if (stagedSize_ == 0 || ring_ == nullptr) return;
    // The whole messages the ring has room for, made readable at once; a message without room is
    // lost, as on a MIDI line that is too busy.
    size_t room = jack_ringbuffer_write_space(ring_);
    size_t take = 0;
    for (size_t at = 0; at < stagedSize_;) {
        uint32_t n = 0;
        std::memcpy(&n, staged_ + at, LENGTH_BYTES);
        if (take + LENGTH_BYTES + n > room) break;
        take += LENGTH_BYTES + n;
        at += LENGTH_BYTES + n;
    }
    jack_ringbuffer_data_t parts[2];
    jack_ringbuffer_get_write_vector(ring_, parts);
    const size_t first = std::min(take, parts[0].len);
    std::memcpy(parts[0].buf, staged_, first);
    if (take > first) std::memcpy(parts[1].buf, staged_ + first, take - first);
    jack_ringbuffer_write_advance(ring_, take);
    stagedSize_ = 0;
}

void JackWire::close() {
    if (watcher_.joinable()) {
        {
            std::lock_guard<std::mutex> lk(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        watcher_.join();
    }
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    outPort_ = nullptr;
    inPort_ = nullptr;
    if (ring_ != nullptr) {
        jack_ringbuffer_free(ring_);
        ring_ = nullptr;
    }
    out_ = Side{};
    in_ = Side{};
    sink_ = nullptr;
    stop_ = false;
    portsChanged_ = false;
}

}  // namespace vrl
