// What is wrong with a file that does not read, in words its user can act
// on: from the host's own look at its size and first bytes, and from where
// the inspection's read of it failed. The reader's own message goes with it,
// exactly, for those who want it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/model/opened_input.h"
#include "inspection.h"

namespace mxdinfo {

enum class BrokenKind { kEmpty, kNotADrawing, kCutShort, kDamaged };

// The class as reports name it: "empty file", "not a WinMAX drawing",
// "cut short", "damaged".
const char* broken_kind_name(BrokenKind kind);
// The class of that name; none for any other text.
std::optional<BrokenKind> broken_kind_named(std::string_view name);

struct Diagnosis {
  BrokenKind kind = BrokenKind::kDamaged;
  // The class in words, with what was found: "empty file", "not a WinMAX
  // drawing (it looks like a PDF document)", "cut short: 12,288 of at least
  // 24,576 bytes", "damaged at byte 610 (0x262): header, header text: a
  // text without its end".
  std::string what;
  std::string reader_message;  // exactly as the reader raised it; empty when it raised none

  // `what`, then the reader's message and what the plug-in said, when it
  // said something: "... (reader: read_string expecting null terminator;
  // the plug-in: ...)".
  std::string line(const std::string& plugin_said = {}) const;
};

// Why the read that `in` made failed; none when it read, or when what
// stopped it says nothing of the file (it could not be opened, the memory
// limit ended it).
std::optional<Diagnosis> diagnose(const Inspection& in);

// After the plug-in failed to read `input`: the inspector reads the file
// again and says why, within the same memory limit. None for an input that
// cannot be read again (a pipe, a FIFO, a device), that did not open or that
// ran out of memory, and when the inspector cannot tell (the plug-in failed
// where its own reader does not, or the inspection itself failed). Standard
// input, read once, is told from what the host saw of its start alone.
std::optional<Diagnosis> diagnose_failed_read(mxd::OpenedInput& input, std::optional<unsigned long long> max_memory_mb);

// What a file that is not a drawing looks like from its first bytes: "a PDF
// document", "plain text", ...; empty when nothing is known of them.
std::string looks_like(std::string_view first_bytes);

}  // namespace mxdinfo
