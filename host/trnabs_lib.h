// The library-input chain a plug-in derives from, and what the host hands it.
#pragma once

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "host/trnabs_attributes.h"
#include "host/trnabs_output.h"
#include "host/trnabs_translator.h"
#include "host/ut_string.h"

enum truFileType { truUNKNOWN = 0, truWINMAX = 7 };

struct trnabsAppInfo {
  utString application;
};

// The input the host asks a plug-in to read.
class trnabsIfStream {
 public:
  explicit trnabsIfStream(const utString& file_name) : file_name_(file_name) {}
  const utString& file_name() const { return file_name_; }

 private:
  utString file_name_;
};

class trnabsTranslatorCategory {
 public:
  explicit trnabsTranslatorCategory(const utString& name) : name_(name) {}
  const utString& name() const { return name_; }

 private:
  utString name_;
};
using trnabsTranslatorCategorycoPrf = std::shared_ptr<trnabsTranslatorCategory>;

// The host's session and the receiver of the items it makes.
class trnabsInterface {};
class trnabsLibSink {
 public:
  virtual void add_item(trnabsItem&& item) = 0;
  virtual ~trnabsLibSink() = default;
};

class trnabsLibBase {
 public:
  explicit trnabsLibBase(const trnabsAppInfo* app_info);
  virtual void set_output(trnabsOutput* channel) = 0;
  virtual void set_error(trnabsOutput* channel) = 0;
  virtual const char* library_name() const = 0;
  virtual const char* option() const = 0;
  virtual int database_number() const = 0;
  virtual void add_file_types(std::set<int>& file_types) const = 0;
  virtual void add_extensions(std::set<utString>& extensions) const = 0;
  virtual const char* file_filter() const = 0;
  virtual const char* format_name() const = 0;
  virtual trnabsTranslatorCategorycoPrf translator_category() const;
  virtual ~trnabsLibBase() = default;

 protected:
  trnabsTranslatorCategorycoPrf& category_handle() { return category_; }
  const trnabsAppInfo* app_info() const { return app_info_; }

 private:
  const trnabsAppInfo* app_info_;
  trnabsTranslatorCategorycoPrf category_;
};

class trnabsLibSource : public trnabsLibBase {
 public:
  explicit trnabsLibSource(const trnabsAppInfo* app_info) : trnabsLibBase(app_info) {}
};

class trnabsLibInput : public trnabsLibSource {
 public:
  explicit trnabsLibInput(const trnabsAppInfo* app_info) : trnabsLibSource(app_info) {}
  void set_output(trnabsOutput* channel) override { output_ = channel; }
  void set_error(trnabsOutput* channel) override { error_ = channel; }

 protected:
  trnabsOutput* output() const { return output_; }
  trnabsOutput* error() const { return error_; }

 private:
  trnabsOutput* output_ = nullptr;
  trnabsOutput* error_ = nullptr;
};

// Holds the translators a read gives and lets the host walk them: a cursor
// that operator++ moves, attributes and send_to for the translator under it.
class trnabsLibInputEx : public trnabsLibInput {
 public:
  explicit trnabsLibInputEx(const trnabsAppInfo* app_info) : trnabsLibInput(app_info) {}
  virtual int operator++();  // 1 while the cursor stands on a translator
  virtual int num_objects() const;
  virtual void attributes(trnabsAttributeSet& set) const;
  // Processes the translator under the cursor into `sink`, with the
  // attributes the host collected.
  virtual trnabsTranslationStatus send_to(const trnabsAttributeSet& set, trnabsInterface& host,
                                          trnabsLibSink& sink) const;
  // Processes every translator once, in order, into `sink`, each with the
  // attributes it writes into a fresh set (as attributes() and send_to() do),
  // and lets each go as soon as it is processed: a host that drives a read
  // once needs them no more, and a large drawing is never held twice.
  // Returns how many it processed; none are left.
  int process_all(trnabsInterface& host, trnabsLibSink& sink);
  virtual int read_input(const trnabsContext& context, trnabsIfStream& stream) = 0;
  virtual int check_file_size(trnabsIfStream& stream);
  ~trnabsLibInputEx() override = default;

  void rewind() { cursor_ = 0; }

 protected:
  void add_translator(const trnabsTranslatorcoPrf& translator) { add_translator(trnabsTranslatorcoPrf(translator)); }
  // The same, taking over the caller's share: no count goes up and down.
  void add_translator(trnabsTranslatorcoPrf&& translator) {
    if (translators_.size() == translators_.capacity()) grow();
    translators_.push_back(std::move(translator));
  }

 private:
  // The list grows as a vector does, on huge pages once it is large.
  void grow();

  std::vector<trnabsTranslatorcoPrf> translators_;
  std::size_t cursor_ = 0;
};
