/*
 * Adapts one wmxFile to the host's library-input interface. The reader gets the same output and
 * error channels as the base class. A read parses the whole file first and only then turns its
 * figure objects into translators.
 */
#include "plugin/wmx_velder.h"

#include <memory>
#include <utility>

#include "plugin/wmx_record_makers.h"

wmxVelder::wmxVelder(const trnabsAppInfo* app_info)
    : trnabsLibInputEx(app_info), file_(wmx_velder_record_makers()) {
  category_handle() = std::make_shared<trnabsTranslatorCategory>(utString("APPLICATION"));
}

void wmxVelder::set_output(trnabsOutput* channel) {
  file_.set_output(channel);
  trnabsLibInput::set_output(channel);
}

void wmxVelder::set_error(trnabsOutput* channel) {
  file_.set_error(channel);
  trnabsLibInput::set_error(channel);
}

const char* wmxVelder::library_name() const { return "velder"; }
const char* wmxVelder::option() const { return "WINMAX"; }
int wmxVelder::database_number() const { return 141; }
void wmxVelder::add_file_types(std::set<int>& file_types) const { file_types.insert(static_cast<int>(truWINMAX)); }
void wmxVelder::add_extensions(std::set<utString>&) const {}
const char* wmxVelder::file_filter() const { return "WinMAX Files (*.mxd)|*.mxd"; }
const char* wmxVelder::format_name() const { return "WinMAX"; }

int wmxVelder::read_input(const trnabsContext& context, trnabsIfStream& stream) {
  utString name = stream.file_name();
  int ok = 0;
  // The reader opens the file again by name, so `stream` supplies only that name and its position
  // does not matter.
  file_.read(name.c_str(), ok);
  if (!ok) return 0;
  for (int i = 0; i < file_.num_objects(); ++i) {
    // An object may yield a null translator; it is skipped and the result is still 1.
    trnabsTranslatorcoPrf translator = file_.make_translator(context, i);
    if (translator) add_translator(std::move(translator));
  }
  return 1;
}
