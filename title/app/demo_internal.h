// Helpers of the recorded-input sources.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_base.h"
#include "framework/images/byte_buffer.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"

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

// Reads one string from the buffer (16-bit length and characters) into host text.
inline std::string ReadBufferString(GuestPtr<ByteBuffer> buffer) {
  rex::GuestFrame frame(rex::CallingContext());
  const rex::stl::FrameText<rex::stl::StlString> text(frame, framework::ByteBufferReadString(buffer));
  return rex::stl::Read(text.get());
}

}  // namespace title::app::detail
