/*
 * Walks a list of translators with one cursor, which attributes, send_to and process_all share. A
 * cursor equal to the list's size marks the end, where nothing is read or sent. process_all starts
 * again from the first translator and leaves the list empty.
 */
#include "host/trnabs_lib.h"

#include "support/ut_huge_pages.h"

#include <sys/stat.h>

#include <algorithm>

trnabsLibBase::trnabsLibBase(const trnabsAppInfo* app_info)
    : app_info_(app_info), category_(std::make_shared<trnabsTranslatorCategory>(utString("UNKNOWN"))) {}

trnabsTranslatorCategorycoPrf trnabsLibBase::translator_category() const { return category_; }

int trnabsLibInputEx::operator++() {
  // The cursor stops at the size: with 3 translators, calls from 0 return 1, 1, 0, then 0 again.
  if (cursor_ < translators_.size()) ++cursor_;
  return cursor_ < translators_.size();
}

void trnabsLibInputEx::grow() {
  ut_reserve_on_huge_pages(translators_, std::max<std::size_t>(1024, 2 * translators_.capacity()));
}

int trnabsLibInputEx::num_objects() const { return static_cast<int>(translators_.size()); }

void trnabsLibInputEx::attributes(trnabsAttributeSet& set) const {
  if (cursor_ < translators_.size()) translators_[cursor_]->attributes(set);
}

trnabsTranslationStatus trnabsLibInputEx::send_to(const trnabsAttributeSet& set, trnabsInterface&,
                                                  trnabsLibSink& sink) const {
  if (cursor_ >= translators_.size()) return trnabsTranslationStatus(trnabsFAILURE);
  trnabsItem item;
  trnabsTranslationStatus status = translators_[cursor_]->process(set, item);
  // The item goes to the sink even when process fails; the returned status tells the caller.
  sink.add_item(std::move(item));
  return status;
}

int trnabsLibInputEx::process_all(trnabsInterface&, trnabsLibSink& sink) {
  trnabsItem item;
  int n = 0;
  for (cursor_ = 0; cursor_ < translators_.size(); ++cursor_, ++n) {
    item.clear();
    attributes(item.attributes);
    translators_[cursor_]->process(item.attributes, item);
    // Gives up the list's share before the sink gets the item; the null slot stays, so the loop's
    // bound holds.
    translators_[cursor_].reset();
    sink.add_item(std::move(item));
  }
  translators_.clear();
  translators_.shrink_to_fit();
  cursor_ = 0;
  return n;
}

int trnabsLibInputEx::check_file_size(trnabsIfStream& stream) {
  struct stat info {};
  return ::stat(stream.file_name().c_str(), &info) == 0 && info.st_size > 0;
}
