// mxdinfo's two ways of telling what it found: text for a person, JSON for a program.
#pragma once

#include <iosfwd>

#include "inspection.h"

namespace mxdinfo {

struct ReportOptions {
  bool records = false;  // one line (or object) per figure record
};

void write_text(const Inspection& in, const ReportOptions& options, std::ostream& out);
void write_json(const Inspection& in, const ReportOptions& options, std::ostream& out);

// "read fails at byte 1234 (0x4d2): figure record 17 (wx23, LINE), end point: <the reader's message>"
std::string failure_line(const Failure& failure);

}  // namespace mxdinfo
