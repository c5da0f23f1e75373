// The figure records: read one after another on the calling thread, or, in a
// large file held in memory or on disk, in blocks that decoding threads read
// and make into objects at once, taken in in file order.
//
// Records are 64 bytes each, and a record that some dimension group might
// take as a member is known by its own bytes (wmx_starts_unit): a block
// starts at the first record at or after its nominal start that no group can
// take, and ends where the next block starts, so the blocks are cut the same
// whatever comes before them and a group never crosses from one to the next.
// Reading a whole record cannot fail; only the end of the input can. So the
// blocks cover whole records only, and where the input ends (a group
// unfinished, a record cut short), the calling thread reads on from the last
// record that starts something of its own as the one-thread read does, after
// every block before it has been taken in, and fails where that read fails.
// A warning found while a block is decoded is kept with it and written when
// it is taken in: the channel hears the same messages in the same order.
//
// Four threads at most: the read of 1,000,000 figures takes half the time
// on four as on one, and no less on eight, whose arenas' pages cost more.
// The objects made on other threads take the calling thread about a twelfth
// longer to drive afterwards than its own (fetched from the others' caches,
// most likely), which eats most of what the read saves in a streamed run.
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "reader/wmx_attributes.h"
#include "reader/wmx_file.h"
#include "reader/wmx_read_observer.h"
#include "support/threads.h"

namespace {

// A warning as read_warning was given it, to be written when its block is taken in.
struct RecordWarning {
  const char* format;
  int record_num;
};

// The warnings of the block that this thread decodes; null on any other thread.
thread_local std::vector<RecordWarning>* warnings_of_block = nullptr;

// Keeps the warnings with a block for as long as it is decoded on this thread.
class KeepingWarnings {
 public:
  explicit KeepingWarnings(std::vector<RecordWarning>& warnings) { warnings_of_block = &warnings; }
  ~KeepingWarnings() { warnings_of_block = nullptr; }
  KeepingWarnings(const KeepingWarnings&) = delete;
  KeepingWarnings& operator=(const KeepingWarnings&) = delete;
};

// A block's bytes, grown as a block needs and never zero-filled: a thread
// reuses its own from block to block.
class BlockBytes {
 public:
  unsigned char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  void resize(std::size_t n) {
    if (n > capacity_) {
      const std::size_t capacity = std::max(n, 2 * capacity_);
      std::unique_ptr<unsigned char[]> bigger(new unsigned char[capacity]);
      if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
      data_ = std::move(bigger);
      capacity_ = capacity;
    }
    size_ = n;
  }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

bool record_starts_unit(const unsigned char* record) {
  return wmx_starts_unit(static_cast<signed char>(record[wmx_record_header::type.offset]),
                         static_cast<signed char>(record[wmx_record_header::continue_flag.offset]));
}

// What a block was decoded into, and where it was cut.
struct Block {
  enum class State { free, decoding, decoded };
  State state = State::free;
  std::size_t index = 0;
  unsigned int first = 0, end = 0;
  bool whole = true;  // false: its bytes could not all be read (the file changed)
  std::vector<std::unique_ptr<wmxObject>> objects;
  std::vector<std::unique_ptr<wmxPositionedRecord>> positioned;
  std::vector<RecordWarning> warnings;
  std::exception_ptr error;  // what stopped its decoding (memory), after what it made
};

// The blocks, each decoded by whichever decoding thread claims it first: a
// thread that the system keeps waiting holds up one block, not every one
// after it.
// Block k goes in slot (k mod slots) and may be claimed once the block
// there before it is taken in. A slot's state and index change under the
// lock; its other fields are the decoding thread's while it decodes, and
// the calling thread's once it is decoded.
class Blocks {
 public:
  Blocks(std::size_t num_blocks, std::size_t num_slots) : num_blocks_(num_blocks), slots_(num_slots) {}

  // A decoding thread: claims the next block once its slot is free; false
  // when there are no more, or the read stopped.
  bool claim(std::size_t& index, Block*& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto claimable = [&] { return next_ < num_blocks_ && next_ < taken_ + slots_.size(); };
    claimable_.wait(lock, [&] { return stopped_ || next_ >= num_blocks_ || claimable(); });
    if (stopped_ || !claimable()) return false;
    index = next_++;
    slot = &slots_[index % slots_.size()];
    slot->state = Block::State::decoding;
    slot->index = index;
    return true;
  }
  void decoded(Block& slot) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.state = Block::State::decoded;
    }
    decoded_.notify_one();
  }
  // The calling thread: block `index` once it is decoded.
  Block& wait_decoded(std::size_t index) {
    Block& slot = slots_[index % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    decoded_.wait(lock, [&] { return slot.state == Block::State::decoded && slot.index == index; });
    return slot;
  }
  // The calling thread: block `index` is taken in; its slot may take another.
  void taken_in(std::size_t index) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[index % slots_.size()].state = Block::State::free;
      taken_ = index + 1;
    }
    claimable_.notify_one();
  }
  // No more blocks are taken in: the threads end after the block they decode.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    claimable_.notify_all();
  }

 private:
  const std::size_t num_blocks_;
  std::vector<Block> slots_;
  std::mutex mutex_;
  std::condition_variable claimable_;  // the decoding threads wait here
  std::condition_variable decoded_;    // the calling thread waits here
  std::size_t next_ = 0;               // the next block to claim
  std::size_t taken_ = 0;              // blocks taken in
  bool stopped_ = false;
};

// Decodes the claimed block, keeping what stopped it with it.
template <class Decode>
void decode_claimed(Blocks& blocks, Decode& decode, std::size_t index, Block& slot) {
  try {
    decode(index, slot);
  } catch (...) {
    slot.error = std::current_exception();
  }
  blocks.decoded(slot);
}

// The decoding threads, stopped and joined on every way out.
class DecodingThreads {
 public:
  explicit DecodingThreads(Blocks& blocks) : blocks_(blocks) {}
  ~DecodingThreads() { join(); }
  DecodingThreads(const DecodingThreads&) = delete;
  DecodingThreads& operator=(const DecodingThreads&) = delete;

  void add(std::thread thread) { threads_.push_back(std::move(thread)); }
  bool empty() const { return threads_.empty(); }
  void join() {
    blocks_.stop();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  Blocks& blocks_;
  std::vector<std::thread> threads_;
};

// As many as the processors this process may run on, at most the most; one
// in a limited address space (a thumbnailer's, a batch worker's with a
// memory limit), which a thread spends far beyond what it uses: its stack
// and the allocator's arena for it are reserved whole.
unsigned default_decoding_threads() {
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) return 1;
  return std::min(support::available_processors(), wmxFile::max_decoding_threads);
}

}  // namespace

void wmxFile::set_decoding(unsigned num_threads, unsigned records_per_block) {
  decoding_threads_ = num_threads;
  records_per_block_ = std::max(records_per_block, 1u);
}

void wmxFile::read_warning(const char* format, int record_num) const {
  if (warnings_of_block != nullptr)
    warnings_of_block->push_back({format, record_num});
  else if (output_channel_)
    output_channel_->message("DO_NOT_TRANSLATE", format, record_num);
}

wmxAttributescoPrf wmxFile::read_record_header(wmxInputBuffer& in, unsigned int index) {
  if (observer_ == nullptr) return wmxAttributescoPrf(new wmxAttributes(this, in));
  observer_->record(index, in.offset());
  wmxAttributescoPrf header(new wmxAttributes(this, in));
  observer_->record_header(header);
  return header;
}

template <class Objects>
void wmxFile::read_figure_records(wmxInputBuffer& in, unsigned int first, unsigned int end, Objects& objects,
                                  std::vector<std::unique_ptr<wmxPositionedRecord>>& positioned) {
  const wmxRecordMakers& makers = record_makers();
  for (unsigned int i = first; i < end; ++i) {
    wmxAttributescoPrf h = read_record_header(in, i);
    int row = wmx_record_kind_index(h->type());
    // A group hands back the first record it does not take, which may start
    // the next group.
    while (wmxRecordMakers::MakeGroup make_group = makers.group_of(row)) {
      objects.push_back(make_group(this, in, h, i, end));
      if (h->invalid()) return;  // the group used up the records
      row = wmx_record_kind_index(h->type());
    }
    if (wmxRecordMakers::MakePositioned make_positioned = makers.positioned_of(row))
      positioned.push_back(make_positioned(this, in, std::move(h)));
    else
      objects.push_back(makers.figure_of(row)(this, in, std::move(h)));
  }
}

void wmxFile::read_figures(wmxInputBuffer& in) {
  const unsigned int n = file_header_.num_figures();
  if (n == 0) return;
  // An object per record at most, but for the holes that come later.
  objects_.reserve(objects_.size() + in.room_for(n, record_bytes));
  unsigned int first = 0;
  if (observer_ == nullptr && !in.failed() && in.random_access()) first = read_figures_in_blocks(in, n);
  read_figure_records(in, first, n, objects_, positioned_);
}

unsigned int wmxFile::read_figures_in_blocks(wmxInputBuffer& in, unsigned int num_figures) {
  const std::uint64_t start = in.offset();
  auto offset_of = [start](unsigned int record) { return start + std::uint64_t{record} * record_bytes; };
  // The records the input holds whole; when it ends before them, the blocks
  // end at the last that starts something of its own (among the last few),
  // and the rest is read as the one-thread read reads it.
  const unsigned int num_whole =
      static_cast<unsigned int>(std::min<std::uint64_t>(num_figures, in.bytes_left() / record_bytes));
  unsigned int limit = num_whole;
  if (num_whole < num_figures) {
    // The record where the input ends may still have its header whole.
    const unsigned int from = num_whole - std::min(num_whole, records_per_block_);
    BlockBytes last;
    last.resize(std::size_t{num_whole - from + 1} * record_bytes);
    const std::size_t got = in.read_at(offset_of(from), last.data(), last.size());
    auto starts_unit = [&](unsigned int record) {
      const std::size_t at = std::size_t{record - from} * record_bytes;
      return at + record_header_bytes <= got && record_starts_unit(last.data() + at);
    };
    while (limit > from && !starts_unit(limit)) --limit;
    if (!starts_unit(limit)) limit = 0;
  }
  const std::size_t num_blocks = (limit + std::size_t{records_per_block_} - 1) / records_per_block_;
  const unsigned wanted = decoding_threads_ > 0 ? decoding_threads_ : default_decoding_threads();
  const unsigned num_threads = static_cast<unsigned>(std::min<std::size_t>(wanted, num_blocks));
  if (num_threads <= 1 || num_blocks < 2) return 0;

  // Block k: from the first record at or after k * records_per_block that
  // starts something of its own, to where block k + 1 starts (or `limit`).
  const unsigned int per_block = records_per_block_;
  auto decode = [this, &in, &offset_of, limit, per_block](BlockBytes& bytes, std::size_t index, Block& block) {
    block.whole = true;
    const std::uint64_t nominal = std::uint64_t{index} * per_block;
    const auto from = static_cast<unsigned int>(std::min<std::uint64_t>(nominal, limit));
    const auto to = static_cast<unsigned int>(std::min<std::uint64_t>(nominal + per_block, limit));
    // What is read in: records from `from` on, as far as the cut needs.
    unsigned int num_read = 0;
    auto read_up_to = [&](unsigned int record) {
      const std::size_t wanted_bytes = std::size_t{record - from} * record_bytes;
      if (record <= from + num_read) return true;
      const std::size_t had = std::size_t{num_read} * record_bytes;
      bytes.resize(wanted_bytes);
      const std::size_t got = in.read_at(offset_of(from + num_read), bytes.data() + had, wanted_bytes - had);
      if (got != wanted_bytes - had) return block.whole = false;
      num_read = record - from;
      return true;
    };
    auto starts_unit = [&](unsigned int record) {
      return record_starts_unit(bytes.data() + std::size_t{record - from} * record_bytes);
    };
    // The first record from `record` on that starts something of its own, or `limit`.
    auto next_unit_start = [&](unsigned int record, unsigned int& found) {
      for (constexpr unsigned int look = 64; record < limit; ++record) {
        if (!read_up_to(std::min(record + look, limit))) return false;
        if (starts_unit(record)) break;
      }
      found = record;
      return true;
    };
    unsigned int first = from, end = to;
    if (index > 0 && !next_unit_start(from, first)) return;
    if (!next_unit_start(std::max(to, first), end) || !read_up_to(end)) return;
    block.first = first;
    block.end = end;
    const KeepingWarnings keeping(block.warnings);
    wmxInputBuffer part(reinterpret_cast<const char*>(bytes.data()) + std::size_t{first - from} * record_bytes,
                        std::size_t{end - first} * record_bytes);
    read_figure_records(part, first, end, block.objects, block.positioned);
  };

  const std::size_t first_arena = arenas_.size();
  for (unsigned t = 0; t < num_threads; ++t) arenas_.push_back(std::make_unique<utPoolArena>());
  Blocks blocks(num_blocks, 2 * std::size_t{num_threads} + 2);
  DecodingThreads threads(blocks);
  try {
    for (std::size_t t = first_arena; t < arenas_.size(); ++t) {
      utPoolArena& arena = *arenas_[t];
      threads.add(support::start_thread([&blocks, &arena, &decode] {
        const utPoolArenaScope scope(arena);
        BlockBytes bytes;
        auto decode_here = [&](std::size_t index, Block& block) { decode(bytes, index, block); };
        std::size_t index;
        Block* slot;
        while (blocks.claim(index, slot)) decode_claimed(blocks, decode_here, index, *slot);
      }));
    }
  } catch (const std::system_error&) {
    if (threads.empty()) return 0;  // no thread to be had: this one reads them all
  }

  // Each block's warnings, objects and failure, in file order. A block cut
  // where the one before did not end, or one that could not read its bytes
  // (the file changed meanwhile), is read again from there on this thread.
  unsigned int next = 0;
  for (std::size_t index = 0; index < num_blocks; ++index) {
    Block& block = blocks.wait_decoded(index);
    if (!block.whole || (!block.error && block.first != next)) break;
    for (const RecordWarning& w : block.warnings) read_warning(w.format, w.record_num);
    for (auto& object : block.objects) objects_.push_back(std::move(object));
    for (auto& record : block.positioned) positioned_.push_back(std::move(record));
    block.warnings.clear();
    block.objects.clear();
    block.positioned.clear();
    if (block.error) std::rethrow_exception(std::exchange(block.error, nullptr));
    next = block.end;
    blocks.taken_in(index);
  }
  threads.join();
  in.seek(offset_of(next));
  return next;
}
