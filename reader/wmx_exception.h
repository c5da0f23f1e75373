// The reader's exceptions: raised where a fault is found, caught by the
// reader driver alone.
#pragma once

#include "host/ut_string.h"

class wmxException {
 public:
  virtual ~wmxException() = default;
  virtual const utTypeID& ut_dynamic_type() const;
  virtual int ut_is_kind_of(const utTypeID& id) const;

  static const utTypeID& ut_static_type();
  static wmxException* ut_dynamic_cast(const wmxException* e);

 private:
  static const utTypeID s_ut_type_id;
};

class wmxReadError : public wmxException {
 public:
  // `message` is a literal: the error points at it and does not own it.
  explicit wmxReadError(const char* message) : message_(message) {}
  ~wmxReadError() override = default;
  const utTypeID& ut_dynamic_type() const override;
  int ut_is_kind_of(const utTypeID& id) const override;

  static const utTypeID& ut_static_type();
  static wmxReadError* ut_dynamic_cast(const wmxException* e);

  const char* message() const { return message_; }

 private:
  static const utTypeID s_ut_type_id;
  const char* message_;
};
