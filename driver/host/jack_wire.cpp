#include "driver/host/jack_wire.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "driver/host/port_match.h"
#include "platform/byte_order.h"
#include "platform/timer.h"

namespace vrl {

namespace {

// Room for a whole System Exclusive message of the largest size and its length.
constexpr size_t RING_BYTES = 4 * MAX_SYSEX;
constexpr size_t LENGTH_BYTES = sizeof(uint32_t);
constexpr size_t TIMED_HEAD = LENGTH_BYTES + 4 + 8;
// Beyond one period: the driver's wake-up and the hand-over before the cycle starts.
constexpr int64_t LEAD_MARGIN_NS = 2000000;

// One cycle's MIDI OUT buffer: messages in frame order, followed for the notes they leave on.
struct Cycle {
    void* buffer;
    jack_nframes_t frames;
    SoundingNotes& sounding;
    jack_nframes_t last = 0;
    // Writes the message at offset (never before the last one); false when the cycle has no room.
    bool write(jack_nframes_t offset, const uint8_t* bytes, size_t n) {
        offset = std::min(std::max(offset, last), frames - 1);
        jack_midi_data_t* at = jack_midi_event_reserve(buffer, offset, n);
        if (at == nullptr) return false;
        std::memcpy(at, bytes, n);
        for (size_t i = 0; i < n; ++i) noteSent(sounding, bytes[i]);
        last = offset;
        return true;
    }
};

bool keySounding(const SoundingNotes& s, uint8_t channel, uint8_t key) {
    return (s.keys[channel][key >> 6] >> (key & 63)) & 1u;
}

// A dropped message that would have ended a sounding note or pedal ends it now.
void releaseDropped(Cycle& c, const uint8_t* m, uint32_t n) {
    if (n != 3) return;
    const uint8_t type = m[0] & 0xF0, channel = m[0] & 0x0F;
    if ((type == 0x80 || (type == 0x90 && m[2] == 0)) && m[1] < 0x80 && keySounding(c.sounding, channel, m[1])) {
        const uint8_t off[3] = {uint8_t(0x80 | channel), m[1], 0x40};
        (void)c.write(0, off, 3);
    } else if (type == 0xB0 && m[1] == 64 && m[2] < 64 && (c.sounding.sustain & (1u << channel))) {
        (void)c.write(0, m, 3);
    }
}

int64_t periodNs(jack_client_t* client, jack_nframes_t frames) {
    const jack_nframes_t rate = jack_get_sample_rate(client);
    return rate == 0 ? 0 : int64_t(frames) * 1000000000 / int64_t(rate);
}

void quietJack(const char*) {}

}  // namespace

// Opening a client is the test itself: with JackNoStartServer it fails when no server runs, and
// the probe client is closed again at once.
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

constexpr auto SERVER_POLL = std::chrono::milliseconds(500);

// Opens the client when a server answers and makes the wanted ports; lock_ held. False (and a
// message for a failure other than no server) when there is no client.
bool JackWire::attachLocked(std::string& message) {
    if (client_ != nullptr) return true;
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("VORLANE", JackNoStartServer, &status);
    if (client == nullptr) return false;
    client_ = client;
    leadNs_ = periodNs(client_, jack_get_buffer_size(client_)) + LEAD_MARGIN_NS;
    jack_set_process_callback(client_, process, this);
    jack_set_buffer_size_callback(client_, bufferSize, this);
    jack_set_port_registration_callback(client_, portRegistered, this);
    jack_on_info_shutdown(client_, serverGone, this);
    if (!registerLocked(out_, true, message) || !registerLocked(in_, false, message)) {
        detachLocked();
        return false;
    }
    // Messages left from an earlier server are not sent to this one.
    fresh_ = true;
    active_ = client_;
    if (jack_activate(client_) != 0) {
        message = "JACK: the client VORLANE could not be started";
        detachLocked();
        return false;
    }
    outPort_ = out_.port;
    inPort_ = in_.port;
    everAttached_ = true;
    for (Side* side : {&out_, &in_}) (void)connectSide(*side, side == &out_);
    return true;
}

bool JackWire::registerLocked(Side& side, bool output, std::string& message) {
    if (!side.wanted || side.port != nullptr) return true;
    const char* name = output ? "VORLANE MIDI Out" : "VORLANE MIDI In";
    side.port = jack_port_register(client_, name, JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsOutput : JackPortIsInput, 0);
    if (side.port == nullptr) {
        message = std::string("JACK: the port \"") + name + "\" could not be made";
        return false;
    }
    return true;
}

// Lets go of the client (the server ended, or the wire closes); lock_ held.
void JackWire::detachLocked() {
    outPort_ = nullptr;
    inPort_ = nullptr;
    if (client_ != nullptr) {
        if (!gone_.load()) jack_deactivate(client_);
        jack_client_close(client_);
    }
    active_ = nullptr;
    client_ = nullptr;
    for (Side* side : {&out_, &in_}) {
        side->port = nullptr;
        side->peer.clear();
    }
}

int32_t JackWire::openSide(Side& side, const std::string& match, bool held, std::string& message) {
    std::unique_lock<std::mutex> lk(lock_);
    if (ring_ == nullptr) {
        ring_ = jack_ringbuffer_create(RING_BYTES);
        timed_ = jack_ringbuffer_create(RING_BYTES);
        if (ring_ == nullptr || timed_ == nullptr) {
            message = "JACK: no memory for the MIDI queues";
            return 1;
        }
    }
    side.wanted = true;
    side.match = match;
    side.held = held;
    if (client_ != nullptr) {
        if (!registerLocked(side, &side == &out_, message)) return 1;
        if (&side == &out_) outPort_ = side.port;
        else inPort_ = side.port;
        (void)connectSide(side, &side == &out_);
    } else if (!attachLocked(message) && !message.empty()) {
        return 1;
    }
    if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
    return 0;
}

int32_t JackWire::openOut(const std::string& match, std::string& message, bool held) {
    return openSide(out_, match, held, message);
}

int32_t JackWire::openIn(const std::string& match, MidiInSink& sink, std::string& message, bool held) {
    sink_ = &sink;
    return openSide(in_, match, held, message);
}

std::string JackWire::listPorts() {
    std::lock_guard<std::mutex> lk(lock_);
    std::string text;
    if (client_ == nullptr) return text;
    const std::string own = std::string(jack_get_client_name(client_)) + ":";
    for (Side* side : {&out_, &in_}) {
        if (side->port == nullptr) continue;
        const bool output = side == &out_;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsInput : JackPortIsOutput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
            if (std::string(*p).rfind(own, 0) != 0) text += std::string(output ? "out " : "in ") + *p + "\n";
        if (ports != nullptr) jack_free(ports);
        const char** peers = jack_port_get_connections(side->port);
        for (const char** p = peers; p != nullptr && *p != nullptr; ++p) text += std::string(output ? "to " : "from ") + *p + "\n";
        if (peers != nullptr) jack_free(peers);
    }
    return text;
}

int32_t JackWire::choose(bool output, const std::string& name) {
    std::lock_guard<std::mutex> lk(lock_);
    Side& side = output ? out_ : in_;
    if (!side.wanted) return 1;
    if (client_ == nullptr || side.port == nullptr) {
        // No server now: the choice holds when one answers.
        side.match = name;
        side.held = name.empty();
        return 0;
    }
    // A port of that name, else the first whose name contains it (the command line's rule).
    std::string target = name;
    if (!name.empty() && jack_port_by_name(client_, name.c_str()) == nullptr) {
        target.clear();
        const char** ports =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsInput : JackPortIsOutput);
        const std::string own = std::string(jack_get_client_name(client_)) + ":";
        for (const char** p = ports; p != nullptr && *p != nullptr && target.empty(); ++p) {
            const std::string candidate = *p;
            if (candidate.rfind(own, 0) != 0 && portFits(candidate, name)) target = candidate;
        }
        if (ports != nullptr) jack_free(ports);
        if (target.empty()) return 1;
    }
    (void)jack_port_disconnect(client_, side.port);
    side.peer.clear();
    side.match = name;
    side.held = name.empty();
    if (side.held) return 0;
    const char* ours = jack_port_name(side.port);
    const int rc = output ? jack_connect(client_, ours, target.c_str()) : jack_connect(client_, target.c_str(), ours);
    if (rc != 0 && rc != EEXIST) return 1;
    side.peer = target;
    return 0;
}

// Connects side's port to the first fitting port of another client; lock_ held. True when connected.
bool JackWire::connectSide(Side& side, bool output) {
    if (side.port == nullptr || side.held) return false;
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
    if (client_ == nullptr) return "JACK: no server answers yet; waiting for one";
    return describeSides("JACK", {out_.port != nullptr, out_.match, out_.peer}, {in_.port != nullptr, in_.match, in_.peer});
}

// The JACK notification thread may not connect: a thread of our own does, when ports come and go.
void JackWire::portRegistered(jack_port_id_t, int, void* self) {
    auto* w = static_cast<JackWire*>(self);
    w->portsChanged_ = true;
    w->wake_.notify_one();  // a wake-up missed here is made up by the watcher's own look
}

// Called by libjack when the server ends; the watcher lets go of the client.
void JackWire::serverGone(jack_status_t, const char*, void* self) {
    auto* w = static_cast<JackWire*>(self);
    w->outPort_ = nullptr;
    w->inPort_ = nullptr;
    w->gone_ = true;
    w->wake_.notify_one();  // the watcher also looks on its own twice a second
}

// A side whose peer went away says so once; a free side connects to a fitting port, and says so.
void JackWire::followPeers() {
    for (Side* side : {&out_, &in_}) {
        if (side->port == nullptr) continue;
        const bool output = side == &out_;
        if (!side->peer.empty() && jack_port_connected_to(side->port, side->peer.c_str())) continue;
        if (!side->peer.empty()) {
            reportPeerGone("JACK", output, side->peer, side->match);
            side->peer.clear();
        }
        if (jack_port_connected(side->port) > 0) continue;  // connected by someone else
        if (connectSide(*side, output)) reportConnected("JACK", output, side->peer);
    }
}

void JackWire::watch() {
    std::unique_lock<std::mutex> lk(lock_);
    while (!stop_) {
        wake_.wait_for(lk, SERVER_POLL, [&] { return stop_ || portsChanged_.load() || gone_.load(); });
        if (stop_) return;
        if (gone_.load()) {
            detachLocked();
            gone_ = false;
            std::fprintf(stderr, "vorlane: JACK: the server went away; waiting for it\n");
        }
        if (client_ == nullptr) {
            std::string message;
            const bool first = !everAttached_;
            if (attachLocked(message)) {
                const std::string sides = describeSides("", {out_.port != nullptr, out_.match, out_.peer},
                                                        {in_.port != nullptr, in_.match, in_.peer});
                std::fprintf(stderr, "vorlane: JACK: %s;%s\n", first ? "a server answers" : "the server is back",
                             sides.c_str() + 1);
            } else if (!message.empty()) {
                std::fprintf(stderr, "vorlane: %s\n", message.c_str());
            }
            portsChanged_ = false;
            continue;
        }
        if (!portsChanged_.exchange(false)) continue;
        followPeers();
    }
}

int JackWire::bufferSize(jack_nframes_t frames, void* self) {
    auto* w = static_cast<JackWire*>(self);
    if (jack_client_t* client = w->active_.load()) w->leadNs_ = periodNs(client, frames) + LEAD_MARGIN_NS;
    return 0;
}

// Untimed messages at the cycle's start, then the timed ones due in it at their frames; timed ones
// of an older drop generation are thrown away.
void JackWire::writeCycle(jack_client_t* client, jack_nframes_t frames) {
    const uint32_t generation = dropGeneration_.load(std::memory_order_acquire);
    writeCycleOf(client, frames, generation);
    cycleGeneration_.store(generation, std::memory_order_release);
}

void JackWire::writeCycleOf(jack_client_t* client, jack_nframes_t frames, uint32_t generation) {
    if (fresh_.exchange(false)) {
        jack_ringbuffer_read_advance(ring_, jack_ringbuffer_read_space(ring_));
        jack_ringbuffer_read_advance(timed_, jack_ringbuffer_read_space(timed_));
        emitted_ = SoundingNotes{};
    }
    jack_port_t* out = outPort_.load();
    if (out == nullptr) return;
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    Cycle cycle{buffer, frames, emitted_};
    uint8_t head[TIMED_HEAD];
    uint8_t small[3];
    while (jack_ringbuffer_read_space(ring_) >= LENGTH_BYTES) {
        jack_ringbuffer_peek(ring_, reinterpret_cast<char*>(head), LENGTH_BYTES);
        const uint32_t n = getLe32(head);
        if (jack_ringbuffer_read_space(ring_) < LENGTH_BYTES + n) break;
        // A message the cycle has no room for waits for the next one.
        jack_midi_data_t* at = jack_midi_event_reserve(buffer, cycle.last, n);
        if (at == nullptr) break;
        jack_ringbuffer_read_advance(ring_, LENGTH_BYTES);
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(at), n);
        for (uint32_t i = 0; i < n; ++i) noteSent(emitted_, at[i]);
    }
    const jack_nframes_t start = jack_last_frame_time(client);
    // The deadlines are on CLOCK_MONOTONIC; JACK's clock may be another.
    const int64_t shiftUs = monotonicNanoseconds() / 1000 - int64_t(jack_get_time());
    while (jack_ringbuffer_read_space(timed_) >= TIMED_HEAD) {
        jack_ringbuffer_peek(timed_, reinterpret_cast<char*>(head), TIMED_HEAD);
        const uint32_t n = getLe32(head);
        if (jack_ringbuffer_read_space(timed_) < TIMED_HEAD + n) break;
        if (getLe32(head + 4) != generation) {
            if (droppedGeneration_.load(std::memory_order_relaxed) != generation) {
                // The ring is in deadline order: the first one thrown away is the earliest.
                droppedFrom_.store(int64_t(getLe64(head + 8)), std::memory_order_relaxed);
                droppedGeneration_.store(generation, std::memory_order_release);
            }
            jack_ringbuffer_read_advance(timed_, TIMED_HEAD);
            if (n <= sizeof small) {
                jack_ringbuffer_read(timed_, reinterpret_cast<char*>(small), n);
                releaseDropped(cycle, small, n);
            } else {
                jack_ringbuffer_read_advance(timed_, n);
            }
            continue;
        }
        const int64_t dueUs = std::max<int64_t>(0, int64_t(getLe64(head + 8) / 1000) - shiftUs);
        const int32_t offset = int32_t(jack_time_to_frames(client, jack_time_t(dueUs)) - start);
        if (offset >= int32_t(frames)) break;  // a later cycle's
        const jack_nframes_t place = std::min(std::max(jack_nframes_t(std::max(offset, 0)), cycle.last), frames - 1);
        jack_midi_data_t* at = jack_midi_event_reserve(buffer, place, n);
        if (at == nullptr) break;
        cycle.last = place;
        jack_ringbuffer_read_advance(timed_, TIMED_HEAD);
        jack_ringbuffer_read(timed_, reinterpret_cast<char*>(at), n);
        for (uint32_t i = 0; i < n; ++i) noteSent(emitted_, at[i]);
    }
}

int JackWire::process(jack_nframes_t frames, void* self) {
    auto* w = static_cast<JackWire*>(self);
    jack_client_t* client = w->active_.load();
    if (client == nullptr) return 0;
    w->writeCycle(client, frames);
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

// A staged record's head: the length, and for a timed one the drop generation and the deadline.
size_t JackWire::recordHead(uint8_t* at, uint32_t length) const {
    putLe32(at, length);
    if (deadline_ == 0) return LENGTH_BYTES;
    putLe32(at + 4, dropGeneration_.load(std::memory_order_relaxed));
    putLe64(at + 8, uint64_t(deadline_));
    return TIMED_HEAD;
}

void JackWire::put(uint8_t byte) {
    const uint8_t* msg = nullptr;
    const size_t n = assemblerFeed(assembler_, byte, &msg);
    if (n == 0 || ring_ == nullptr || outPort_.load() == nullptr) return;
    const size_t head = deadline_ == 0 ? LENGTH_BYTES : TIMED_HEAD;
    if (stagedSize_ + head + n > STAGED_BYTES) flush();
    if (head + n > STAGED_BYTES) {
        writeAlone(msg, n);
        return;
    }
    stagedSize_ += recordHead(staged_ + stagedSize_, uint32_t(n));
    std::memcpy(staged_ + stagedSize_, msg, n);
    stagedSize_ += n;
}

// A message longer than the stage (a SysEx dump) is queued alone, when its ring has room.
void JackWire::writeAlone(const uint8_t* msg, size_t n) {
    jack_ringbuffer_t* ring = deadline_ == 0 ? ring_ : timed_;
    uint8_t head[TIMED_HEAD];
    const size_t h = recordHead(head, uint32_t(n));
    if (jack_ringbuffer_write_space(ring) < h + n) return;
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(head), h);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(msg), n);
}

void JackWire::flush() {
    if (stagedSize_ == 0 || ring_ == nullptr) return;
    jack_ringbuffer_t* ring = deadline_ == 0 ? ring_ : timed_;
    const size_t head = deadline_ == 0 ? LENGTH_BYTES : TIMED_HEAD;
    // The whole messages the ring has room for, made readable at once; a message without room is
    // lost, as on a MIDI line that is too busy.
    size_t room = jack_ringbuffer_write_space(ring);
    size_t take = 0;
    for (size_t at = 0; at < stagedSize_;) {
        const size_t n = getLe32(staged_ + at);
        if (take + head + n > room) break;
        take += head + n;
        at += head + n;
    }
    jack_ringbuffer_data_t parts[2];
    jack_ringbuffer_get_write_vector(ring, parts);
    const size_t first = std::min(take, parts[0].len);
    std::memcpy(parts[0].buf, staged_, first);
    if (take > first) std::memcpy(parts[1].buf, staged_ + first, take - first);
    jack_ringbuffer_write_advance(ring, take);
    stagedSize_ = 0;
}

int64_t JackWire::leadNs() { return outPort_.load() != nullptr ? leadNs_.load() : 0; }

void JackWire::setDeadline(int64_t deadlineNs) {
    if (deadlineNs == deadline_) return;
    flush();
    deadline_ = deadlineNs;
}

void JackWire::drop() {
    if (deadline_ != 0) stagedSize_ = 0;
    dropGeneration_.fetch_add(1, std::memory_order_release);
}

int64_t JackWire::droppedFrom() {
    const uint32_t generation = dropGeneration_.load(std::memory_order_acquire);
    // A cycle of this generation has thrown away all that was queued before the drop.
    const int64_t limit = monotonicNanoseconds() + 4 * leadNs_.load() + 100000000;
    while (int32_t(cycleGeneration_.load(std::memory_order_acquire) - generation) < 0) {
        if (active_.load() == nullptr || outPort_.load() == nullptr || monotonicNanoseconds() > limit) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (int32_t(droppedGeneration_.load(std::memory_order_acquire) - generation) < 0) return 0;
    return droppedFrom_.load(std::memory_order_relaxed);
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
    {
        std::lock_guard<std::mutex> lk(lock_);
        detachLocked();
    }
    for (jack_ringbuffer_t** ring : {&ring_, &timed_}) {
        if (*ring != nullptr) jack_ringbuffer_free(*ring);
        *ring = nullptr;
    }
    stagedSize_ = 0;
    deadline_ = 0;
    emitted_ = SoundingNotes{};
    out_ = Side{};
    in_ = Side{};
    sink_ = nullptr;
    stop_ = false;
    portsChanged_ = false;
    gone_ = false;
    everAttached_ = false;
}

}  // namespace vrl
