#include "convert/formats/ordered_chunks.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <ostream>
#include <streambuf>
#include <thread>
#include <utility>
#include <vector>

#include "support/sanitizers.h"
#include "support/threads.h"

namespace mxd {
namespace {

void* map_bytes(std::size_t bytes) {
  return ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// ThreadSanitizer does not see mremap: the range a chunk leaves would keep
// what it last saw there, and another thread's chunk that mremap moves there
// later would be taken for a race with it. Under it the bytes move through
// mmap and munmap, which it sees.
void* remap_bytes(void* data, std::size_t old_bytes, std::size_t new_bytes) {
#if defined(WMX_THREAD_SANITIZER)
  void* p = map_bytes(new_bytes);
  if (p == MAP_FAILED) return p;
  std::memcpy(p, data, old_bytes);
  ::munmap(data, old_bytes);
  return p;
#else
  return ::mremap(data, old_bytes, new_bytes, MREMAP_MAYMOVE);
#endif
}

// A formatted chunk. Its pages are mapped for it and kept for the chunks
// after it: the allocator would keep each thread's freed growth as well,
// tens of megabytes on a large drawing.
class ChunkBytes {
 public:
  ChunkBytes() = default;
  ChunkBytes(ChunkBytes&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  ChunkBytes& operator=(ChunkBytes&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }
  ~ChunkBytes() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void append(const char* bytes, std::size_t n) {
    if (n > capacity_ - size_) grow(size_ + n);
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = std::max<std::size_t>(capacity_, std::size_t{1} << 20);
    while (capacity < needed) capacity *= 2;
    void* p = data_ == nullptr ? map_bytes(capacity) : remap_bytes(data_, capacity_, capacity);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// What a thread's block hands on.
class ChunkText : public std::streambuf {
 public:
  ChunkBytes text;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char byte = traits_type::to_char_type(c);
      text.append(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
};

struct Slot {
  ChunkBytes text;  // kept when written, for the slot's next chunk
  bool ready = false;
};

class OrderedChunks {
 public:
  OrderedChunks(std::size_t num_chunks, unsigned num_threads)
      : num_chunks_(num_chunks), slots_(2 * static_cast<std::size_t>(num_threads)) {}

  void worker(const std::function<ChunkFormatter()>& make_formatter) {
    try {
      ChunkFormatter format = make_formatter();
      ChunkText text;
      std::ostream stream(&text);
      BlockWriter block(stream);
      for (;;) {
        std::size_t chunk;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          room_.wait(lock, [&] { return stop_ || next_ >= num_chunks_ || next_ < written_ + slots_.size(); });
          if (stop_ || next_ >= num_chunks_) return;
          chunk = next_++;
          text.text = std::move(slots_[chunk % slots_.size()].text);  // written, so free to reuse
        }
        text.text.clear();
        format(chunk, block);
        block.flush();
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[chunk % slots_.size()];
        slot.text = std::move(text.text);
        slot.ready = true;
        ready_.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stop_ = true;
      ready_.notify_all();
      room_.notify_all();
    }
  }

  // In the calling thread, while the workers format.
  void write_all(BlockWriter& out) {
    for (std::size_t chunk = 0; chunk < num_chunks_; ++chunk) {
      Slot& slot = slots_[chunk % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return stop_ || slot.ready; });
        if (stop_) return;
      }
      out.write(slot.text.data(), slot.text.size());
      std::lock_guard<std::mutex> lock(mutex_);
      slot.ready = false;
      ++written_;
      room_.notify_all();
    }
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    room_.notify_all();
  }

  std::exception_ptr error() const { return error_; }

 private:
  const std::size_t num_chunks_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable room_;   // a slot was written, or stop
  std::condition_variable ready_;  // a chunk was formatted, or stop
  std::size_t next_ = 0;           // the next chunk to format
  std::size_t written_ = 0;        // chunks written to the output
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

unsigned available_processors() { return support::available_processors(); }

unsigned writer_threads(const WriterThreads& asked) {
  if (asked.threads > 0) return asked.threads;
  return std::min(available_processors(), max_writer_threads);
}

void write_chunks_in_order(std::size_t num_chunks, const WriterThreads& asked, BlockWriter& out,
                           const std::function<ChunkFormatter()>& make_formatter) {
  const unsigned num_threads =
      static_cast<unsigned>(std::min<std::size_t>(writer_threads(asked), num_chunks));
  if (num_threads <= 1) {
    if (num_chunks == 0) return;
    ChunkFormatter format = make_formatter();
    for (std::size_t chunk = 0; chunk < num_chunks; ++chunk) format(chunk, out);
    return;
  }
  OrderedChunks chunks(num_chunks, num_threads);
  {
    std::vector<std::thread> threads;
    // Joined on every way out, also when writing throws.
    struct Joiner {
      OrderedChunks& chunks;
      std::vector<std::thread>& threads;
      ~Joiner() {
        chunks.stop();
        for (std::thread& t : threads) t.join();
      }
    } joiner{chunks, threads};
    threads.reserve(num_threads);  // a started thread is never dropped by a failed push
    for (unsigned i = 0; i < num_threads; ++i)
      threads.push_back(support::start_thread([&] { chunks.worker(make_formatter); }));
    chunks.write_all(out);
  }
  if (std::exception_ptr error = chunks.error()) std::rethrow_exception(error);
}

}  // namespace mxd
