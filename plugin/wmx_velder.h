// The plug-in's library input: registers for WinMAX files and reads one.
#pragma once

#include <set>

#include "host/trnabs_lib.h"
#include "reader/wmx_file.h"

class wmxVelder : public trnabsLibInputEx {
 public:
  explicit wmxVelder(const trnabsAppInfo* app_info);
  void set_output(trnabsOutput* channel) override;
  void set_error(trnabsOutput* channel) override;
  ~wmxVelder() override = default;
  // 1 when the file was read and one translator per figure object added.
  int read_input(const trnabsContext& context, trnabsIfStream& stream) override;

 protected:
  const char* library_name() const override;
  const char* option() const override;
  int database_number() const override;
  void add_file_types(std::set<int>& file_types) const override;
  void add_extensions(std::set<utString>& extensions) const override;
  const char* file_filter() const override;
  const char* format_name() const override;

 private:
  wmxFile file_;
};
