// What mxdimport prints on standard error about one input. Every line
// begins with the program and the input ("mxdimport: a.mxd: "), with the
// control characters inside it shown escaped. Printed grouped, identical
// lines come once with their count ("... (12 times)") and the writers'
// warnings about items left out once per reason, each group where its
// first line came; printed each, every line comes as it is said.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/model/import.h"

namespace mxd {

// "mxdimport: a.mxd: " as it is printed.
std::string line_prefix(std::string_view input);

// The lines of one input, as they will be printed.
class InputLines {
 public:
  enum class Mode { kGrouped, kEach };
  InputLines(std::string_view input, Mode mode);

  // One line as printed (its controls shown), without its line end; a line
  // that does not begin with the prefix (another program's, on a worker's
  // standard error) is given it.
  void add(std::string_view line);
  // Bytes as they come through a pipe: each whole line is added, the last
  // one without its end waits for the rest or for finish().
  void add_text(std::string_view bytes);
  void finish();

  bool empty() const { return groups_.empty() && partial_.empty(); }
  // Every group, a line each.
  std::string text() const;
  // The same, written to `fd` by write(2) alone and allocating nothing: a
  // handler of a crash may call it.
  void write_now(int fd) const noexcept;

 private:
  struct Group {
    std::string line;        // the first as printed
    std::size_t count = 0;
    std::string reason;      // a warning about items left out: why
    std::vector<std::string> items;  // the first few of them
  };
  template <class Put>
  void render(Put put) const;

  const std::string prefix_;
  const Mode mode_;
  std::vector<Group> groups_;
  std::unordered_map<std::string, std::size_t> group_of_;  // by the line, or the reason of the items left out
  std::string partial_;
};

// Tells what one input gives, the channel messages and the writers'
// warnings, each line with the input first: at once, or held and printed
// grouped by print_held(); a crash while they are held prints them first.
class InputPrinter : public MessageListener {
 public:
  InputPrinter(std::string_view input, InputLines::Mode mode);
  ~InputPrinter() override;
  InputPrinter(const InputPrinter&) = delete;
  InputPrinter& operator=(const InputPrinter&) = delete;

  void heard(const Message& message) override;
  // The writers' warnings go here, a line each.
  std::ostream& warnings() { return warnings_; }
  // Any other line about the input, after the prefix: "not written: ...".
  void say(std::string_view what);
  // Prints what is held; later lines are held anew.
  void print_held();

 private:
  void take(std::string_view text);
  class LineBuffer : public std::streambuf {
   public:
    explicit LineBuffer(InputPrinter& printer) : printer_(printer) {}
    void finish_line();  // a last line without its end

   protected:
    std::streamsize xsputn(const char* bytes, std::streamsize n) override;
    int_type overflow(int_type c) override;

   private:
    InputPrinter& printer_;
    std::string line_;
  };

  const std::string input_;
  const InputLines::Mode mode_;
  std::unique_ptr<InputLines> held_;
  LineBuffer buffer_;
  std::ostream warnings_;
};

}  // namespace mxd
