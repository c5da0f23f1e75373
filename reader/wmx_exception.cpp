/*
 * Lets the reader's exceptions be told apart at run time by type id. Each class compares its own
 * id, and the derived one passes any other id to its base, so a wmxReadError also counts as a
 * wmxException.
 */
#include "reader/wmx_exception.h"

const utTypeID wmxException::s_ut_type_id(utTypeMakerClass, "wmxException");
const utTypeID wmxReadError::s_ut_type_id(utTypeMakerClass, "wmxReadError");

const utTypeID& wmxException::ut_dynamic_type() const { return s_ut_type_id; }
int wmxException::ut_is_kind_of(const utTypeID& id) const { return id == s_ut_type_id; }
const utTypeID& wmxException::ut_static_type() { return s_ut_type_id; }
wmxException* wmxException::ut_dynamic_cast(const wmxException* e) {
  return e != nullptr && e->ut_is_kind_of(ut_static_type()) ? const_cast<wmxException*>(e) : nullptr;
}

const utTypeID& wmxReadError::ut_dynamic_type() const { return s_ut_type_id; }
int wmxReadError::ut_is_kind_of(const utTypeID& id) const {
  return id == s_ut_type_id ? 1 : wmxException::ut_is_kind_of(id);
}
const utTypeID& wmxReadError::ut_static_type() { return s_ut_type_id; }
wmxReadError* wmxReadError::ut_dynamic_cast(const wmxException* e) {
  // The static_cast checks nothing itself, so the kind test must come first; a plain wmxException
  // gives null.
  return e != nullptr && e->ut_is_kind_of(ut_static_type())
             ? static_cast<wmxReadError*>(const_cast<wmxException*>(e))
             : nullptr;
}
