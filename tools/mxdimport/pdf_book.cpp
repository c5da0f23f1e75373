/*
 * Puts the one-page PDFs of several drawings into a single PDF, by two ways that meet in
 * put_together. run_pdf_book converts its inputs one after another through run_job into numbered
 * files in a private temporary folder, while gather_one_pdf starts from the job states and PDFs of
 * a batch. Each builds a list of Page entries in input order, and put_together reads that list
 * twice, first for what the document head needs and then for the pages themselves. The target is
 * committed only when a page went in, and the number of pages added decides the messages and the
 * exit status.
 */
#include "pdf_book.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <iostream>

#include "batch_plan.h"
#include "convert/model/opened_input.h"
#include "convert/model/plugin_loader.h"
#include "convert/text/terminal_text.h"
#include "failures.h"
#include "output_file.h"
#include "output_tree.h"
#include "temp_files.h"
#ifdef WMX_WITH_PDF
#include "convert/formats/pdf/pdf_document.h"
#endif

namespace mxd {
namespace {

// A drawing left out outranks failed items: the second status is returned only under
// options.strict, when every input gave a page but some items in them failed.
constexpr int exit_failed = 1;
constexpr int exit_item_failed = 3;

// All of the regular file `name` in `folder`, never through a link; none
// when it cannot be read.
std::optional<std::string> read_beneath(const OpenFolder& folder, const std::string& name) {
  const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before it gives data; that is neither an end nor an error,
    // so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and gives what was gathered, an empty string for an empty file.
    // A negative count drops the part already read, so a caller never takes half a file for a
    // whole one.
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string base_name(const std::string& path) {
  // "out/a.pdf" gives "a.pdf"; a path without a slash comes back whole, and one that ends in a
  // slash gives an empty string.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a `with` that contains `what` is not replaced
  // again. `what` must not be empty: it would be found at every position and the loop would not
  // end.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// A private folder for the pages, removed with what is in it.
class PagesFolder {
 public:
  PagesFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so after it succeeds
    // `pattern` is the name of the new folder; the error message shows only the part before the
    // last slash.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mxdimport-pages.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw OutputError("cannot make a folder for the pages in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                        std::strerror(errno));
    path_ = pattern;
    // The folder exists by now, which make_output_dir accepts; it is called for the open
    // descriptor through which pages are read and removed.
    folder_ = make_output_dir(path_);
  }
  ~PagesFolder() {
    // closedir closes the descriptor it lists, so it gets a duplicate and folder_ keeps its own
    // for the unlinkat calls. Those remove files, not subfolders, and rmdir needs an empty folder,
    // so only plain files may be put in here.
    if (DIR* dir = ::fdopendir(::dup(folder_->fd()))) {
      while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          ::unlinkat(folder_->fd(), entry->d_name, 0);
      ::closedir(dir);
    }
    folder_.reset();
    ::rmdir(path_.c_str());
  }
  PagesFolder(const PagesFolder&) = delete;
  PagesFolder& operator=(const PagesFolder&) = delete;

  const std::shared_ptr<const OpenFolder>& folder() const { return folder_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::shared_ptr<const OpenFolder> folder_;
};

#ifdef WMX_WITH_PDF
// A one-page PDF of this program, in a file.
struct Page {
  std::string shown;  // what messages call it
  // Shared, so the folder stays open for both passes of put_together and the page is looked up by
  // name in that same folder.
  std::shared_ptr<const OpenFolder> folder;
  std::string name;
};

// The page of `document` as a page file; none, said, when it cannot be read back.
std::optional<std::string> page_of(const Page& document) {
  // Both passes of put_together come through here. A page that fails in the first is skipped in
  // the second, so its message appears once.
  const std::optional<std::string> bytes = read_beneath(*document.folder, document.name);
  std::optional<std::string> page = bytes ? pdf_page_of_document(*bytes) : std::nullopt;
  if (!page) print_failure(document.shown + ": left out: its page cannot be read back");
  return page;
}

// The pages of `documents`, in order, into the PDF `target`; gives how
// many went in. Each file is read twice, first for what the document's
// head takes from every page, so that one page at a time is held however
// many there are.
std::size_t put_together(const std::vector<Page>& documents, const OutputTarget& target, const std::string& title) {
  // Runs parallel to `documents`: an entry is added for an unreadable page too, before the loop
  // skips it, or the second pass would test the wrong index.
  std::vector<bool> readable;
  bool user_units = false;
  std::optional<std::time_t> created;
  for (const Page& d : documents) {
    const std::optional<std::string> page = page_of(d);
    const std::optional<PdfPageHead> head = page ? pdf_page_head(*page) : std::nullopt;
    readable.push_back(head.has_value());
    if (!head) continue;
    user_units = user_units || head->user_units;
    // The document takes the latest creation time among its pages; pages without one do not count,
    // and `created` stays empty when none has it.
    if (head->created && (!created || *head->created > *created)) created = head->created;
  }
  std::size_t num_pages = 0;
  // Returns before the OutputFile is made, so the target is not touched when there is nothing to
  // put in it.
  if (std::find(readable.begin(), readable.end(), true) == readable.end()) return 0;
  OutputFile file(target);
  {
    // The document writes into the file's stream, so its scope closes before the commit.
    PdfDocument document(file.stream(), user_units);
    for (std::size_t i = 0; i < documents.size(); ++i) {
      if (!readable[i]) continue;
      const std::optional<std::string> page = page_of(documents[i]);
      // The page is read afresh and may have become unreadable since the first pass; it is then
      // not counted, and the callers see the difference from documents.size().
      if (page && add_pdf_page(document, *page)) ++num_pages;
    }
    document.finish({title, created});
  }
  if (num_pages == 0) return 0;  // the file is not committed
  file.commit();
  return num_pages;
}
#endif

}  // namespace

int run_pdf_book(const Options& options) {
#ifndef WMX_WITH_PDF
  (void)options;
  throw std::runtime_error("this build has no PDF: it needs libdeflate and HarfBuzz when it is built");
#else
  for (const std::string& input : options.inputs)
    if (is_standard_input(input))
      throw UsageError("the pages of one PDF are read from files, not standard input ('-')");
  const std::string& out = *options.output;
  // Device and inode are compared instead of names, so another spelling of the path, a symbolic
  // link or a hard link to an input is caught as well. An output that does not exist yet cannot be
  // an input.
  struct stat out_stat {};
  if (::stat(out.c_str(), &out_stat) == 0)
    for (const std::string& input : options.inputs) {
      struct stat in_stat {};
      if (::stat(input.c_str(), &in_stat) == 0 && in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino)
        throw UsageError("the output " + out + " would replace the input " + input);
    }
  // Resolved before the conversions, so an output that cannot be written is reported before the
  // long work.
  const OutputTarget target = OutputTarget::resolve(out);
  for (const std::string& line : options_without_effect(options, {Format::kPdf})) print_failure("warning: " + line);
  // One that cannot be loaded fails every input: said once, before any work.
  { Plugin probe(options.plugin.empty() ? default_plugin_path() : options.plugin); }

  // Declared before everything that uses the folder, so it is destroyed after them, also when an
  // exception leaves this function.
  PagesFolder pages;
  const std::vector<Format> formats = {Format::kPdf};
  const Work work{options, formats, pages.folder(), -1};
  // A worker's number goes to the reply of a slot; none waits for it here.
  const int no_reply = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (no_reply < 0) throw std::runtime_error(std::string("/dev/null: ") + std::strerror(errno));
  SlotSide slot(-1, no_reply);
  std::vector<Page> written;
  std::size_t num_left_out = 0, num_failed_items = 0;
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& input = options.inputs[i];
    // Numbered by position, so inputs of the same name do not overwrite each other: the first is
    // page-000001.pdf. Even a 20-digit number makes 29 characters and the NUL, which fits the 32
    // bytes.
    char name[32];
    std::snprintf(name, sizeof name, "page-%06zu.pdf", i + 1);
    BatchJob job;
    job.input = input;
    job.outputs = {pages.path() + "/" + name};
    JobOutcome outcome = run_job(job, i, work, slot);
    const std::string shown = out + " (" + input + ")";
    // Each line already names the input, as a batch's do.
    replace_all(outcome.messages, escaped_for_terminal(job.outputs[0]), escaped_for_terminal(out));
    // Pending standard output goes first, so that the two streams keep their order on a shared
    // terminal.
    std::cout.flush();
    std::fwrite(outcome.messages.data(), 1, outcome.messages.size(), stderr);
    if (outcome.status != JobStatus::kOk) {
      ++num_left_out;
      continue;
    }
    if (outcome.result) num_failed_items += outcome.result->failed_items.size();
    written.push_back({shown, pages.folder(), name});
  }
  ::close(no_reply);
  const std::size_t num_pages = put_together(written, target, base_name(out));
  // Adds the pages that were converted but lost while being put together: of 5 inputs with 1
  // failed, 4 are written, and if 3 go in, 1 + (4 - 3) = 2 are left out.
  num_left_out += written.size() - num_pages;
  if (num_pages == 0) {
    print_failure(out + ": not written: none of the " + std::to_string(options.inputs.size()) + " drawings gave a page");
    return exit_failed;
  }
  if (options.verbose || num_left_out > 0)
    print_failure(out + ": " + std::to_string(num_pages) + " of " + std::to_string(options.inputs.size()) +
                  " drawings, one page each" + (num_left_out > 0 ? "; the others are left out" : ""));
  if (num_left_out > 0) return exit_failed;
  return options.strict && num_failed_items > 0 ? exit_item_failed : 0;
#endif
}

int gather_one_pdf(const Options& options, const std::vector<JobState>& states,
                   const std::shared_ptr<const OpenFolder>& output_dir) {
#ifndef WMX_WITH_PDF
  (void)options, (void)states, (void)output_dir;
  return exit_failed;
#else
  const std::string& name = *options.one_pdf;
  const std::vector<Format> formats = batch_formats(options);
  // The position of PDF among the batch's formats, which is also its index in each job's outputs
  // and left_out.
  const std::size_t pdf = static_cast<std::size_t>(std::find(formats.begin(), formats.end(), Format::kPdf) - formats.begin());
  const std::string shown = output_dir->path() + "/" + name;
  std::vector<Page> documents;
  std::size_t num_without = 0;
  for (const JobState& s : states) {
    if (pdf >= s.job.outputs.size()) continue;
    const std::string& output = s.job.outputs[pdf];
    // Only a job that writes directly into OUTDIR can clash with NAME. Case is ignored, as
    // "All.pdf" and "all.pdf" are one file on some file systems. The test comes before the status
    // is looked at, so a job without a PDF stops the gathering too.
    if (s.job.output_folder.empty() && strcasecmp(output_name(output).c_str(), name.c_str()) == 0) {
      print_failure(shown + ": not written: it would replace " + s.job.input + "'s PDF");
      return exit_failed;
    }
    // A partly written job has its PDF only when no reason for leaving out that format is
    // recorded.
    const bool has_pdf = s.status == JobStatus::kOk || s.status == JobStatus::kUpToDate ||
                         (s.status == JobStatus::kPartlyWritten && s.has_result && pdf < s.result.left_out.size() &&
                          s.result.left_out[pdf].empty());
    std::shared_ptr<const OpenFolder> folder = has_pdf ? find_folder_beneath(output_dir, s.job.output_folder) : nullptr;
    if (!folder) {
      ++num_without;
      continue;
    }
    documents.push_back({output, std::move(folder), output_name(output)});
  }
  // The link itself is looked at, not what it names, because OutputTarget::beneath replaces a link
  // and leaves its file alone.
  if (holds_a_drawing(output_dir->fd(), name, false)) {
    print_failure(shown + ": not written: it would replace a WinMAX drawing");
    return exit_failed;
  }
  try {
    const std::size_t num_pages = put_together(documents, OutputTarget::beneath(output_dir, name), name);
    if (num_pages == 0) {
      print_failure(shown + ": not written: no input gave a PDF page");
      return exit_failed;
    }
    std::string line = shown + ": " + std::to_string(num_pages) + (num_pages == 1 ? " page" : " pages");
    // Counts both kinds of loss: with 2 inputs without a PDF and 4 pages from 5 documents, 2 + 5 -
    // 4 = 3 are missing.
    const std::size_t num_missing = num_without + documents.size() - num_pages;
    if (num_missing > 0)
      line += " (" + std::to_string(num_missing) + (num_missing == 1 ? " input" : " inputs") + " without one)";
    std::cout << escaped_for_terminal(line) << '\n';
    std::cout.flush();
    // Inputs that had no PDF to gather show in the line above but do not change this status; only
    // a document whose page was lost does.
    return num_pages == documents.size() ? 0 : exit_failed;
  } catch (const OutputError& e) {
    print_failure(shown + ": not written: " + e.what());
    return exit_failed;
  }
#endif
}

}  // namespace mxd
