/*
 * Carries MIDI OUT bytes to an ALSA sequencer client and hands incoming events to a sink. The
 * first side opened creates the client, its queue and the watcher thread; the second side shares
 * them. put() turns bytes into whole messages and sends each at once or stamped for the queue, as
 * setDeadline() last said, while the watcher reads events and reconnects sides as ports come and
 * go. Callers and the watcher share the sides under lock_; put() needs no lock because it reads
 * its port number from an atomic. close() joins the watcher before it frees what that thread uses.
 */
#include "driver/host/alsa_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/timer.h"

namespace vrl {

namespace {

constexpr unsigned OUT_CAPS = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned IN_CAPS = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr size_t DECODE_BYTES = 16;  // any decoded message but System Exclusive, which arrives whole
constexpr int64_t QUEUE_LEAD_NS = 5000000;  // the hand-over ahead of a deadline: the writer's wake-up

// Installed as the library's error handler, so that failed calls print nothing on stderr; errors
// reach the user through the message strings instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaWire::AlsaWire() { assemblerInit(assembler_); }
AlsaWire::~AlsaWire() { close(); }

// Returns at once when the client exists, which is how openOut() and openIn() come to share one. A
// failure after the sequencer was opened goes through close(), which copes with a half-built
// client.
int32_t AlsaWire::openClient(std::string& message) {
    if (seq_ != nullptr) return 0;
    snd_lib_error_set_handler(quietAlsa);
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        // A null seq_ marks "no client" for the other methods, so it must not keep a value from
        // the failed call.
        seq_ = nullptr;
        message = "ALSA: the sequencer is not available (no /dev/snd/seq)";
        return 1;
    }
    snd_seq_set_client_name(seq_, "VORLANE");
    // Port announcements arrive at a port of our own that no one else may connect to.
    const int announce = snd_seq_create_simple_port(seq_, "VORLANE announcements",
                                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
    if (announce < 0 || snd_seq_connect_from(seq_, announce, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0 ||
        snd_midi_event_new(MAX_SYSEX, &encoder_) < 0 || snd_midi_event_new(DECODE_BYTES, &decoder_) < 0 ||
        pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        message = "ALSA: the sequencer client VORLANE could not be started";
        close();
        return 1;
    }
    snd_midi_event_no_status(decoder_, 1);  // every message with its status byte
    // A queue for timed messages; without one they go at once, at their deadline.
    queue_ = snd_seq_alloc_named_queue(seq_, "VORLANE");
    // The start request is itself an event in the output buffer; without the drain the queue would
    // not run and stamped messages would wait in it.
    if (queue_ >= 0 && (snd_seq_start_queue(seq_, queue_, nullptr) < 0 || snd_seq_drain_output(seq_) < 0)) {
        (void)snd_seq_free_queue(seq_, queue_);
        queue_ = -1;
    }
    // A first estimate, taken just after the start; setDeadline() replaces it with a measured
    // value.
    queueZeroNs_ = monotonicNanoseconds();
    // Started last, because watch() uses the handle, the decoder and the wake pipe from its first
    // moment.
    watcher_ = std::thread([this] { watch(); });
    return 0;
}

int32_t AlsaWire::openSide(Side& side, bool output, const std::string& match, bool held, std::string& message) {
    if (openClient(message) != 0) return 1;
    const char* name = output ? "VORLANE MIDI Out" : "VORLANE MIDI In";
    const int port = snd_seq_create_simple_port(seq_, name, output ? OUT_CAPS : IN_CAPS,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        message = std::string("ALSA: the port \"") + name + "\" could not be made";
        return 1;
    }
    // The watcher already runs by now, and an announcement may make it walk the sides at the same
    // time.
    std::lock_guard<std::mutex> lk(lock_);
    side.port = port;
    side.state = SideState{true, match, ""};
    side.held = held;
    (output ? outPort_ : inPort_) = port;
    (void)connectSide(side, output);
    // A side without a peer is no error: announced() tries again when a port starts or changes.
    return 0;
}

int32_t AlsaWire::openOut(const std::string& match, std::string& message, bool held) {
    return openSide(out_, true, match, held, message);
}

int32_t AlsaWire::openIn(const std::string& match, MidiInSink& sink, std::string& message, bool held) {
    // Set before the port exists, so that the first event to arrive finds its sink.
    sink_ = &sink;
    return openSide(in_, false, match, held, message);
}

// Walks the clients and, within each, the ports, and ends early when visit returns false. The
// names it builds have the form "client:port", which is what the matching in choose() and
// connectSide() compares.
template <typename Visit>
void AlsaWire::eachPort(bool output, Visit visit) {
    // Our output goes to others' writable ports, our input comes from others' readable ones.
    const unsigned wanted = output ? IN_CAPS : OUT_CAPS;
    const int own = snd_seq_client_id(seq_);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The queries return the entry after the given number, so -1 starts at the first client, and
    // likewise at the first port below.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == own || id == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            // Both bits are required: a port that can be read or written but not subscribed to
            // could not be connected.
            if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
            const std::string name =
                std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
            snd_seq_addr_t at{uint8_t(id), uint8_t(snd_seq_port_info_get_port(port))};
            if (!visit(name, at, snd_seq_port_info_get_type(port))) return;
        }
    }
}

// Gives one line for each reachable port, then one for the current peer, for example "out
// Synth:Port 1" followed by "to Synth:Port 1". The text is empty when no side is open.
std::string AlsaWire::listPorts() {
    std::lock_guard<std::mutex> lk(lock_);
    std::string text;
    if (seq_ == nullptr) return text;
    for (Side* side : {&out_, &in_}) {
        if (side->port < 0) continue;
        const bool output = side == &out_;
        eachPort(output, [&](const std::string& name, snd_seq_addr_t, unsigned) {
            text += std::string(output ? "out " : "in ") + name + "\n";
            return true;
        });
        if (!side->state.peer.empty()) text += std::string(output ? "to " : "from ") + side->state.peer + "\n";
    }
    return text;
}

// Moves a side to another port by name; an empty name disconnects it and holds it free. Returns 1
// without touching the present connection when the side is not open or no port fits.
int32_t AlsaWire::choose(bool output, const std::string& name) {
    std::lock_guard<std::mutex> lk(lock_);
    Side& side = output ? out_ : in_;
    if (seq_ == nullptr || side.port < 0) return 1;
    // A port of that name, else the first whose name contains it (the command line's rule).
    bool found = name.empty();
    // target equal to name means that no partial match has been taken yet.
    std::string target = name;
    snd_seq_addr_t to{};
    eachPort(output, [&](const std::string& n, snd_seq_addr_t at, unsigned) {
        if (n == name) {
            found = true;
            target = n;
            to = at;
            return false;
        }
        // Keeps the first partial match but lets the walk go on, since an exact one may follow.
        // For "Synth" with the ports "Synth A:1" and "Synth B:1", the first is kept.
        if (!found && !name.empty() && target == name && portFits(n, name)) {
            target = n;
            to = at;
        }
        return true;
    });
    if (!found && target == name) return 1;
    if (!side.state.peer.empty()) {
        (void)(output ? snd_seq_disconnect_to(seq_, side.port, side.peer.client, side.peer.port)
                      : snd_seq_disconnect_from(seq_, side.port, side.peer.client, side.peer.port));
    }
    side.state.peer.clear();
    // Stored before the connection is tried: if that fails, the side is free with the new match,
    // and a later announcement can still connect it.
    side.state.match = name;
    side.held = name.empty();
    if (side.held) return 0;
    const int rc = output ? snd_seq_connect_to(seq_, side.port, to.client, to.port)
                          : snd_seq_connect_from(seq_, side.port, to.client, to.port);
    // -EBUSY means that the two ports are already subscribed to each other, which is as good as a
    // new connection.
    if (rc != 0 && rc != -EBUSY) return 1;
    side.state.peer = target;
    side.peer = to;
    return 0;
}

// Connects side's port to the first fitting port of another client; lock_ held. True when connected.
bool AlsaWire::connectSide(Side& side, bool output) {
    if (side.port < 0 || side.held) return false;
    // An existing peer is kept, so calling this again does not move a side to another port.
    if (!side.state.peer.empty()) return true;
    eachPort(output, [&](const std::string& name, snd_seq_addr_t at, unsigned type) {
        // With no name given, only generic MIDI ports marked as hardware or as a connection to a
        // device qualify; this keeps the side from joining some other program's port.
        if (side.state.match.empty() && ((type & SND_SEQ_PORT_TYPE_MIDI_GENERIC) == 0 ||
                                         (type & (SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT)) == 0)) {
            return true;
        }
        if (!portFits(name, side.state.match)) return true;
        const int rc = output ? snd_seq_connect_to(seq_, side.port, at.client, at.port)
                              : snd_seq_connect_from(seq_, side.port, at.client, at.port);
        // A port that refuses the connection is passed over, and the walk tries the next one.
        if (rc != 0 && rc != -EBUSY) return true;
        side.state.peer = name;
        side.peer = at;
        return false;
    });
    return !side.state.peer.empty();
}

std::string AlsaWire::connections() {
    std::lock_guard<std::mutex> lk(lock_);
    return describeSides("ALSA", out_.state, in_.state);
}

// A port that ends frees its side; then each free side looks for a fitting port (one that just started).
void AlsaWire::announced(const snd_seq_event_t& event) {
    const snd_seq_addr_t& at = event.data.addr;
    std::lock_guard<std::mutex> lk(lock_);
    for (Side* side : {&out_, &in_}) {
        if (side->port < 0 || side->state.peer.empty()) continue;
        // The end of a client is matched by its number alone, since it takes all the client's
        // ports with it; the end of a port needs both numbers to agree.
        const bool gone = (event.type == SND_SEQ_EVENT_PORT_EXIT && at.client == side->peer.client &&
                           at.port == side->peer.port) ||
                          (event.type == SND_SEQ_EVENT_CLIENT_EXIT && at.client == side->peer.client);
        if (!gone) continue;
        reportPeerGone("ALSA", side == &out_, side->state.peer, side->state.match);
        // An empty peer is what makes the second loop look for a replacement.
        side->state.peer.clear();
    }
    // A change counts as well as a start, because a port's new name or capabilities may make it
    // fit now.
    if (event.type != SND_SEQ_EVENT_PORT_START && event.type != SND_SEQ_EVENT_PORT_CHANGE &&
        event.type != SND_SEQ_EVENT_PORT_EXIT && event.type != SND_SEQ_EVENT_CLIENT_EXIT) {
        return;
    }
    for (Side* side : {&out_, &in_}) {
        if (side->port < 0 || !side->state.peer.empty()) continue;
        if (connectSide(*side, side == &out_)) reportConnected("ALSA", side == &out_, side->state.peer);
    }
}

void AlsaWire::arrived(const snd_seq_event_t& event) {
    MidiInSink* sink = sink_.load();
    // Events for another port of the client, or from before openIn() set a sink, are ignored.
    if (sink == nullptr || event.dest.port != inPort_.load()) return;
    // System Exclusive goes to the sink straight from the event, because its length is not bounded
    // by the decoder's small buffer.
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        if (event.data.ext.len > 0) sink->receive(static_cast<const uint8_t*>(event.data.ext.ptr), event.data.ext.len);
        return;
    }
    unsigned char bytes[DECODE_BYTES];
    const long n = snd_midi_event_decode(decoder_, bytes, sizeof bytes, &event);
    // Events that have no MIDI bytes, such as a subscription notice, decode to zero or an error
    // and are skipped.
    if (n > 0) sink->receive(bytes, size_t(n));
}

// The watcher thread's loop: sleeps until the sequencer or the wake pipe has something, then reads
// events until none is left. It ends when close() writes to the pipe.
void AlsaWire::watch() {
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(size_t(count) + 1);
    // The pipe takes the first slot and the sequencer's descriptors follow, hence the extra
    // element.
    fds[0] = {wake_[0], POLLIN, 0};
    snd_seq_poll_descriptors(seq_, fds.data() + 1, unsigned(count), POLLIN);
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int rc = snd_seq_event_input(seq_, &event);
            if (rc == -ENOSPC) continue;  // events lost to a full input pool; read on
            // The client was opened non-blocking, so an empty input gives an error here rather
            // than a wait, and control returns to poll().
            if (rc < 0 || event == nullptr) break;
            if (event->source.client == SND_SEQ_CLIENT_SYSTEM) announced(*event);
            else arrived(*event);
        }
    }
}

// Most calls only store a byte: for 90 3C 40 the first two give n = 0 and the third gives the
// message of 3 bytes.
void AlsaWire::put(uint8_t byte) {
    const uint8_t* msg = nullptr;
    // Fed even while there is no port, so that the assembler stays in step with the stream.
    const size_t n = assemblerFeed(assembler_, byte, &msg);
    const int port = outPort_.load();
    if (n == 0 || port < 0) return;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Clears any state from the message before, so that each one is encoded on its own.
    snd_midi_event_reset_encode(encoder_);
    if (snd_midi_event_encode(encoder_, msg, long(n), &event) <= 0 || event.type == SND_SEQ_EVENT_NONE) return;
    snd_seq_ev_set_source(&event, port);
    snd_seq_ev_set_subs(&event);
    const int64_t now = monotonicNanoseconds();
    // A deadline of 0 or one already past fails this test, so the message goes out directly.
    if (deadline_ > now && queue_ >= 0) {
        snd_seq_real_time_t at = queueTimeOf(deadline_, queueZeroNs_);
        snd_seq_ev_schedule_real(&event, queue_, 0, &at);
    } else {
        snd_seq_ev_set_direct(&event);
    }
    // A message the sequencer has no room for is lost, as on a MIDI line that is too busy.
    if (snd_seq_event_output_direct(seq_, &event) >= 0) ledger_.handed(msg, uint32_t(n), queue_ >= 0 ? deadline_ : 0, now);
}

// Without a queue or a port an early hand-over would mean early sending, so the lead is then 0.
int64_t AlsaWire::leadNs() { return queue_ >= 0 && outPort_.load() >= 0 ? QUEUE_LEAD_NS : 0; }

// A new timed run: the queue's clock is read again, so that its stamps follow CLOCK_MONOTONIC.
void AlsaWire::setDeadline(int64_t deadlineNs) {
    deadline_ = deadlineNs;
    // A deadline of 0 ends timed sending and needs no reading of the queue's clock.
    if (deadlineNs == 0 || queue_ < 0) return;
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    // On failure the earlier zero point stays in use.
    if (snd_seq_get_queue_status(seq_, queue_, status) < 0) return;
    const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(status);
    // Now minus the queue's time gives the moment of its time 0. With now at 12.5 s and the queue
    // at 2.0 s, that is 10.5 s, and a deadline of 12.504 s is stamped 2.004 s.
    queueZeroNs_ = monotonicNanoseconds() - (int64_t(t->tv_sec) * 1000000000 + int64_t(t->tv_nsec));
}

int64_t AlsaWire::droppedFrom() { return droppedFrom_.load(); }

// Empties the queue first and then lets the ledger send its closing messages directly, so that no
// removed message can follow them.
void AlsaWire::drop() {
    const int port = outPort_.load();
    // Stays 0 when there is no queue or port, as nothing was then waiting.
    droppedFrom_ = 0;
    if (queue_ < 0 || port < 0) return;
    snd_seq_remove_events_t* remove;
    snd_seq_remove_events_alloca(&remove);
    snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT);
    // Limits the removal to events scheduled on this queue.
    snd_seq_remove_events_set_queue(remove, queue_);
    (void)snd_seq_remove_events(seq_, remove);
    droppedFrom_ = ledger_.drop(monotonicNanoseconds(), [&](const uint8_t* off) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_midi_event_reset_encode(encoder_);
        if (snd_midi_event_encode(encoder_, off, 3, &event) <= 0) return;
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        (void)snd_seq_event_output_direct(seq_, &event);
    });
}

// Undoes whatever openClient() and openSide() managed to set up, so it also serves a failed start
// and a second call. The fields return to their initial values, which lets the client be opened
// again.
void AlsaWire::close() {
    // With no port, put() and drop() return before they use the handle.
    outPort_ = -1;
    inPort_ = -1;
    // No thread exists when openClient() failed early or close() ran before.
    if (watcher_.joinable()) {
        const char stop = 1;
        (void)!write(wake_[1], &stop, 1);
        watcher_.join();
    }
    for (int& fd : wake_) {
        // Closed after the join, because the watcher polls the read end.
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (seq_ != nullptr) {
        // Freed while the handle is still open, since the call needs it.
        if (queue_ >= 0) (void)snd_seq_free_queue(seq_, queue_);
        snd_seq_close(seq_);
        seq_ = nullptr;
    }
    queue_ = -1;
    deadline_ = 0;
    ledger_ = TimedLedger{};
    if (encoder_ != nullptr) snd_midi_event_free(encoder_);
    if (decoder_ != nullptr) snd_midi_event_free(decoder_);
    encoder_ = nullptr;
    decoder_ = nullptr;
    out_ = Side{};
    in_ = Side{};
    sink_ = nullptr;
}

}  // namespace vrl
