// mxdinfo's two ways of telling what it found: text for a person, JSON for a program.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "convert/text/json_emitter.h"
#include "inspection.h"

namespace mxdinfo {

struct ReportOptions {
  bool records = false;  // one line (or object) per figure record
};

void write_text(const Inspection& in, const ReportOptions& options, std::ostream& out);
void write_json(const Inspection& in, const ReportOptions& options, std::ostream& out);
// The same object as a value of a document that `json` is writing (one of
// an array); a file that could not be opened or read within the memory
// limit gets its name, "read": false and the error.
void write_json_value(const Inspection& in, const ReportOptions& options, mxd::JsonEmitter& json);

// The object of a file that was not read for a reason that is not in it:
// its name, "read": false and the error's class ("cannot open", "out of
// memory", "loop") and message.
void write_json_not_read(const std::string& path, std::string_view error_class, const std::string& message,
                         mxd::JsonEmitter& json);

// One line for one file of many: "a.mxd: ok (63 figure records, ...)", or
// what is wrong with it as diagnosis.h says it.
std::string verdict_line(const Inspection& in);

// "read fails at byte 1234 (0x4d2): figure record 17 (wx23, LINE), end point: <the reader's message>"
std::string failure_line(const Failure& failure);

}  // namespace mxdinfo
