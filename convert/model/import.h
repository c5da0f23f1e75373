// The host's side of one import: read the registration of a library input,
// give it two recording channels, let it read a file and drive every
// translator it gives into the plain model.
//
// Nothing here knows where the library input came from, so a test, a fuzz
// target or a benchmark can hand in a wmxVelder of its own instead of one
// loaded with dlopen (plugin_loader.h).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/trnabs_lib.h"
#include "host/trnabs_output.h"
#include "host/trnabs_translator.h"
#include "convert/model/model.h"

namespace mxd {

// What the library input registers itself with.
Registration registration_of(const trnabsLibBase& lib);

// Turns processed framework items into model items. Texts that the
// framework shares (one table entry behind many texts), layer names and curve
// fonts are held once in the model however many items refer to them.
class ItemConverter {
 public:
  // Only the attribute keys the translator wrote, geometry only when there is some.
  Item item_from(const trnabsItem& item);
  // The same into `out`, a fresh Item() or one filled before, which it
  // replaces whole.
  void fill(Item& out, const trnabsItem& item);

 private:
  void fill_attributes(Attributes& a, const trnabsAttributeSet& set);
  const SharedText& shared(const utString& text);
  const SharedFont& shared(const trnabsCurveFont& font);

  // By the framework's shared block, which the entry keeps alive so that its
  // address cannot come back with another text.
  std::unordered_map<const char*, std::pair<utString, SharedText>> long_texts_;
  std::unordered_map<std::string_view, SharedText> short_texts_;  // keys point into the values
  struct LayerName {
    utString name;
    SharedText text;
  };
  // The layer's name as last seen, per number: the file's layers directly,
  // any other number by look-up.
  LayerName& layer_name(int number);
  std::array<LayerName, 256> file_layer_names_;
  std::unordered_map<int, LayerName> other_layer_names_;
  std::vector<SharedFont> curve_fonts_;  // a drawing uses a handful
};

// One item on its own (tests); an import uses one converter for all.
Item item_from(const trnabsItem& item);

// Hears each channel message as the model records it, so that a program
// can show it as it likes; the model keeps every one all the same.
class MessageListener {
 public:
  virtual ~MessageListener() = default;
  virtual void heard(const Message& message) = 0;
};

// A channel that records every message, with its channel name, in order,
// and tells `listener` of it (none: nobody).
class ModelChannel : public trnabsOutput {
 public:
  ModelChannel(const char* channel_name, std::vector<Message>& messages, MessageListener* listener)
      : trnabsOutput(channel_name), messages_(messages), listener_(listener) {}
  void set_listener(MessageListener* listener) { listener_ = listener; }

 protected:
  void put(const char* category, std::string_view text) override;

 private:
  std::vector<Message>& messages_;
  MessageListener* listener_;
};

// The record a message names: "wx3" in "Warning: expecting zero in z axis
// (wx3)", "wx5_Hole_2" in "(wx5_Hole_2)", "wx7" in "Arc (wx7): ..."; empty
// when it names none.
std::string_view record_named_in(std::string_view text);

// Why an item failed, as the plug-in's error about it says, in words that
// can be counted: "unsupported figure", "unsupported figures".
struct FailureReason {
  const char* one;
  const char* many;
};
// The reason an error message gives; for a text that is none of the
// plug-in's, "other failure".
const FailureReason& failure_reason_of(std::string_view message_text);
// An item that failed with no error linked to it.
const FailureReason& failure_without_message();
// The reason whose `one` is `one`; failure_without_message() for none.
const FailureReason& failure_reason_named(std::string_view one);
// Each failed item's reason, by the item's name (Message::item): that of
// the first error linked to it. An item not there failed without a message.
std::unordered_map<std::string_view, const FailureReason*> failure_reasons(const std::vector<Message>& messages);

// How many failed items each reason has, in the order the reasons came.
using FailureCounts = std::vector<std::pair<const FailureReason*, std::size_t>>;
void count_failure(FailureCounts& counts, const FailureReason& reason);
// "51 unsupported figures, 2 texts without characters": the most first.
std::string failure_counts_text(const FailureCounts& counts);

// What the plug-in said on its error channel about a read that failed,
// each message without its line end, joined by "; ": the one line that
// tells of the failure gives them, so its listener does not hear them.
std::string error_messages(const std::vector<Message>& messages);

// Converts each item as the framework hands it over and lets the framework
// item go at once, so a large drawing is held only once, in the model.
// The messages that came while its translator was driven are linked to it
// (Message::item), when there are `messages` to link.
class ModelSink : public trnabsLibSink {
 public:
  explicit ModelSink(std::vector<Item>& items, std::vector<Message>* messages = nullptr)
      : items_(items), messages_(messages), linked_(messages != nullptr ? messages->size() : 0) {}
  void add_item(trnabsItem&& item) override;

 private:
  std::vector<Item>& items_;
  std::vector<Message>* messages_;
  std::size_t linked_;
  ItemConverter converter_;
};

// Links the messages from `from` on, which came while the translator of
// `item` was driven, to it. In a compound, whose members are driven inside
// it, a message that names a member's record goes to that member, and an
// error that names none to the next member that failed (each says so once).
void link_messages_to(const Item& item, std::vector<Message>& messages, std::size_t from);

// Processes every translator of `lib`, in the order it holds them, into
// `items`: a fresh attribute set each, filled by the translator, then its
// item; the messages that come meanwhile are linked to their items.
void collect_items(trnabsLibInputEx& lib, std::vector<Item>& items, std::vector<Message>* messages = nullptr);

// What a streamed import hands over as it goes, for outputs that need each
// item once and in order (the summary, JSON): a drawing is then never held
// as a model.
class ItemVisitor {
 public:
  virtual ~ItemVisitor() = default;
  // Once the read is over: `model` has the input, the registration, the
  // read result and the read's messages. It never gets items.
  virtual void begin(const Model& model) = 0;
  // Each top-level item in order, its members inside it; valid for the call.
  virtual void item(const Item& item) = 0;
  // After the last item; `model` has every message now.
  virtual void end(const Model& model) = 0;
};

// Hands each item of `lib` to `visitor` as it is made, in the order of the
// translators, and keeps none; links the messages as collect_items does.
void visit_items(trnabsLibInputEx& lib, ItemVisitor& visitor, std::vector<Message>* messages = nullptr);

// An input as the model names it and as the library input opens it: the
// same, or a pipe of ours in front of it (watched_input.h).
struct InputFile {
  InputFile(const std::string& path) : name(path), opened(path) {}  // the file itself
  InputFile(std::string name, std::string opened) : name(std::move(name)), opened(std::move(opened)) {}
  std::string name;
  std::string opened;
};

// The whole import of one file: `model` gets the input name, the
// registration, the channel messages, each linked to its item, the read
// result and, when the read succeeded, the items. Returns model.read. The
// channels live only for this call and are taken off `lib` again before it
// returns. Exceptions from the library input pass through; `model` then
// holds what came before.
// `listener` hears each message as it comes, but for the error channel's
// during the read: it hears them once the read has succeeded, and not at
// all when it failed, since the caller's line that says so gives them
// (error_messages). None: nobody hears them.
// One library input reads one file.
bool import_file(trnabsLibInputEx& lib, const InputFile& input, Model& model, MessageListener* listener);
// The same, streamed: `visitor` gets the model's beginning, every item and
// the end, also when the read failed (no items then); `model.items` stays
// empty. An exception from the library input passes through before end().
bool import_file(trnabsLibInputEx& lib, const InputFile& input, Model& model, ItemVisitor& visitor,
                 MessageListener* listener);

// Items that failed, compound members counted.
std::size_t num_failed_items(ItemRange items);

}  // namespace mxd
