// The figure object: what the record makers give the reader for every kept
// figure record. The reader holds them and asks each for its translator; what
// they are is the business of the figure and dimension layers above it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/trnabs_translator.h"
#include "support/ut_pool.h"

// One per figure record or hole, made by the million: from the pool, in
// blocks of their own size to 8 bytes, which the owner's delete reaches
// through the virtual destructor.
class wmxObject : public utPackedPooled {
 public:
  virtual trnabsTranslatorcoPrf make_translator(const trnabsContext& context) = 0;
  virtual void attributes(trnabsAttributeSet& set) const = 0;
  virtual ~wmxObject() = default;
};

// Storage of the object lists from the pool too: a dimension group's few
// members grow their list without a trip to malloc.
template <class T>
class wmxPoolAllocator {
 public:
  using value_type = T;
  wmxPoolAllocator() = default;
  template <class U>
  wmxPoolAllocator(const wmxPoolAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    static_assert(alignof(T) <= 8, "packed blocks are aligned to 8");
    return static_cast<T*>(ut_pool_allocate_packed(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { ut_pool_release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const wmxPoolAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const wmxPoolAllocator<U>&) const noexcept {
    return false;
  }
};

using wmxObjectList = std::vector<std::unique_ptr<wmxObject>, wmxPoolAllocator<std::unique_ptr<wmxObject>>>;
