/*
 * Gathers what is said about one input and prints it on standard error, at once or grouped.
 * Messages, say() and the lines cut from the warnings stream all reach take(), which puts the
 * prefix on and either writes the line or hands it to the held InputLines. There add() groups
 * lines by their text or by a reason, and render() lays the groups out for both text() and
 * write_now(). While lines are held, held_for_crash points at them for the signal handler, so it
 * has to be cleared before they are replaced or freed.
 */
#include "input_lines.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "convert/drawing/drawing.h"
#include "convert/text/terminal_text.h"

namespace mxd {
namespace {

// The items a grouped warning names before "and N more".
constexpr std::size_t items_named = 3;

// A count as text, without allocating.
struct Digits {
  // The largest 64-bit number has 20 digits, so 24 places are enough.
  char text[24];
  std::size_t size = 0;
  explicit Digits(std::size_t n) {
    char reversed[sizeof text];
    // The digits come out last first: 305 gives 5, 0, 3 and is turned round below. The body runs
    // once even for 0, which gives "0".
    do {
      reversed[size++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    for (std::size_t i = 0; i < size; ++i) text[i] = reversed[size - 1 - i];
  }
  std::string_view view() const { return {text, size}; }
};

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// What a crash prints before the process dies: the lines that a grouped
// printer holds, and what was there for each signal before.
std::atomic<const InputLines*> held_for_crash{nullptr};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction before_crash[NSIG];

void print_held_and_crash(int signal_number, siginfo_t* info, void*) {
  // The exchange lets one caller take the pointer, so a second crash, in another thread or within
  // write_now(), does not print the lines again.
  if (const InputLines* held = held_for_crash.exchange(nullptr)) held->write_now(STDERR_FILENO);
  sigaction(signal_number, &before_crash[signal_number], nullptr);
  // A fault happens again when the handler returns, now to what was there
  // before (a sanitizer's report, or the default action); a signal that was
  // sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void print_held_on_crash() {
  // The static runs this once. A second installation would save our own handler in before_crash,
  // and a crash would then be handed back to it instead of ending the process.
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = print_held_and_crash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int n : crash_signals) sigaction(n, &action, &before_crash[n]);
    return true;
  }();
  (void)installed;
}

}  // namespace

std::string line_prefix(std::string_view input) {
  return escaped_for_terminal("mxdimport: " + std::string(input) + ": ");
}

InputLines::InputLines(std::string_view input, Mode mode) : prefix_(line_prefix(input)), mode_(mode) {}

void InputLines::add(std::string_view given) {
  std::string line = escaped_for_terminal(given);  // as it was, for a line of ours
  if (!starts_with(line, prefix_)) line.insert(0, prefix_);
  if (mode_ == Mode::kEach) {
    groups_.push_back({std::move(line), 1, {}, {}});
    return;
  }
  const std::optional<LeftOutWarning> left_out = left_out_warning(std::string_view(line).substr(prefix_.size()));
  // A reason cannot be a line: a line begins with the prefix.
  std::string key = left_out ? std::string(left_out->reason) : line;
  // A known key keeps its index; a new one gets the index of the group pushed just below.
  const auto [at, added] = group_of_.try_emplace(std::move(key), groups_.size());
  if (added) {
    Group group;
    group.reason = left_out ? std::string(left_out->reason) : std::string();
    group.line = std::move(line);
    groups_.push_back(std::move(group));
  }
  Group& group = groups_[at->second];
  ++group.count;
  if (left_out && group.items.size() < items_named) group.items.emplace_back(left_out->item);
}

void InputLines::add_text(std::string_view bytes) {
  partial_.append(bytes);
  std::size_t from = 0;
  // With "ab", a line end and "cd" waiting, "ab" is added and "cd" stays. The erase waits until
  // after the loop, so that the positions found here hold.
  for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1)
    add(std::string_view(partial_).substr(from, end - from));
  partial_.erase(0, from);
}

void InputLines::finish() {
  if (!partial_.empty()) add(partial_);
  partial_.clear();
}

template <class Put>
void InputLines::render(Put put) const {
  for (const Group& g : groups_) {
    if (g.count == 1) {
      put(g.line);
    } else if (!g.reason.empty()) {
      // mxdimport: a.mxd: warning: 12 items left out: radius not positive (circle wx1, ... and 9 more)
      put(prefix_);
      put("warning: ");
      put(Digits(g.count).view());
      put(" items left out: ");
      put(g.reason);
      for (std::size_t i = 0; i < g.items.size(); ++i) {
        put(i == 0 ? " (" : ", ");
        put(g.items[i]);
      }
      // At most items_named items are kept, so 5 left out give "and 2 more", while 2 or 3 are all
      // named and this part is dropped.
      if (g.count > g.items.size()) {
        put(" and ");
        put(Digits(g.count - g.items.size()).view());
        put(" more");
      }
      put(")");
    } else {
      put(g.line);
      put(" (");
      put(Digits(g.count).view());
      put(" times)");
    }
    put("\n");
  }
}

std::string InputLines::text() const {
  std::string out;
  render([&out](std::string_view piece) { out += piece; });
  return out;
}

void InputLines::write_now(int fd) const noexcept {
  render([fd](std::string_view piece) {
    while (!piece.empty()) {
      // A write may take only part of the piece, and the rest is offered again. An interrupted one
      // is repeated; any other failure gives up this piece.
      const ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  });
}

InputPrinter::InputPrinter(std::string_view input, InputLines::Mode mode)
    : input_(input), mode_(mode), buffer_(*this), warnings_(&buffer_) {
  if (mode_ == InputLines::Mode::kGrouped) {
    held_ = std::make_unique<InputLines>(input_, mode_);
    print_held_on_crash();
    held_for_crash = held_.get();
  }
}

InputPrinter::~InputPrinter() {
  try {
    buffer_.finish_line();
    print_held();
  } catch (...) {
    // Out of memory while it leaves: what was held is lost, not the run.
  }
  // held_ is freed after this body, so the handler must lose its pointer here, also when
  // print_held() threw.
  held_for_crash = nullptr;
}

void InputPrinter::heard(const Message& message) { take(message.text); }

void InputPrinter::say(std::string_view what) { take(what); }

void InputPrinter::take(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  const std::string line = "mxdimport: " + input_ + ": " + std::string(text);
  if (mode_ == InputLines::Mode::kGrouped) {
    held_->add(line);
    return;
  }
  const std::string shown = escaped_for_terminal(line) + '\n';
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

void InputPrinter::print_held() {
  if (!held_ || held_->empty()) return;
  // finish() changes the groups and the object is replaced below; the handler must not read it
  // meanwhile.
  held_for_crash = nullptr;
  held_->finish();
  std::cout.flush();
  const std::string shown = held_->text();
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  held_ = std::make_unique<InputLines>(input_, mode_);
  held_for_crash = held_.get();
}

std::streamsize InputPrinter::LineBuffer::xsputn(const char* bytes, std::streamsize n) {
  std::string_view piece(bytes, static_cast<std::size_t>(n));
  // With "x" waiting in line_, the bytes "a", line end, "b" give the line "xa" and leave "b"
  // waiting.
  for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
    line_.append(piece.substr(0, end));
    printer_.take(line_);
    line_.clear();
    piece.remove_prefix(end + 1);
  }
  line_.append(piece);
  return n;
}

void InputPrinter::LineBuffer::finish_line() {
  if (line_.empty()) return;
  printer_.take(line_);
  line_.clear();
}

std::streambuf::int_type InputPrinter::LineBuffer::overflow(int_type c) {
  // Asked to put nothing, it answers with a value other than eof, since eof would mean failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

}  // namespace mxd
