// The maximum of the last n values of a stream, one update per value in
// O(log n): a tournament tree whose leaves are a ring of the last n values.
// Init sizes it (allocates); Push allocates nothing.
#pragma once

#include <cstddef>

#include "foundation/kit/ipp_vector.h"

namespace vmOskel_v1_2 {

template <class T>
class RunningMax {
 public:
  // A window of n values (at least 1); values not yet pushed count as initial.
  void Init(unsigned n, T initial) {
    windowLength = n > 1 ? n : 1;
    initialValue = initial;
    Reset();
  }

  // Forgets every value pushed.
  void Reset() {
    tree.assign(2 * static_cast<std::size_t>(windowLength), initialValue);
    cursor = windowLength;
  }

  // Takes x and returns the maximum of the last windowLength values.
  T Push(T x) {
    tree[cursor] = x;
    // Entry i below windowLength holds the larger of entries 2i and 2i + 1,
    // so entry 1 is the maximum of all leaves.
    for (unsigned node = cursor; node != 1; node /= 2) {
      const T sibling = tree[node ^ 1u];
      tree[node / 2] = tree[node] > sibling ? tree[node] : sibling;
    }
    if (++cursor >= 2 * windowLength) cursor = windowLength;
    return tree[1];
  }

  unsigned WindowLength() const { return windowLength; }

 private:
  unsigned windowLength = 1;
  unsigned cursor = 1;  // the leaf that the next value replaces, in [n, 2n)
  IppVector<T> tree;
  T initialValue{};
};

}  // namespace vmOskel_v1_2
