// Shared pieces of the system-service tests: scratch guest memory (from the kernel tests) and guest
// wide texts.
#pragma once

#include <string>
#include <string_view>

#include "../kernel/kernel_test.h"
#include "rex/containers/string.h"
#include "rex/platform/notifications.h"

namespace rex::platform::test {

// Public, so the title doubles of the tests can use the scratch memory too.
class PlatformTest : public kernel::test::KernelTest {
 public:
  using KernelTest::Alloc;
  using KernelTest::AllocRecord;

  // A terminated big-endian wide text holding utf8.
  GuestPtr<char16_t> Wide(std::string_view utf8) {
    std::u16string text = stl::Utf8ToUtf16(utf8);
    GuestPtr<char16_t> p(Alloc(static_cast<uint32_t>(text.size() + 1) * 2));
    auto* chars = reinterpret_cast<be<uint16_t>*>(p.get());
    for (size_t i = 0; i < text.size(); ++i) chars[i].set(text[i]);
    return p;
  }
  // The wide text at p, up to its terminator or count characters.
  std::string ReadWide(GuestPtr<char16_t> p, size_t count = 256) {
    std::u16string text;
    auto* chars = reinterpret_cast<const be<uint16_t>*>(p.get());
    for (size_t i = 0; i < count && chars[i].get() != 0; ++i) text.push_back(static_cast<char16_t>(chars[i].get()));
    return stl::Utf16ToUtf8(text);
  }
  template <typename T>
  GuestPtr<be<T>> Word(T value = 0) {
    GuestPtr<be<T>> p(Alloc(sizeof(T)));
    p->set(value);
    return p;
  }

  struct Delivered {
    uint32_t id;
    uint32_t param;
    bool operator==(const Delivered&) const = default;
  };
  // Everything queued on the listener, in delivery order.
  std::vector<Delivered> Drain(uint32_t listener, uint32_t filter = 0) {
    std::vector<Delivered> out;
    auto id = Word<uint32_t>();
    auto param = Word<uint32_t>();
    while (XNotifyGetNext(listener, filter, id, param)) out.push_back({id->get(), param->get()});
    return out;
  }
};

}  // namespace rex::platform::test
