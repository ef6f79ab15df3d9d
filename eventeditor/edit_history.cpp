/*
 * Keeps an undo and a redo stack for each track and moves an editor's working copy between the
 * states they describe. beginEdit takes a full snapshot, and commitEdit compares it with the
 * editor's state and stores just the differing runs as one change. undoEdit and redoEdit share
 * step, which applies a change in one direction and hands it to the opposite stack. The snapshot,
 * the stacks and the working copy each hold their own references to the records' data copies, so
 * every move between them must keep acquire and release paired.
 */
#include "eventeditor/edit_history.h"

#include <deque>

#include "eventeditor/meta_copies.h"

namespace vrl {

namespace {

struct Snapshot {
    std::vector<EventRecord> events;
    std::vector<uint8_t> tail;
    int32_t workingLength = 0;
    int32_t sectionStart = 0;
    uint8_t tailStatus = 0;
    bool open = false;
    int depth = 0;  // edits begun inside the open one (an operation made of others)
};

struct History {
    std::deque<EditorChange> undo;
    std::vector<EditorChange> redo;
    Snapshot begun;
};

History histories[TRACK_COUNT];

// Null for a track outside 0 to TRACK_COUNT - 1; such an editor has no history, so begin and
// cancel do nothing and commit, undo and redo return false.
History* historyOf(const EditorState& e) {
    return e.track >= 0 && e.track < TRACK_COUNT ? &histories[e.track] : nullptr;
}

void hold(const std::vector<EventRecord>& v) { acquireCopies(v.data(), static_cast<int32_t>(v.size())); }
void drop(const std::vector<EventRecord>& v) { releaseCopies(v.data(), static_cast<int32_t>(v.size())); }

// A change in the history holds the data copies of the records it keeps.
void forget(EditorChange& c) {
    drop(c.records.before);
    drop(c.records.after);
}

void dropSnapshot(Snapshot& s) {
    if (!s.open) return;
    drop(s.events);
    s = Snapshot{};
}

// The records leaving the working copy give up their references, those entering take them.
void swapIn(EditorState&, const std::vector<EventRecord>& leaving, const std::vector<EventRecord>& entering) {
    // These are the working copy's references alone; the change keeps its own to both runs while
    // it moves between the stacks.
    hold(entering);
    drop(leaving);
}

}  // namespace

void beginEdit(EditorState& e) {
    History* h = historyOf(e);
    if (!h) return;
    if (h->begun.open) {
        ++h->begun.depth;
        return;
    }
    Snapshot& s = h->begun;
    s.events = e.events;
    hold(s.events);
    s.tail = e.sectionTail;
    s.workingLength = e.workingLength;
    s.sectionStart = e.sectionStart;
    s.tailStatus = e.tailStatus;
    s.open = true;
}

bool commitEdit(EditorState& e) {
    History* h = historyOf(e);
    if (!h || !h->begun.open) return false;
    Snapshot& s = h->begun;
    // With begin, begin, commit, commit, depth goes 0, 1, 0: the first commit returns false here
    // and the second records both edits as one change.
    if (s.depth > 0) {
        --s.depth;
        return false;
    }
    EditorChange c;
    // Records A B C D turned into A X D share one element at each end, giving at = 1, before = B C
    // and after = X.
    c.records = RangeChange<EventRecord>::between(s.events, e.events);
    c.tail = RangeChange<uint8_t>::between(s.tail, e.sectionTail);
    c.workingBefore = s.workingLength;
    c.workingAfter = e.workingLength;
    c.sectionStartBefore = s.sectionStart;
    c.sectionStartAfter = e.sectionStart;
    c.tailStatusBefore = s.tailStatus;
    c.tailStatusAfter = e.tailStatus;
    // An edit without effect leaves the redo list alone.
    if (c.records.empty() && c.tail.empty() && c.workingBefore == c.workingAfter &&
        c.sectionStartBefore == c.sectionStartAfter && c.tailStatusBefore == c.tailStatusAfter) {
        dropSnapshot(s);
        return false;
    }
    // Held before the snapshot lets go: a removed record's copy lives on in the history.
    hold(c.records.before);
    hold(c.records.after);
    dropSnapshot(s);
    // Redo changes are positions in a state that the new edit has replaced, so they can no longer
    // be applied.
    for (EditorChange& r : h->redo) forget(r);
    h->redo.clear();
    h->undo.push_back(std::move(c));
    size_t bytes = 0;
    for (const EditorChange& k : h->undo) bytes += k.bytes();
    // The newest change stays even when it alone exceeds UNDO_BYTES. The total leaves out the data
    // copies that the records refer to.
    while (h->undo.size() > 1 && (h->undo.size() > UNDO_LEVELS || bytes > UNDO_BYTES)) {
        bytes -= h->undo.front().bytes();
        forget(h->undo.front());
        h->undo.pop_front();
    }
    return true;
}

void cancelEdit(EditorState& e) {
    History* h = historyOf(e);
    if (!h || !h->begun.open) return;
    Snapshot& s = h->begun;
    // The working copy needs references of its own, since dropSnapshot below gives up the
    // snapshot's.
    hold(s.events);
    drop(e.events);
    e.events = s.events;
    e.sectionTail = s.tail;
    e.workingLength = s.workingLength;
    e.sectionStart = s.sectionStart;
    e.tailStatus = s.tailStatus;
    e.lineCount = static_cast<int32_t>(e.events.size());
    e.placesStale = true;
    dropSnapshot(s);
}

namespace {

// Takes the last change of `from` back (undo) or again (redo) and moves it to `to`.
template <class From, class To>
bool step(EditorState& e, From& from, To& to, bool undo) {
    if (from.empty()) return false;
    EditorChange c = std::move(from.back());
    from.pop_back();
    if (undo) {
        swapIn(e, c.records.after, c.records.before);
        // The run is replaced by index without checking what stands there, so the records must be
        // exactly as this change left them.
        c.records.revert(e.events);
        c.tail.revert(e.sectionTail);
    } else {
        swapIn(e, c.records.before, c.records.after);
        c.records.apply(e.events);
        c.tail.apply(e.sectionTail);
    }
    e.workingLength = undo ? c.workingBefore : c.workingAfter;
    e.sectionStart = undo ? c.sectionStartBefore : c.sectionStartAfter;
    e.tailStatus = undo ? c.tailStatusBefore : c.tailStatusAfter;
    e.lineCount = static_cast<int32_t>(e.events.size());
    e.placesStale = true;
    to.push_back(std::move(c));
    return true;
}

}  // namespace

bool undoEdit(EditorState& e) {
    History* h = historyOf(e);
    return h && step(e, h->undo, h->redo, true);
}

bool redoEdit(EditorState& e) {
    History* h = historyOf(e);
    return h && step(e, h->redo, h->undo, false);
}

bool canUndo(const EditorState& e) {
    const History* h = historyOf(e);
    return h && !h->undo.empty();
}

bool canRedo(const EditorState& e) {
    const History* h = historyOf(e);
    return h && !h->redo.empty();
}

void clearHistory(EditorState& e) {
    History* h = historyOf(e);
    if (!h) return;
    for (EditorChange& c : h->undo) forget(c);
    for (EditorChange& c : h->redo) forget(c);
    h->undo.clear();
    h->redo.clear();
    // An edit still open ends here too, and its later commit returns false.
    dropSnapshot(h->begun);
}

}  // namespace vrl
