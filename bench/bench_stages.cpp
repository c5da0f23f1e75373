/*
 * Builds the list of benchmark stages, each a name and a closure that does its work only when run.
 * A closure holds its own copy of the path and makes new objects on every run, so repetitions
 * share no model or plug-in. It starts the clock after its set-up and reads it before its locals
 * are destroyed. Streamed stages time the import and the writer together and name the import to
 * subtract; the other writer stages import first, off the clock, and time the writing alone.
 */
#include "bench_stages.h"

#include <fcntl.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <streambuf>

#include "baseline_decode.h"
#include "host/trnabs_output.h"
#include "convert/model/import.h"
#include "convert/model/model.h"
#include "plugin/wmx_record_makers.h"
#include "plugin/wmx_velder.h"
#include "reader/wmx_exception.h"
#include "reader/wmx_file.h"
#include "reader/wmx_input_buffer.h"
#include "convert/convert.h"
#include "convert/formats/json/json_writer.h"
#include "convert/formats/summary/summary_writer.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Drops every message, so that a timed read does not include printing.
class NullOutput : public trnabsOutput {
 public:
  NullOutput() : trnabsOutput("null") {}

 protected:
  void put(const char*, std::string_view) override {}
};

// Counts what a writer streams; writing it to a file would measure the disk.
class CountingBuffer : public std::streambuf {
 public:
  // Full buffers already counted plus what waits in the current one: after 65546 bytes, 65536 and
  // 10.
  long long bytes() const { return bytes_ + (pptr() - pbase()); }

 protected:
  // Counts the filled buffer and starts it again from the front, discarding its content. On the
  // first call there is no buffer yet, so it adds 0 and only installs one.
  int_type overflow(int_type c) override {
    bytes_ += pptr() - pbase();
    setp(buffer_, buffer_ + sizeof buffer_);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // Copies in pieces no larger than the room left, which also keeps each step within pbump's int.
  // 70000 bytes into a new buffer go as 65536, then 4464 after an overflow.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n;) {
      if (pptr() == epptr()) overflow(traits_type::eof());
      std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), n - i);
      std::copy(s + i, s + i + room, pptr());
      pbump(static_cast<int>(room));
      i += room;
    }
    return n;
  }

 private:
  char buffer_[1 << 16];
  long long bytes_ = 0;
};

// The whole import, kept alive for the writers.
struct Imported {
  // Declared before the plug-in, which is built with its address, and so destroyed after it.
  trnabsAppInfo app_info;
  std::unique_ptr<wmxVelder> plugin = std::make_unique<wmxVelder>(&app_info);
  mxd::Model model;
};

// Sets seconds to the time of import_file alone; making the objects is left out, and the caller
// destroys them later.
std::unique_ptr<Imported> import(const std::string& path, double& seconds) {
  auto imported = std::make_unique<Imported>();
  auto t0 = Clock::now();
  mxd::import_file(*imported->plugin, path, imported->model, nullptr);
  seconds = since(t0);
  return imported;
}

// The import's own time is discarded and `after` stays empty, because the clock starts only once
// the model is complete. Warnings go to the same counter, so they are part of the bytes reported.
template <class Write>
Stage writer_stage(const char* name, const std::string& path, Write write) {
  return {name, [path, write] {
            double import_seconds = 0.0;
            auto imported = import(path, import_seconds);
            CountingBuffer counter;
            std::ostream out(&counter), warnings(&counter);
            auto t0 = Clock::now();
            write(imported->model, out, warnings);
            out.flush();
            return Timing{since(t0), counter.bytes(), imported->model.read};
          }};
}

// A streamed import whose items go nowhere: what the import itself costs
// when no model is kept.
class Discard : public mxd::ItemVisitor {
 public:
  void begin(const mxd::Model&) override {}
  void item(const mxd::Item&) override {}
  void end(const mxd::Model&) override {}
};

// The writer takes items while the import runs, so the two cannot be timed apart. The last field
// names the stage to subtract: 0.50 s here and 0.30 s for the import leave 0.20 s for the writer.
template <class Writer>
Stage streamed_stage(const char* name, const std::string& path) {
  return {name,
          [path] {
            trnabsAppInfo app_info;
            wmxVelder plugin(&app_info);
            mxd::Model model;
            CountingBuffer counter;
            std::ostream out(&counter);
            auto t0 = Clock::now();
            {
              // The inner block destroys the writer before the flush and the final clock reading,
              // so its destructor is timed and its output counted.
              Writer writer(out);
              mxd::import_file(plugin, path, model, writer, nullptr);
            }
            out.flush();
            return Timing{since(t0), counter.bytes(), model.read};
          },
          "import, streamed"};
}

}  // namespace

// Returns 0 when the file cannot be opened or its header cannot be read; the benchmark then prints
// 0 for bytes per figure.
unsigned int num_figures(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  wmxInputBuffer in(fd);
  wmxFileHeader header;
  try {
    header.read(in);
  } catch (const wmxReadError&) {
    return 0;
  }
  return header.num_figures();
}

// The order matters: mxd_bench takes the first entry as the base, passes a stage to its child
// process by index, and can subtract only a stage that has already run.
std::vector<Stage> stages(const std::string& path) {
  std::vector<Stage> result;
  result.push_back({"baseline decode", [path] {
                      auto t0 = Clock::now();
                      DecodedFile decoded;
                      bool ok = baseline_decode(path, decoded);
                      return Timing{since(t0), 0, ok};
                    }});
  result.push_back({"plug-in read", [path] {
                      NullOutput output, error;
                      // Made before the clock starts, and after the outputs it is given, so it is
                      // destroyed before them.
                      auto file = std::make_unique<wmxFile>(wmx_velder_record_makers());
                      file->set_output(&output);
                      file->set_error(&error);
                      int ok = 0;
                      auto t0 = Clock::now();
                      file->read(path.c_str(), ok);
                      return Timing{since(t0), 0, ok == 1};
                    }});
  // This name must stay equal to the one in streamed_stage; without a match the benchmark shows
  // the whole time as the writer's own.
  result.push_back({"import, streamed", [path] {
                      trnabsAppInfo app_info;
                      wmxVelder plugin(&app_info);
                      mxd::Model model;
                      Discard discard;
                      auto t0 = Clock::now();
                      mxd::import_file(plugin, path, model, discard, nullptr);
                      return Timing{since(t0), 0, model.read};
                    }});
  result.push_back({"import, model kept", [path] {
                      double seconds = 0.0;
                      auto imported = import(path, seconds);
                      return Timing{seconds, 0, imported->model.read};
                    }});
  result.push_back(streamed_stage<mxd::SummaryWriter>("summary, streamed", path));
  result.push_back(streamed_stage<mxd::JsonWriter>("JSON, streamed", path));
  result.push_back(writer_stage("SVG writer", path, [](const mxd::Model& m, std::ostream& out, std::ostream& w) {
    mxd::write_model(m, mxd::Format::kSvg, mxd::DrawingOptions(), out, w);
  }));
  result.push_back(writer_stage("DXF writer", path, [](const mxd::Model& m, std::ostream& out, std::ostream& w) {
    mxd::write_model(m, mxd::Format::kDxf, mxd::DrawingOptions(), out, w);
  }));
  result.push_back(writer_stage("HTML writer", path, [](const mxd::Model& m, std::ostream& out, std::ostream& w) {
    mxd::write_model(m, mxd::Format::kHtml, mxd::DrawingOptions(), out, w);
  }));
  return result;
}

}  // namespace bench
