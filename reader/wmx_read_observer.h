// What a read can tell someone who inspects a file: where each section and
// record starts, the first field read that came up short, and where a read
// error was raised. The reader calls it only at those places (never for a
// plain field read), and only when one is set.
#pragma once

#include <cstdint>

#include "reader/wmx_attributes.h"
#include "reader/wmx_format.h"

class wmxReadObserver {
 public:
  virtual ~wmxReadObserver() = default;
  virtual void section(wmxSection section, std::uint64_t offset) = 0;
  // An entry of a text-string, font or group table starts.
  virtual void table_entry(wmxSection section, int index, std::uint64_t offset) = 0;
  // A figure record starts; its header is not read yet.
  virtual void record(unsigned int index, std::uint64_t offset) = 0;
  virtual void record_header(const wmxAttributescoPrf& header) = 0;
  // A field read that started at `offset` found fewer bytes than it takes;
  // the read error comes only with the read after it.
  virtual void short_read(std::uint64_t offset) = 0;
  // A read error is about to be raised for the field that starts at `offset`
  // (a read after a short one raises too; its place is the short read's).
  virtual void raised(std::uint64_t offset, const char* message) = 0;
  // A read error is raised for a record's field after the record itself was
  // read (a hole outside the position table).
  virtual void raised_in_record(const wmxAttributes& header, int field_offset, const char* message) = 0;
  // The read ended: the whole file was read up to `offset`, or it failed
  // with the message of the error that stopped it.
  virtual void finished(std::uint64_t offset) = 0;
  virtual void failed(const char* message) = 0;
};
