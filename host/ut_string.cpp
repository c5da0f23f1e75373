/*
 * Stores and extends the text of utString: up to 23 bytes sit in the object, longer text in a
 * malloc'd block with a reference count. A block's text is not changed once filled, so append
 * either extends inline text in place or joins both parts in a temporary and stores the result
 * afresh.
 */
#include "host/ut_string.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

void* allocate_block(std::size_t num_bytes) {
  void* p = std::malloc(num_bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

utString::utString(const char* text) : len_(0), state_(kInvalid) {
  small_[0] = '\0';
  if (text != nullptr) assign(text, std::strlen(text));
}

utString::utString(const char* bytes, std::size_t num_bytes) : len_(0), state_(kInvalid) {
  small_[0] = '\0';
  assign(bytes, num_bytes);
}

// The block was built by placement new in malloc memory, so delete would not match.
void utString::free_block(Block* block) noexcept {
  block->~Block();
  std::free(block);
}

// Overwrites the fields without dropping a block already held: call it only on an invalid string
// or after release().
void utString::assign(const char* bytes, std::size_t num_bytes) {
  if (num_bytes > std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("utString");
  if (num_bytes <= kInlineBytes) {
    if (num_bytes != 0) std::memcpy(small_, bytes, num_bytes);
    small_[num_bytes] = '\0';
    state_ = kInline;
  } else {
    auto* block = new (allocate_block(offsetof(Block, bytes) + num_bytes + 1)) Block{{1}, {0}};
    std::memcpy(block->bytes, bytes, num_bytes);
    block->bytes[num_bytes] = '\0';
    block_ = block;
    state_ = kShared;
  }
  len_ = static_cast<std::uint32_t>(num_bytes);
}

void utString::append(const char* bytes, std::size_t num_bytes) {
  if (state_ == kInline && len_ + num_bytes <= kInlineBytes) {
    std::memcpy(small_ + len_, bytes, num_bytes);
    len_ += static_cast<std::uint32_t>(num_bytes);
    small_[len_] = '\0';
    state_ = kInline;
    return;
  }
  // Joined before release(), which may free the block holding the old text.
  std::string joined;
  joined.reserve(len_ + num_bytes);
  joined.append(data(), len_).append(bytes, num_bytes);
  release();
  assign(joined.data(), joined.size());
}

utString& utString::operator<<(const utString& text) {
  // Appending an invalid text still turns an invalid target into the empty text.
  if (text.invalid()) {
    if (invalid()) assign("", 0);
    return *this;
  }
  if (&text == this) {
    utString copy(text);
    append(copy.data(), copy.len_);
  } else {
    if (invalid()) assign("", 0);
    append(text.data(), text.len_);
  }
  return *this;
}

utString& utString::operator<<(const char* text) { return *this << utString(text); }

utString& utString::operator<<(int value) {
  if (invalid()) assign("", 0);
  char digits[16];
  std::size_t n = 0;
  // Negated as unsigned because -value overflows for INT_MIN; this gives 2147483648.
  unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  // Runs at least once, so 0 gives "0"; -42 collects "24-", reversed below.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  char text[16];
  for (std::size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  append(text, n);
  return *this;
}

bool utTypeID::operator==(const utTypeID& other) const {
  return kind_ == other.kind_ && (name_ == other.name_ || std::strcmp(name_, other.name_) == 0);
}
