// What every reader test asks of a read: the outcome and the one message.
#pragma once

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mxdbuild/mxd_bytes.h"
#include "wmx_test_support.h"

namespace wmxtest {

inline const char* const unsupported_data = "This file contains unsupported data and could not be read\n";

inline std::unique_ptr<ReadResult> read_file(const MxdBytes& bytes) { return read_bytes(bytes.bytes()); }

// ok 0 and exactly one message, the driver's, on the error channel.
inline void expect_read_error(const ReadResult& result) {
  EXPECT_EQ(result.ok, 0);
  EXPECT_THAT(result.error.messages(), ::testing::ElementsAre(unsupported_data));
  EXPECT_THAT(result.error.categories(), ::testing::ElementsAre("DO_NOT_TRANSLATE"));
}

// ok 1 and nothing from the driver.
inline void expect_read(const ReadResult& result) {
  EXPECT_EQ(result.ok, 1);
  EXPECT_THAT(result.error.messages(), ::testing::IsEmpty());
}

}  // namespace wmxtest
