// Guest text on the frame: a string that title code or an override hands to a title function, placed
// on a GuestFrame of the calling context (below its r1) for the length of a scope.
//
//   rex::GuestFrame frame(rex::CallingContext());
//   rex::stl::FrameText<StlString> name(frame, "options");        // constructed, holding the text
//   rex::stl::FrameText<StlWString> label(frame, u"Back");        // wide from UTF-16 (or from UTF-8)
//   rex::stl::FrameText<StlWString> message(frame, ReturnsText()); // adopts a string returned by value
//   HandleOption(app, name.get(), label.get());
//   // each string is destroyed (its buffer freed) at the end of the scope, also by an exception
//
//   GuestPtr<char> path = rex::stl::FrameCText(frame, "game:\\data");  // a 0-terminated C text
//
// A title function that returns a string by value builds it with StringValue / WideStringValue, which
// use a frame of the calling context for the time of the construction only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "rex/calls.h"
#include "rex/containers/string.h"
#include "rex/memory.h"

namespace rex::stl {

template <typename Text>
class FrameText {
  static_assert(std::is_same_v<Text, StlString> || std::is_same_v<Text, StlWString>,
                "frame text is a StlString or a StlWString");

 public:
  // The empty string.
  explicit FrameText(GuestFrame& frame) : text_(frame.Allocate<Text>()) { Construct(text_); }
  // A narrow string holding the bytes of text; a wide one holding text read as UTF-8. (These
  // delegate to the empty string's constructor, so the destructor runs if assigning throws.)
  FrameText(GuestFrame& frame, std::string_view text) : FrameText(frame) {
    if constexpr (std::is_same_v<Text, StlString>) {
      Assign(text_, text);
    } else {
      Assign(text_, Utf8ToUtf16(text));
    }
  }
  // A wide string holding UTF-16 text.
  FrameText(GuestFrame& frame, std::u16string_view text)
    requires std::is_same_v<Text, StlWString>
      : FrameText(frame) {
    Assign(text_, text);
  }
  // Takes over a string returned by value: its buffer is this holder's to release now.
  FrameText(GuestFrame& frame, const Text& adopted) : text_(frame.Allocate<Text>()) { *text_ = adopted; }

  ~FrameText() { Destroy(text_); }
  FrameText(const FrameText&) = delete;
  FrameText& operator=(const FrameText&) = delete;

  GuestPtr<Text> get() const { return text_; }

 private:
  GuestPtr<Text> text_;
};

// A 0-terminated copy of text on the frame (no destruction needed).
inline GuestPtr<char> FrameCText(GuestFrame& frame, std::string_view text) {
  const uint32_t address = frame.Allocate(static_cast<uint32_t>(text.size()) + 1, 4);
  if (!text.empty()) std::memcpy(GuestToHost(address), text.data(), text.size());
  return GuestPtr<char>(address);
}

// A string value holding text, for a title function to return: its buffer is the receiver's to release.
template <typename String, typename Text>
String GuestStringValue(Text text) {
  GuestFrame frame(CallingContext());
  const GuestPtr<String> value = frame.Allocate<String>();
  Construct(value);
  Assign(value, text);
  return *value;
}
inline StlString StringValue(std::string_view text) { return GuestStringValue<StlString>(text); }
inline StlWString WideStringValue(std::u16string_view text) { return GuestStringValue<StlWString>(text); }
// A wide string value holding a copy of count characters at chars.
inline StlWString WideStringValue(GuestPtr<char16_t> chars, uint32_t count) {
  GuestFrame frame(CallingContext());
  const GuestPtr<StlWString> value = frame.Allocate<StlWString>();
  Construct(value);
  AssignGuest(value, chars, count);
  return *value;
}

}  // namespace rex::stl
