/*
 * Runs SQLite's own integrity check on a catalogue opened for reading, and turns the rows it
 * answers with into lines of output and a return value.
 */
#include "check.h"

#include <iostream>
#include <sstream>

#include "catalogue.h"
#include "convert/text/terminal_text.h"

namespace mxdcat {

int run_check(const std::string& path) {
  std::ostringstream notes;
  const std::unique_ptr<Catalogue> catalogue = Catalogue::open(path, Access::kRead, notes);
  std::vector<std::string> problems;
  try {
    Statement s = catalogue->db().prepare("PRAGMA integrity_check");
    while (s.step()) problems.push_back(s.text(0));
  } catch (const SqliteError& e) {
    problems.push_back(e.what());
  }
  // A sound database answers with the single row "ok"; other rows, or the message of a thrown
  // error, mean damage.
  if (problems.size() == 1 && problems.front() == "ok") {
    std::cout << path << ": ok (" << catalogue->db().integer("SELECT count(*) FROM drawings") << " drawings)\n";
    return 0;
  }
  for (const std::string& p : problems) std::cout << mxd::escaped_for_terminal(path + ": " + p) << '\n';
  std::cout << path << ": damaged\n";
  return 1;
}

}  // namespace mxdcat
