// A growable array of trivially copyable elements on the process heap.
//
// It grows to the larger of the size needed and the old capacity plus a
// quarter plus 32 elements. A failed allocation is the memory error: it ends
// the run through reportOutOfMemory, so callers never see a short array.
#pragma once

#include <stddef.h>
#include <string.h>

#include "platform/platform.h"

namespace vek {

[[noreturn]] void reportOutOfMemory();

template <typename T>
class GrowableArray {
 public:
  GrowableArray() = default;
  explicit GrowableArray(size_t initialSize) { resize(initialSize); }
  ~GrowableArray() { platform::release(items_); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  GrowableArray(GrowableArray&& other) noexcept
      : items_(other.items_), size_(other.size_), capacity_(other.capacity_) {
    other.items_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return items_; }
  const T* data() const { return items_; }
  T& operator[](size_t index) { return items_[index]; }
  const T& operator[](size_t index) const { return items_[index]; }

  // New elements are zero-filled.
  void resize(size_t newSize) {
    if (newSize > capacity_) reserveFor(newSize);
    if (newSize > size_) memset(static_cast<void*>(items_ + size_), 0, (newSize - size_) * sizeof(T));
    size_ = newSize;
  }
  void push(const T& item) {
    if (size_ == capacity_) reserveFor(size_ + 1);
    items_[size_++] = item;
  }
  void append(const T* items, size_t count) {
    if (count == 0) return;
    if (size_ + count > capacity_) reserveFor(size_ + count);
    memcpy(static_cast<void*>(items_ + size_), items, count * sizeof(T));
    size_ += count;
  }
  void clear() { size_ = 0; }
  // Frees the storage, zero-filling it first (for secrets).
  void wipeAndFree() {
    if (items_ != nullptr) {
      volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(items_);
      for (size_t i = 0; i < capacity_ * sizeof(T); i++) bytes[i] = 0;
    }
    platform::release(items_);
    items_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void reserveFor(size_t needed) {
    size_t grown = capacity_ + capacity_ / 4 + 32;
    size_t newCapacity = needed > grown ? needed : grown;
    if (newCapacity > static_cast<size_t>(-1) / sizeof(T)) reportOutOfMemory();
    void* block = platform::reallocate(items_, newCapacity * sizeof(T));
    if (block == nullptr) reportOutOfMemory();
    items_ = static_cast<T*>(block);
    capacity_ = newCapacity;
  }

  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

using ByteArray = GrowableArray<uint8_t>;
using WideArray = GrowableArray<WideChar>;
using UInt32Array = GrowableArray<uint32_t>;

}  // namespace vek
