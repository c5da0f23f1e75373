// Utility library: the narrow text string, type identities, booleans.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using utBool = int;

// How a handle hands over what it holds; passed through, never inspected here.
enum utPtrRelease { utPtrReleaseKeep = 0, utPtrReleaseGive = 1 };

// Text of bytes with an invalid state that is not the empty text.
// Copies share their storage: short texts live in the object, longer ones in
// one immutable block with a reference count, so a million copies of a table
// entry cost one block.
class utString {
 public:
  utString() noexcept : len_(0), state_(kInvalid) { small_[0] = '\0'; }
  utString(const char* text);  // NOLINT: built from literals everywhere
  utString(const char* bytes, std::size_t num_bytes);
  explicit utString(std::string_view bytes) : utString(bytes.data(), bytes.size()) {}
  // Copies, moves and destruction are on every attribute's path: inline.
  utString(const utString& other) noexcept : len_(other.len_), state_(other.state_) {
    std::memcpy(small_, other.small_, sizeof small_);  // the inline text, or the block pointer
    if (state_ == kShared) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  utString(utString&& other) noexcept : len_(other.len_), state_(other.state_) {
    std::memcpy(small_, other.small_, sizeof small_);
    other.forget();
  }
  utString& operator=(const utString& other) noexcept {
    if (other.state_ == kShared) other.block_->refs.fetch_add(1, std::memory_order_relaxed);
    drop();
    len_ = other.len_;
    state_ = other.state_;
    std::memcpy(small_, other.small_, sizeof small_);
    return *this;
  }
  utString& operator=(utString&& other) noexcept {
    if (this != &other) {
      drop();
      len_ = other.len_;
      state_ = other.state_;
      std::memcpy(small_, other.small_, sizeof small_);
      other.forget();
    }
    return *this;
  }
  ~utString() { drop(); }

  int invalid() const { return state_ == kInvalid; }
  int length() const { return static_cast<int>(len_); }
  const char* data() const { return state_ == kShared ? block_->bytes : small_; }
  const char* c_str() const { return data(); }  // always NUL-terminated
  std::string_view view() const { return {data(), len_}; }
  // True when the text lives in a block that copies share: data() then names
  // the same text in every copy for as long as one of them lives.
  bool shares_block() const { return state_ == kShared; }

  // Appending to the invalid string gives just the appended text.
  utString& operator<<(const utString& text);
  utString& operator<<(const char* text);
  utString& operator<<(int value);

  friend bool operator==(const utString& a, const utString& b) {
    return a.invalid() == b.invalid() && a.view() == b.view();
  }
  friend bool operator!=(const utString& a, const utString& b) { return !(a == b); }
  friend bool operator<(const utString& a, const utString& b) {
    if (a.invalid() != b.invalid()) return a.invalid() > b.invalid();
    return a.view() < b.view();
  }

 private:
  static constexpr std::size_t kInlineBytes = 23;  // "wx4294967295_Hole_32767" fits
  enum State : std::uint8_t { kInvalid, kInline, kShared };
  struct Block {
    std::atomic<long> refs;
    char bytes[1];  // len_ + 1 bytes follow
  };

  void assign(const char* bytes, std::size_t num_bytes);
  void append(const char* bytes, std::size_t num_bytes);
  // Gives up this string's share of its block; leaves the fields as they are.
  void drop() noexcept {
    if (state_ == kShared && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) free_block(block_);
  }
  void forget() noexcept {
    state_ = kInvalid;
    len_ = 0;
    small_[0] = '\0';
  }
  void release() noexcept {
    drop();
    forget();
  }
  static void free_block(Block* block) noexcept;

  union {
    char small_[kInlineBytes + 1];
    Block* block_;
  };
  std::uint32_t len_;
  State state_;
};

enum utTypeMaker { utTypeMakerClass = 0 };

// One identity per class; two identities are equal when they name the same
// class, also across shared libraries.
class utTypeID {
 public:
  utTypeID(utTypeMaker kind, const char* class_name) : kind_(kind), name_(class_name) {}
  const char* name() const { return name_; }
  bool operator==(const utTypeID& other) const;
  bool operator!=(const utTypeID& other) const { return !(*this == other); }

 private:
  utTypeMaker kind_;
  const char* name_;
};
