// The reader's exceptions: their type identities, kind tests and checked casts.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/wmx_exception.h"

namespace {

// Names are compared as C strings because the two pointers need not be equal.
TEST(ReadErrorTypes, EachClassHasItsOwnNamedIdentity) {
  EXPECT_STREQ(wmxException::ut_static_type().name(), "wmxException");
  EXPECT_STREQ(wmxReadError::ut_static_type().name(), "wmxReadError");
  EXPECT_NE(wmxException::ut_static_type(), wmxReadError::ut_static_type());
  // A type ID built afresh from the kind and the name must equal the class's own, so comparison
  // cannot rest on sharing one object.
  EXPECT_EQ(wmxReadError::ut_static_type(), utTypeID(utTypeMakerClass, "wmxReadError"));

  const wmxReadError error("m");
  const wmxException plain;
  // The static type is now the base, so the right answer below needs a virtual call.
  const wmxException& as_base = error;
  EXPECT_EQ(as_base.ut_dynamic_type(), wmxReadError::ut_static_type());
  EXPECT_EQ(plain.ut_dynamic_type(), wmxException::ut_static_type());
}

TEST(ReadErrorTypes, AReadErrorIsOfBothKindsAPlainExceptionOfOne) {
  const wmxReadError error("m");
  const wmxException plain;
  const wmxException& as_base = error;
  EXPECT_EQ(as_base.ut_is_kind_of(wmxReadError::ut_static_type()), 1);
  EXPECT_EQ(as_base.ut_is_kind_of(wmxException::ut_static_type()), 1);
  EXPECT_EQ(plain.ut_is_kind_of(wmxException::ut_static_type()), 1);
  EXPECT_EQ(plain.ut_is_kind_of(wmxReadError::ut_static_type()), 0);
  EXPECT_EQ(as_base.ut_is_kind_of(utTypeID(utTypeMakerClass, "wmxOtherError")), 0);
}

TEST(ReadErrorTypes, CheckedCastsGiveTheObjectOrNull) {
  const wmxReadError error("m");
  const wmxException plain;
  EXPECT_EQ(wmxReadError::ut_dynamic_cast(&error), &error);
  // A downcast is checked against the object itself: a plain exception gives null, while the
  // upcast of a read error further down succeeds.
  EXPECT_EQ(wmxReadError::ut_dynamic_cast(&plain), nullptr);
  EXPECT_EQ(wmxReadError::ut_dynamic_cast(nullptr), nullptr);
  EXPECT_EQ(wmxException::ut_dynamic_cast(&error), &error);
  EXPECT_EQ(wmxException::ut_dynamic_cast(&plain), &plain);
  EXPECT_EQ(wmxException::ut_dynamic_cast(nullptr), nullptr);
}

TEST(ReadErrorTypes, CopiesPointAtTheSameMessage) {
  static const char kText[] = "stream found dead while reading char";
  try {
    throw wmxReadError(kText);
  } catch (wmxException& caught) {  // the driver's view: any reader exception
    // Catching by reference keeps the thrown object whole; a catch by value would slice it to the
    // base and this cast would give null.
    wmxReadError* error = wmxReadError::ut_dynamic_cast(&caught);
    ASSERT_NE(error, nullptr);
    wmxReadError copy = *error;
    // Comparing two char pointers compares addresses, so the copy must hold the pointer it was
    // given and not a duplicate of the text. Whoever raises the error must therefore use text that
    // outlives it, as the static array does here.
    EXPECT_EQ(copy.message(), kText);
  }
}

}  // namespace
