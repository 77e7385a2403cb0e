#include "rex/crt/sort.h"

#include <bit>
#include <cstring>

#include "rex/calls.h"
#include "rex/log.h"

namespace rex::crt {
namespace {

// Introsort over guest memory: quicksort with a median-of-three pivot that keeps the elements equal
// to the pivot spread over both sides, insertion sort for short ranges and heapsort once the
// partitions nest too deep. Elements move only by swaps.
class GuestSorter {
 public:
  GuestSorter(uint32_t base, uint32_t size, uint32_t compare) : base_(base), size_(size), compare_(compare) {}

  void Sort(uint32_t count) { SortRange(0, count, 2 * std::bit_width(count)); }

 private:
  static constexpr uint32_t kInsertionLimit = 12;

  uint32_t Address(uint32_t i) const { return base_ + i * size_; }
  bool Less(uint32_t i, uint32_t j) const { return Compare(i, j) < 0; }
  int32_t Compare(uint32_t i, uint32_t j) const {
    return CallIndirect<int32_t>(compare_, GuestPtr<void>(Address(i)), GuestPtr<void>(Address(j)));
  }
  void Swap(uint32_t i, uint32_t j) const {
    if (i == j) return;
    uint8_t* a = GuestBase() + Address(i);
    uint8_t* b = GuestBase() + Address(j);
    uint8_t temp[64];
    for (uint32_t done = 0; done < size_;) {
      const uint32_t n = size_ - done < sizeof(temp) ? size_ - done : static_cast<uint32_t>(sizeof(temp));
      std::memcpy(temp, a + done, n);
      std::memcpy(a + done, b + done, n);
      std::memcpy(b + done, temp, n);
      done += n;
    }
  }

  // Sorts [first, last).
  void SortRange(uint32_t first, uint32_t last, uint32_t depth) const {
    while (last - first > kInsertionLimit) {
      if (depth-- == 0) {
        HeapSort(first, last);
        return;
      }
      const uint32_t pivot = Partition(first, last);
      // The shorter side by recursion, the longer one in this loop: the stack stays logarithmic.
      if (pivot - first < last - pivot) {
        SortRange(first, pivot, depth);
        first = pivot + 1;
      } else {
        SortRange(pivot + 1, last, depth);
        last = pivot;
      }
    }
    InsertionSort(first, last);
  }

  // Puts the median of the first, middle and last element at first, partitions around it and returns
  // its final place.
  uint32_t Partition(uint32_t first, uint32_t last) const {
    const uint32_t middle = first + (last - first) / 2;
    const uint32_t end = last - 1;
    if (Less(middle, first)) Swap(middle, first);
    if (Less(end, middle)) {
      Swap(end, middle);
      if (Less(middle, first)) Swap(middle, first);
    }
    Swap(first, middle);
    uint32_t i = first;
    uint32_t j = last;
    for (;;) {
      while (++i < last && Less(i, first)) {
      }
      while (Less(first, --j)) {
      }
      if (i >= j) break;
      Swap(i, j);
    }
    Swap(first, j);
    return j;
  }

  void InsertionSort(uint32_t first, uint32_t last) const {
    for (uint32_t i = first + 1; i < last; ++i) {
      for (uint32_t j = i; j > first && Less(j, j - 1); --j) Swap(j, j - 1);
    }
  }

  void HeapSort(uint32_t first, uint32_t last) const {
    const uint32_t n = last - first;
    for (uint32_t i = n / 2; i-- > 0;) SiftDown(first, i, n);
    for (uint32_t end = n; end-- > 1;) {
      Swap(first, first + end);
      SiftDown(first, 0, end);
    }
  }
  void SiftDown(uint32_t first, uint32_t root, uint32_t n) const {
    for (;;) {
      uint32_t child = 2 * root + 1;
      if (child >= n) return;
      if (child + 1 < n && Less(first + child, first + child + 1)) ++child;
      if (!Less(first + root, first + child)) return;
      Swap(first + root, first + child);
      root = child;
    }
  }

  uint32_t base_;
  uint32_t size_;
  uint32_t compare_;
};

}  // namespace

void QsortBody(GuestPtr<void> base, uint32_t count, uint32_t size, uint32_t compare) {
  if (count < 2 || size == 0) return;
  const uint64_t end = uint64_t{base.address()} + uint64_t{count} * size;
  if (!base || end > (uint64_t{1} << 32)) {
    RuntimeLog().error("Qsort of {} elements of {} bytes at {:08X} runs past guest memory", count, size,
                       base.address());
    return;
  }
  GuestSorter(base.address(), size, compare).Sort(count);
}
TITLE_ENTRY(Qsort);

}  // namespace rex::crt
