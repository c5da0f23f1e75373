/*
 * Serves istream reads byte by byte from the cursor, which underflow only peeks at and uflow
 * advances.
 */
#include "reader/wmx_field_stream.h"

wmxFieldStream::Bytes::int_type wmxFieldStream::Bytes::underflow() {
  const unsigned char* p = in.peek(1);
  if (p == nullptr && in.refill(1)) p = in.peek(1);
  // to_int_type keeps a 0xFF byte as 255, distinct from eof.
  return p != nullptr ? traits_type::to_int_type(static_cast<char>(*p)) : traits_type::eof();
}

wmxFieldStream::Bytes::int_type wmxFieldStream::Bytes::uflow() {
  const int_type next = underflow();
  if (!traits_type::eq_int_type(next, traits_type::eof())) in.take(1);
  return next;
}
