#include "rex/crt/exceptions.h"

#include <cstring>
#include <exception>

#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/log.h"

namespace rex::crt {
namespace {

// The catchable types of a throw, or none.
const CatchableTypeArray* TypesOf(uint32_t throw_info) {
  if (!throw_info) return nullptr;
  const uint32_t types = GuestPtr<ThrowInfo>(throw_info)->catchableTypes;
  return types ? GuestPtr<CatchableTypeArray>(types).get() : nullptr;
}

GuestPtr<CatchableType> TypeAt(const CatchableTypeArray* types, int32_t index) {
  const auto* entries = reinterpret_cast<const be<uint32_t>*>(types + 1);
  return GuestPtr<CatchableType>(entries[index].get());
}

}  // namespace

GuestException::Held::~Held() {
  if (!object || !throw_info) return;
  const uint32_t destructor = GuestPtr<ThrowInfo>(throw_info)->destructor;
  try {
    if (destructor) CallIndirect<void>(destructor, object);
  } catch (...) {
    RuntimeLog().error("the destructor of a thrown object at {:08X} threw; its copy is freed", object);
  }
  OperatorDelete(object);
}

GuestException::GuestException(uint32_t object, uint32_t throw_info) : held_(std::make_shared<Held>()) {
  held_->throw_info = throw_info;
  held_->object = object;
}

uint32_t GuestException::As(uint32_t type_descriptor) const {
  const CatchableTypeArray* types = TypesOf(held_->throw_info);
  if (!types || !held_->object) return 0;
  for (int32_t i = 0; i < types->count; ++i) {
    const GuestPtr<CatchableType> type = TypeAt(types, i);
    if (type && type->typeDescriptor == type_descriptor) {
      return held_->object + static_cast<uint32_t>(type->memberDisplacement.get());
    }
  }
  return 0;
}

void CxxThrowBody(uint32_t object, GuestPtr<ThrowInfo> throwInfo) {
  if (!object && !throwInfo) {
    // A rethrow: the exception being handled goes on.
    if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    RuntimeLog().critical("a title rethrow with no exception being handled: the program ends");
    std::terminate();
  }
  const CatchableTypeArray* types = TypesOf(throwInfo.address());
  const GuestPtr<CatchableType> own = types && types->count > 0 ? TypeAt(types, 0) : GuestPtr<CatchableType>(nullptr);
  if (!object || !own || own->size == 0) {
    RuntimeLog().warn("a title object at {:08X} is thrown without a known size; it is not copied", object);
    throw GuestException(object, 0);
  }
  // The copy, then the original goes: the thrower's frame does not outlive the throw.
  const uint32_t size = own->size;
  const uint32_t copy = OperatorNew(size);
  try {
    if (const uint32_t copy_function = own->copyFunction) {
      CallIndirect<void>(copy_function, copy, object);
    } else {
      std::memcpy(GuestToHost<uint8_t>(copy), GuestToHost<uint8_t>(object), size);
    }
  } catch (...) {
    OperatorDelete(copy);
    throw;
  }
  GuestException exception(copy, throwInfo.address());
  if (const uint32_t destructor = throwInfo->destructor) CallIndirect<void>(destructor, object);
  throw exception;
}
TITLE_ENTRY(CxxThrow);

}  // namespace rex::crt
