// Helpers of the recorded-input sources.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_base.h"
#include "framework/images/byte_buffer.h"
#include "rex/calls.h"

namespace title::app::detail {

// A byte buffer object on the calling context's frame, constructed empty and destroyed with the holder
// (also when an exception leaves the scope).
class TempByteBuffer {
 public:
  explicit TempByteBuffer(rex::GuestFrame& frame) : buffer_(frame.Allocate<ByteBuffer>()) {
    framework::ByteBufferConstruct(buffer_);
  }
  ~TempByteBuffer() { framework::ByteBufferDestruct(buffer_); }
  TempByteBuffer(const TempByteBuffer&) = delete;
  TempByteBuffer& operator=(const TempByteBuffer&) = delete;
  GuestPtr<ByteBuffer> get() const { return buffer_; }

 private:
  GuestPtr<ByteBuffer> buffer_;
};

// A narrow guest text on the calling context's frame, destroyed with the holder.
class TempText {
 public:
  explicit TempText(rex::GuestFrame& frame) : text_(frame.Allocate<rex::stl::StlString>()) { rex::stl::Construct(text_); }
  ~TempText() { rex::stl::Destroy(text_); }
  TempText(const TempText&) = delete;
  TempText& operator=(const TempText&) = delete;
  GuestPtr<rex::stl::StlString> get() const { return text_; }

 private:
  GuestPtr<rex::stl::StlString> text_;
};

// Reads one string from the buffer (16-bit length and characters) into host text.
inline std::string ReadBufferString(GuestPtr<ByteBuffer> buffer) {
  rex::GuestFrame frame(rex::detail::CallingContext());
  GuestPtr<rex::stl::StlString> text = frame.Allocate<rex::stl::StlString>();
  *text = framework::ByteBufferReadString(buffer);
  std::string result = rex::stl::Read(text);
  rex::stl::Destroy(text);
  return result;
}

}  // namespace title::app::detail
