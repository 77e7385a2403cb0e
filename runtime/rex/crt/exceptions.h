// The exceptions of the title's C runtime and standard library. A guest C++ exception is a host one:
// the runtime's own errors are the host classes below, and a title object thrown by title code
// (CxxThrow) travels as a GuestException that owns a copy of the object.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "rex/layout.h"
#include "rex/title_function.h"

namespace rex::crt {

// Allocation failure (OperatorNew on exhaustion, a container asked for more than the guest space holds).
class GuestBadAlloc : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "guest allocation failure"; }
};

// A container asked to grow past its largest size.
class GuestLengthError : public std::length_error {
 public:
  using std::length_error::length_error;
};

// A position outside a container or a text.
class GuestOutOfRange : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// The library's error for a locale name it does not know.
class GuestLocaleError : public std::runtime_error {
 public:
  explicit GuestLocaleError(const std::string& name) : std::runtime_error("bad locale name: \"" + name + "\"") {}
};

// How a thrown title object is described, as the title's compiler lays it out in the image.
// The throw information: how to destroy the object and the types a handler may catch it as.
struct ThrowInfo {
  be<uint32_t> attributes;
  be<uint32_t> destructor;  // title function (object), 0 for none
  be<uint32_t> forwardCompat;
  be<uint32_t> catchableTypes;  // CatchableTypeArray
};
GUEST_FIELD(ThrowInfo, destructor, 4);
GUEST_FIELD(ThrowInfo, catchableTypes, 12);
GUEST_SIZE(ThrowInfo, 16);

// One type a thrown object can be caught as: its type descriptor, where that part of the object
// starts, and how to copy the object.
struct CatchableType {
  be<uint32_t> properties;
  be<uint32_t> typeDescriptor;
  be<int32_t> memberDisplacement;   // offset of this type's part in the object
  be<int32_t> vbtableDisplacement;  // -1: no virtual base
  be<int32_t> vdisplacement;
  be<uint32_t> size;          // bytes of the whole object
  be<uint32_t> copyFunction;  // title function (destination, source), 0: copy the bytes
};
GUEST_FIELD(CatchableType, typeDescriptor, 4);
GUEST_FIELD(CatchableType, memberDisplacement, 8);
GUEST_FIELD(CatchableType, size, 20);
GUEST_FIELD(CatchableType, copyFunction, 24);
GUEST_SIZE(CatchableType, 28);

// The count, then that many CatchableType addresses (the object's own type first).
struct CatchableTypeArray {
  be<int32_t> count;
};
GUEST_SIZE(CatchableTypeArray, 4);

// A title object in flight. It owns a copy of the thrown object on the C-runtime heap; the copy is
// destroyed (the throw information's destructor, then freed) when the last host copy of the exception
// goes, that is when its last handler ends.
class GuestException {
 public:
  GuestException(uint32_t object, uint32_t throw_info);

  uint32_t object() const { return held_->object; }
  uint32_t throw_info() const { return held_->throw_info; }
  // The address of the object's part of type type_descriptor, or 0 when it cannot be caught as that type.
  uint32_t As(uint32_t type_descriptor) const;
  bool Is(uint32_t type_descriptor) const { return As(type_descriptor) != 0; }

 private:
  struct Held {
    uint32_t object = 0;
    uint32_t throw_info = 0;
    ~Held();
  };
  std::shared_ptr<Held> held_;
};

// Throws object (a title object, usually in the thrower's frame) as described by throw_info: the object
// is copied to the C-runtime heap and the original destroyed; the copy travels as a GuestException.
// Never returns. A null throw_info or an object of unknown size is logged and thrown as it stands,
// without copy.
TITLE_FUNCTION_AUTO(void, CxxThrow, (uint32_t object, GuestPtr<ThrowInfo> throwInfo));

}  // namespace rex::crt
