// Entries ordered by a 64-bit position, taken from the front as the stream
// reaches them. Entries at equal positions keep their order of insertion.
// Taking from the front never frees memory, and pushing onto a queue that
// has capacity never allocates, so the audio path can use both; Insert may
// allocate and belongs to the calls that schedule.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmOskel_v1_2 {

template <typename Value>
class PositionQueue {
 public:
  struct Entry {
    std::int64_t position;
    Value value;
  };

  bool Empty() const { return head == entries.size(); }
  std::size_t Size() const { return entries.size() - head; }
  const Entry& Front() const {
    assert(!Empty());
    return entries[head];
  }
  void PopFront() {
    assert(!Empty());
    ++head;
  }
  // Forgets every entry, keeping the storage.
  void Clear() {
    entries.clear();
    head = 0;
  }

  // Inserts behind every entry at the same or an earlier position.
  void Insert(std::int64_t position, const Value& value) {
    Compact();
    const auto after =
        std::upper_bound(entries.begin(), entries.end(), position,
                         [](std::int64_t p, const Entry& entry) { return p < entry.position; });
    entries.insert(after, Entry{position, value});
  }

  // Ensures room for `extra` more entries, so that Push never allocates.
  void Reserve(std::size_t extra) {
    Compact();
    entries.reserve(entries.size() + extra);
  }

  // Appends an entry at a position no earlier than the last one, or replaces
  // the last one's value when the positions are equal. Returns false, adding
  // nothing, when that would need memory that was not reserved.
  bool PushOrReplaceBack(std::int64_t position, const Value& value) {
    if (!Empty() && entries.back().position == position) {
      entries.back().value = value;
      return true;
    }
    assert(Empty() || entries.back().position < position);
    if (entries.size() == entries.capacity()) {
      if (head == 0) return false;
      Compact();
    }
    entries.push_back(Entry{position, value});
    return true;
  }

 private:
  // Moves the live entries to the front of the storage.
  void Compact() {
    if (head == 0) return;
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
  }

  std::vector<Entry> entries;
  std::size_t head = 0;  // entries before it have been taken
};

}  // namespace vmOskel_v1_2
