// Small translators derived from the framework's bases, with a name mangler
// that records what it sees, for the host tests.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/trnabs_translator.h"
#include "processed_item.h"

// These fakes give the host tests translators whose results follow entirely from their constructor
// arguments. Each attributes() override lets its base fill the set first and then checks out the
// name here, so the fake's name is written after whatever the base wrote. The framework then asks
// the curve for its geometry or the text for its parts. A group built with a log also supplies a
// mangler, which prefixes the names passed to it and reports to that log. The test owns the log,
// which must outlive both the group and its manglers.
inline void write_name(trnabsAttributeSet& set, const char* name) {
  trnabsNametrnabsAttributePtr handle;
  set.check_out(trnabsNAME, handle);
  *handle = trnabsName(utString(name), 0);
}

class TestMangler : public trnabsNameMangler {
 public:
  // Kept outside the mangler so that the counts can still be read once the mangler itself is gone.
  struct Log {
    int made = 0, destroyed = 0;
    std::vector<bool> was_last;  // one per do_mangling call
  };
  TestMangler(const char* name, Log& log) : name_(name), log_(log) { ++log_.made; }
  ~TestMangler() override { ++log_.destroyed; }
  // Prefixes only this mangler's own name: "wx12" given "wx17" returns "wx12wx17". Names of outer
  // manglers are not added.
  utString do_mangling(const utString& text) override {
    log_.was_last.push_back(s_manglers.last() == this);
    // The append works on a copy, so name_ stays the same for the next call.
    utString mangled = name_;
    mangled << text;
    return mangled;
  }
  const utString& name() const { return name_; }

 private:
  utString name_;
  Log& log_;
};

// The names of the active manglers, outermost first.
inline std::vector<std::string> active_mangler_names() {
  trnabsNameManglerList& list = trnabsNameMangler::s_manglers;
  std::vector<std::string> names;
  for (int i = 0; i < list.size(); ++i) {
    // This moves the cursor of the shared static list, and current() reads at that cursor. After
    // the loop the cursor is left on the last entry.
    list.set_index(i);
    // The cast gives null for a mangler of another class, which is then listed as "?" so positions
    // still match the nesting.
    const auto* mangler = dynamic_cast<const TestMangler*>(list.current());
    names.emplace_back(mangler != nullptr ? std::string(mangler->name().view()) : "?");
  }
  return names;
}

// A line from (0,0,0) to (1,2,0); or a failure; or a thrown fault.
class FakeCurve : public trnabsCurveTranslator {
 public:
  enum Outcome { kLine, kFails, kThrows };
  explicit FakeCurve(const char* name, Outcome outcome = kLine)
      : trnabsCurveTranslator(trnabsContext()), name_(name), outcome_(outcome) {}
  void attributes(trnabsAttributeSet& set) const override {
    trnabsCurveTranslator::attributes(set);
    // A null name leaves the key unwritten, which is how a test gets an item without a name.
    if (name_ != nullptr) write_name(set, name_);
  }
  trnabsTranslationStatus create_curve(plmCurvePtr3& curve) override {
    // Noted before the outcome is chosen, so a failing or throwing curve leaves its record too.
    manglers_seen = active_mangler_names();
    if (outcome_ == kThrows) throw std::runtime_error("member fault");
    if (outcome_ == kFails) return trnabsTranslationStatus(trnabsFAILURE);
    curve = plmCurvePtr3(plmPtrClaim, new plmLine3(plmLineBounded, giPoint3(0, 0, 0), giPoint3(1, 2, 0)));
    return trnabsTranslationStatus(trnabsSUCCESS);
  }
  trnabsOutput* output_channel() const { return output(); }
  trnabsOutput* error_channel() const { return error(); }

  std::vector<std::string> manglers_seen;  // while create_curve ran

 private:
  const char* name_;
  Outcome outcome_;
};

class FakeText : public trnabsTextTranslator {
 public:
  FakeText() : trnabsTextTranslator(trnabsContext()) {}
  void attributes(trnabsAttributeSet& set) const override {
    trnabsTextTranslator::attributes(set);
    write_name(set, "wx19");
  }
  utString text_string() override { return utString("ABC"); }
  void font_details(double& height, utString& font_name) const override {
    height = 2.5;
    font_name = utString("default_font");
  }
  double text_width() const override { return 7.0; }
  void text_lcs(giWorkplane3& frame) const override {
    // The x axis follows as y cross z: (-1,0,0) cross (0,0,1) is (0,1,0).
    frame.become(giPoint3(1, 2, 0), giUnitVec3(-1, 0, 0), giUnitVec3(giAxisZ));
  }
};

// A dimension-like group whose mangler carries its name; without a log it
// keeps the framework's default of no mangler.
class FakeGroup : public trnabsGroupTranslator {
 public:
  FakeGroup(const char* name, TestMangler::Log* log)
      : trnabsGroupTranslator(sto_class_annDimension(), giXform3(giXformIdentity), trnabsContext()),
        name_(name),
        log_(log) {}
  void attributes(trnabsAttributeSet& set) const override {
    trnabsGroupTranslator::attributes(set);
    write_name(set, name_);
  }
  trnabsNameMangler* create_name_mangler(utPtrRelease release) const override {
    if (log_ == nullptr) return trnabsGroupTranslator::create_name_mangler(release);
    return new TestMangler(name_, *log_);
  }

 private:
  // Only the pointer is kept, so the characters must outlive the group; the tests pass literals.
  const char* name_;
  TestMangler::Log* log_;
};

using wmxtest::name_of;
using wmxtest::process;
