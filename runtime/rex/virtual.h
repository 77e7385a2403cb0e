// Virtual interfaces of title classes, each declared once.
//
// A polymorphic title object keeps the guest address of its vtable in its first word; slot n of the
// vtable (byte offset 4n) holds the guest address of a title function that takes the object first.
// One X-macro list per vtable names every slot the code knows: byte offset, name, result, parameter
// list (the object first, as GuestPtr<Class>) and the base implementation, which is a declared title
// function object (TITLE_FUNCTION, TITLE_FUNCTION_AUTO or TITLE_IMPORT) or REX_NO_BASE for a slot with
// no body of ours (each line of the list but the last ends in a backslash):
//
//   #define APP_BASE_VIRTUALS(X)
//     X(20, OnButtonPress, void, (GuestPtr<AppBase> app, int32_t dialogId, int32_t buttonId),
//       AppBaseEmptyHook)
//     X(40, RunUpdate, uint32_t, (GuestPtr<AppBase> app), AppBaseRunUpdate)
//     X(116, DrawFrame, uint32_t, (GuestPtr<AppBase> app), REX_NO_BASE)
//   REX_VIRTUAL_INTERFACE(AppBaseVt, 113, APP_BASE_VIRTUALS);
//
// The declaration goes after the class's layout and the title functions it names; entries are not
// named Image, ImageFor or Interface, which the declaration uses itself. It makes
// `struct AppBaseVt` with:
//   AppBaseVt::kSlotCount               113, the vtable's slots (the offsets lie below 4 * 113)
//   AppBaseVt::kRunUpdate               40, one slot constant per entry
//   AppBaseVt::RunUpdate(app)           calls slot +40 of app's guest vtable (rex::CallIndirect) with
//                                       exactly the declared types; the object may also be a
//                                       GuestPtr to a class that derives from AppBase through
//                                       GuestBase (rex/memory.h), never a raw address
//   AppBaseVt::RunUpdate.From(caller, app)   the same with a return address and caller registers
//   AppBaseVt::RunUpdate.Target(app)    the guest address in that slot of app's vtable
//   AppBaseVt::Image()                  the slot words: the base implementations' addresses, 0 for
//                                       REX_NO_BASE and for slots the list does not name (the title
//                                       image makes every 0 a trap slot that logs "unresolved guest
//                                       call")
//   AppBaseVt::ImageFor<GameApp>(AppBaseVt::RunUpdate.Bind(GameAppRunUpdate), ...)
//                                       a derived class's image: the base image with those slots
//                                       replaced
// The images go to the title image as they are:
//   const rex::image::Vtable kAppBaseVtable{0x82004A10, "AppBase", AppBaseVt::Image()};
//   const rex::image::SyntheticVtable kGameAppVtable{"GameApp", AppBaseVt::ImageFor<GameApp>(...)};
// (a vtable with no fixed guest address is a SyntheticVtable).
//
// A derived class that adds slots of its own declares its interface on top of its base's; the new
// slots follow the base's, and the base's entries stay reachable through the derived name:
//   #define GAME_APP_VIRTUALS(X) X(452, StartGame, void, (GuestPtr<GameApp> app), GameAppStartGame)
//   REX_VIRTUAL_INTERFACE_EXTENDS(GameAppVt, AppBaseVt, 114, GAME_APP_VIRTUALS);
//   GameAppVt::RunUpdate(game), GameAppVt::StartGame(game), GameAppVt::Image(),
//   GameAppVt::ImageFor<Cls>(GameAppVt::StartGame.Bind(...), AppBaseVt::RunUpdate.Bind(...))
//
// A class with several vtables (a listener part at +4 with a vtable of its own) declares one interface
// per vtable; each part's object type is its own (partial) layout struct. A class whose owner has not
// built it yet declares its interface with every entry REX_NO_BASE: the typed calls are what callers
// need, and no image is made from it.
//
// Checked at compile time: offsets are multiples of 4, below 4 * kSlotCount, and unique (in an
// extending interface, at or past the base's slots). A base implementation or a bound function has
// the slot's result type (for a GuestPtr result also a GuestPtr to a class derived from the slot's,
// as a derived class's deleting destructor returns its own object) and, after the object, the slot's
// parameter types; it may take fewer trailing parameters than the slot (the title's shared empty
// hooks take only the object, or nothing); its object parameter is a GuestPtr to the class of the
// image (the slot's class for Image(), the named class for ImageFor) or to a base of it.
// rex::kBindsToSlot is that check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rex/calls.h"
#include "rex/memory.h"

namespace rex {

// The base implementation of a slot with no body of ours.
struct NoBase {};
inline constexpr NoBase kNoBase{};

namespace detail {

// The signature of a declared title function object: its Signature type when it names one, else
// that of its call operator.
template <typename Call>
struct CallSignature {
  static constexpr bool kKnown = false;
};
template <typename C, typename R, typename... A>
struct CallSignature<R (C::*)(A...) const> {
  static constexpr bool kKnown = true;
  using Result = R;
  using Parameters = std::tuple<A...>;
};
template <typename R, typename... A>
struct CallSignature<R(A...)> {
  static constexpr bool kKnown = true;
  using Result = R;
  using Parameters = std::tuple<A...>;
};
template <typename Function>
struct SignatureOfFunction : CallSignature<void> {};
template <typename Function>
  requires requires { typename Function::Signature; }
struct SignatureOfFunction<Function> : CallSignature<typename Function::Signature> {};
template <typename Function>
  requires(!requires { typename Function::Signature; } && requires { &Function::operator(); })
struct SignatureOfFunction<Function> : CallSignature<decltype(&Function::operator())> {};
template <typename Function>
using SignatureOf = SignatureOfFunction<Function>;

template <typename T>
struct GuestPtrTarget {
  static constexpr bool kIsGuestPtr = false;
};
template <typename T>
struct GuestPtrTarget<GuestPtr<T>> {
  static constexpr bool kIsGuestPtr = true;
  using Type = T;
};

// Whether the parameter lists A and B agree in their first sizeof...(I) types.
template <typename A, typename B, size_t... I>
constexpr bool SameParameters(std::index_sequence<I...>) {
  return (std::is_same_v<std::tuple_element_t<I, A>, std::tuple_element_t<I, B>> && ...);
}

template <typename Tuple, typename Sequence>
struct DropFirst;
template <typename Tuple, size_t... I>
struct DropFirst<Tuple, std::index_sequence<I...>> {
  using Type = std::tuple<std::tuple_element_t<I + 1, Tuple>...>;
};

// How a function fits a slot of a Class object's vtable; each test names one thing that can be wrong.
template <typename Slot, typename Function, typename Class>
struct BindCheck {
  using Signature = SignatureOf<Function>;
  using SlotParameters = typename Slot::Parameters;   // after the object
  using Parameters = typename Signature::Parameters;  // the object first, when there is one
  static constexpr size_t kCount = std::tuple_size_v<Parameters>;

  // The slot's result type, or a GuestPtr to a class derived from the one the slot returns (a derived
  // class's deleting destructor returns its own object).
  static constexpr bool ResultMatches() {
    using Have = typename Signature::Result;
    using Want = typename Slot::Result;
    if constexpr (GuestPtrTarget<Have>::kIsGuestPtr && GuestPtrTarget<Want>::kIsGuestPtr) {
      return kGuestDerivesFrom<typename GuestPtrTarget<Have>::Type, typename GuestPtrTarget<Want>::Type>;
    } else {
      return std::is_same_v<Have, Want>;
    }
  }
  static constexpr bool FitsCount() { return kCount <= 1 + std::tuple_size_v<SlotParameters>; }
  static constexpr bool ObjectIsGuestPtr() {
    if constexpr (kCount == 0) {
      return true;
    } else {
      return GuestPtrTarget<std::tuple_element_t<0, Parameters>>::kIsGuestPtr;
    }
  }
  static constexpr bool ParametersMatch() {
    if constexpr (kCount <= 1 || !FitsCount()) {
      return FitsCount();
    } else {
      using Rest = typename DropFirst<Parameters, std::make_index_sequence<kCount - 1>>::Type;
      return SameParameters<Rest, SlotParameters>(std::make_index_sequence<kCount - 1>());
    }
  }
  static constexpr bool SignatureMatches() {
    return ResultMatches() && FitsCount() && ObjectIsGuestPtr() && ParametersMatch();
  }

  static constexpr bool ClassIsSlots() { return kGuestDerivesFrom<Class, typename Slot::Object>; }
  static constexpr bool ObjectMatches() {
    if constexpr (kCount == 0 || !ObjectIsGuestPtr()) {
      return ObjectIsGuestPtr();
    } else {
      return kGuestDerivesFrom<Class, typename GuestPtrTarget<std::tuple_element_t<0, Parameters>>::Type>;
    }
  }
  static constexpr bool kAll = SignatureMatches() && ClassIsSlots() && ObjectMatches();
};

template <typename Slot, typename Function, typename Class>
constexpr bool BindsToSlot() {
  if constexpr (!SignatureOf<Function>::kKnown) {
    return false;
  } else {
    return BindCheck<Slot, Function, Class>::kAll;
  }
}

}  // namespace detail

// True when a declared title function object of type Function may stand in slot Slot (the type of an
// interface entry, e.g. decltype(AppBaseVt::RunUpdate)) of the vtable of a Class object. This is the
// check that Image(), Bind and ImageFor make.
template <typename Slot, typename Function, typename Class = typename Slot::Object>
inline constexpr bool kBindsToSlot = detail::BindsToSlot<Slot, std::remove_cvref_t<Function>, Class>();

namespace detail {

// The checks with a message each (every failing one is reported).
template <typename Slot, typename Function>
constexpr void CheckSignature() {
  static_assert(SignatureOf<Function>::kKnown, "a slot takes a declared title function object");
  using Check = BindCheck<Slot, Function, typename Slot::Object>;
  static_assert(Check::ResultMatches(), "the function's result type differs from the slot's");
  static_assert(Check::FitsCount(), "the function takes more parameters than the slot");
  static_assert(Check::ObjectIsGuestPtr(), "the function's object parameter is not a GuestPtr");
  static_assert(Check::ParametersMatch(), "the function's parameter types differ from the slot's");
}

template <typename Slot, typename Function, typename Class>
constexpr void CheckBinding() {
  CheckSignature<Slot, Function>();
  using Check = BindCheck<Slot, Function, Class>;
  static_assert(Check::ClassIsSlots(), "the image's class is not the slot's class or derived from it");
  static_assert(Check::ObjectMatches(),
                "the function's object parameter is not a GuestPtr to the image's class or a base of it");
}

}  // namespace detail

// A function bound to a slot of an image, checked against the slot's signature.
template <typename Slot, typename Function>
struct SlotBinding {
  uint32_t address;
};

// One entry of a virtual interface: the typed call of slot Offset (see the top of this file).
template <typename Interface, uint32_t Offset, typename Signature>
class VirtualFunction {
  static_assert(sizeof(Signature) == 0, "a virtual's parameter list starts with its object, as GuestPtr<Class>");
};

template <typename Interface, uint32_t Offset, typename R, typename T, typename... Args>
class VirtualFunction<Interface, Offset, R(GuestPtr<T>, Args...)> {
 public:
  using Object = T;
  using Result = R;
  using Parameters = std::tuple<Args...>;
  using Owner = Interface;
  static constexpr uint32_t kOffset = Offset;

  R operator()(GuestPtr<T> object, Args... args) const {
    return CallIndirect<R>(Target(object), object, args...);
  }
  R From(const CallerInfo& caller, GuestPtr<T> object, Args... args) const {
    return CallIndirectFrom<R>(caller, Target(object), object, args...);
  }
  // The guest address that the object's vtable holds in this slot.
  static uint32_t Target(GuestPtr<T> object) { return Load<uint32_t>(Load<uint32_t>(object.address()) + Offset); }

  // A function for this slot of a derived class's image (see ImageFor). Its signature is checked here
  // against the slot's; its object parameter against the class that ImageFor names.
  template <typename Function>
  SlotBinding<VirtualFunction, Function> Bind(const Function& function) const {
    detail::CheckSignature<VirtualFunction, Function>();
    return {function.address()};
  }
};

namespace detail {

inline constexpr uint32_t kNoOffset = 0xFFFFFFFF;

// The offsets of a list end with kNoOffset.
template <size_t N>
constexpr bool OffsetsUnique(const uint32_t (&offsets)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) {
    for (size_t j = i + 1; j + 1 < N; ++j) {
      if (offsets[i] == offsets[j]) return false;
    }
  }
  return true;
}

template <typename Slot>
void PlaceBase(std::vector<uint32_t>&, const Slot&, NoBase) {}

template <typename Slot, typename Function>
void PlaceBase(std::vector<uint32_t>& slots, const Slot&, const Function& function) {
  CheckBinding<Slot, Function, typename Slot::Object>();
  slots[Slot::kOffset / 4] = function.address();
}

template <typename Slot>
struct BindingSlot;
template <typename Slot, typename Function>
struct BindingSlot<SlotBinding<Slot, Function>> {
  using Type = Slot;
  using Fn = Function;
};

template <typename... Bindings>
constexpr bool BindingsUnique() {
  constexpr uint32_t offsets[] = {BindingSlot<Bindings>::Type::kOffset..., kNoOffset};
  return OffsetsUnique(offsets);
}

template <typename Interface, typename Class, typename... Bindings>
std::vector<uint32_t> ImageWith(std::vector<uint32_t> slots, const Bindings&... bindings) {
  static_assert(BindingsUnique<Bindings...>(), "two functions are bound to one slot");
  (
      [&] {
        using Slot = typename BindingSlot<Bindings>::Type;
        static_assert(std::is_base_of_v<typename Slot::Owner, Interface>,
                      "a bound slot belongs to another interface than the image's");
        CheckBinding<Slot, typename BindingSlot<Bindings>::Fn, Class>();
        slots[Slot::kOffset / 4] = bindings.address;
      }(),
      ...);
  return slots;
}

}  // namespace detail
}  // namespace rex

// A slot with no body of ours (a trap slot in the image).
#define REX_NO_BASE ::rex::kNoBase

#define REX_VIRTUAL_ENTRY_(OFFSET, NAME, RESULT, PARAMS, BASE)                                          \
  static constexpr uint32_t k##NAME = (OFFSET);                                                         \
  static_assert((OFFSET) % 4 == 0, #NAME ": a slot offset is a multiple of 4");                         \
  static_assert((OFFSET) < 4 * kSlotCount, #NAME ": the slot lies past the end of the vtable");         \
  static_assert((OFFSET) >= kFirstOwnOffset, #NAME ": the slot lies among the base interface's slots"); \
  static constexpr ::rex::VirtualFunction<Interface, (OFFSET), RESULT PARAMS> NAME{};

#define REX_VIRTUAL_OFFSET_(OFFSET, NAME, RESULT, PARAMS, BASE) (OFFSET),

#define REX_VIRTUAL_PLACE_BASE_(OFFSET, NAME, RESULT, PARAMS, BASE) ::rex::detail::PlaceBase(slots, NAME, BASE);

#define REX_VIRTUAL_MEMBERS_(NAME, SLOT_COUNT, LIST, FIRST_SLOTS)                                      \
  using Interface = NAME;                                                                              \
  static constexpr uint32_t kSlotCount = (SLOT_COUNT);                                                 \
  static constexpr uint32_t kFirstOwnOffset = 4 * (FIRST_SLOTS);                                       \
  LIST(REX_VIRTUAL_ENTRY_)                                                                             \
  static constexpr uint32_t kOwnOffsets[] = {LIST(REX_VIRTUAL_OFFSET_)::rex::detail::kNoOffset};       \
  static_assert(::rex::detail::OffsetsUnique(kOwnOffsets), #NAME ": two entries share a slot");        \
  template <typename Class, typename... Bindings>                                                      \
  static std::vector<uint32_t> ImageFor(const Bindings&... bindings) {                                 \
    return ::rex::detail::ImageWith<NAME, Class>(Image(), bindings...);                                \
  }

// Declares the interface NAME of a vtable of SLOT_COUNT slots from the X-macro list LIST.
#define REX_VIRTUAL_INTERFACE(NAME, SLOT_COUNT, LIST)     \
  struct NAME {                                           \
    REX_VIRTUAL_MEMBERS_(NAME, SLOT_COUNT, LIST, 0)       \
    static std::vector<uint32_t> Image() {                \
      std::vector<uint32_t> slots(kSlotCount, 0);         \
      LIST(REX_VIRTUAL_PLACE_BASE_)                       \
      return slots;                                       \
    }                                                     \
  }

// Declares the interface NAME of a derived class's vtable: BASE_INTERFACE's slots, then LIST's, in
// SLOT_COUNT slots in all.
#define REX_VIRTUAL_INTERFACE_EXTENDS(NAME, BASE_INTERFACE, SLOT_COUNT, LIST)                       \
  struct NAME : BASE_INTERFACE {                                                                    \
    static_assert((SLOT_COUNT) >= BASE_INTERFACE::kSlotCount, #NAME ": fewer slots than its base"); \
    REX_VIRTUAL_MEMBERS_(NAME, SLOT_COUNT, LIST, BASE_INTERFACE::kSlotCount)                        \
    static std::vector<uint32_t> Image() {                                                          \
      std::vector<uint32_t> slots = BASE_INTERFACE::Image();                                        \
      slots.resize(kSlotCount, 0);                                                                  \
      LIST(REX_VIRTUAL_PLACE_BASE_)                                                                 \
      return slots;                                                                                 \
    }                                                                                               \
  }
