// Undo and redo of an editor's working copy. An edit is kept as what it changed: the run of
// elements that differed between the state before and after it (records of an editor, or the bytes
// of a track for a caller that edits those), so that undo puts back exactly the state before.
// Window thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "eventeditor/editor_state.h"

namespace vrl {

// Elements [at, at + before.size()) of the old sequence became `after`.
template <class T>
struct RangeChange {
    static_assert(std::is_trivially_copyable_v<T>);
    int32_t at = 0;
    std::vector<T> before;
    std::vector<T> after;

    bool empty() const { return before.empty() && after.empty(); }

    // What turned `from` into `to`: the elements between their common beginning and common end.
    static RangeChange between(const std::vector<T>& from, const std::vector<T>& to) {
        const size_t n = std::min(from.size(), to.size());
        size_t head = 0;
        while (head < n && std::memcmp(&from[head], &to[head], sizeof(T)) == 0) ++head;
        size_t tail = 0;
        while (tail < n - head &&
               std::memcmp(&from[from.size() - 1 - tail], &to[to.size() - 1 - tail], sizeof(T)) == 0)
            ++tail;
        RangeChange c;
        c.at = static_cast<int32_t>(head);
        c.before.assign(from.begin() + std::ptrdiff_t(head), from.end() - std::ptrdiff_t(tail));
        c.after.assign(to.begin() + std::ptrdiff_t(head), to.end() - std::ptrdiff_t(tail));
        return c;
    }
    // Turns the old sequence into the new one (redo), or back (undo).
    void apply(std::vector<T>& v) const { replace(v, before.size(), after); }
    void revert(std::vector<T>& v) const { replace(v, after.size(), before); }

private:
    void replace(std::vector<T>& v, size_t count, const std::vector<T>& with) const {
        const auto first = v.begin() + at;
        const size_t common = std::min(count, with.size());
        std::copy(with.begin(), with.begin() + std::ptrdiff_t(common), first);
        if (count > common) v.erase(first + std::ptrdiff_t(common), first + std::ptrdiff_t(count));
        else v.insert(first + std::ptrdiff_t(common), with.begin() + std::ptrdiff_t(common), with.end());
    }
};

// One undoable change of an editor.
struct EditorChange {
    RangeChange<EventRecord> records;
    RangeChange<uint8_t> tail;
    int32_t workingBefore = 0, workingAfter = 0;
    int32_t sectionStartBefore = 0, sectionStartAfter = 0;
    uint8_t tailStatusBefore = 0, tailStatusAfter = 0;
    size_t bytes() const {
        return (records.before.size() + records.after.size()) * sizeof(EventRecord) + tail.before.size() +
               tail.after.size();
    }
};

// The most changes an editor keeps, and the most memory they take; the oldest go first.
constexpr size_t UNDO_LEVELS = 200;
constexpr size_t UNDO_BYTES = size_t{128} << 20;

// An edit of e: begin keeps the state, commit records what changed (nothing: no entry) and drops
// the redo list. Edits begun inside an open one belong to it. Cancel puts back the state of the
// outermost begin and ends the edit (the outer commits then record nothing).
void beginEdit(EditorState& e);
bool commitEdit(EditorState& e);
void cancelEdit(EditorState& e);

// Undo and redo of the last change; false when there is none. The list and panel follow.
bool undoEdit(EditorState& e);
bool redoEdit(EditorState& e);
bool canUndo(const EditorState& e);
bool canRedo(const EditorState& e);

// Drops the history (the editor closes).
void clearHistory(EditorState& e);

}  // namespace vrl
