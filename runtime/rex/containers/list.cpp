#include "rex/containers/list.h"

#include <cstring>
#include <vector>

#include "rex/crt.h"

namespace rex::stl {
namespace {
void Link(uint32_t node, uint32_t next, uint32_t previous) {
  Store<uint32_t>(node, next);
  Store<uint32_t>(node + 4, previous);
}
}  // namespace

void ListConstruct(GuestPtr<StlList> l, uint32_t value_size) {
  std::memset(l.get(), 0, sizeof(StlList));
  uint32_t proxy = crt::OperatorNew(4);
  Store<uint32_t>(proxy, l.address());
  l->proxy = proxy;
  uint32_t size = ListNodeSize(value_size);
  uint32_t head;
  try {
    head = crt::OperatorNew(size);
  } catch (...) {
    crt::OperatorDelete(proxy);
    l->proxy = 0;
    throw;
  }
  std::memset(GuestToHost(head), 0, size);
  Link(head, head, head);
  l->head = head;
}

uint32_t ListInsert(GuestPtr<StlList> l, uint32_t before, uint32_t value_size, const void* value) {
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + value_size);
  uint32_t size = ListNodeSize(value_size);
  uint32_t node = crt::OperatorNew(size);
  std::memset(GuestToHost(node), 0, size);
  std::memcpy(GuestToHost(ListValue(node)), copy.data(), value_size);
  uint32_t previous = ListPrevious(before);
  Link(node, before, previous);
  Store<uint32_t>(previous, node);      // previous->next
  Store<uint32_t>(before + 4, node);    // before->previous
  l->count = l->count + 1;
  return node;
}

uint32_t ListErase(GuestPtr<StlList> l, uint32_t node) {
  if (node == l->head) return node;
  uint32_t next = ListNext(node);
  uint32_t previous = ListPrevious(node);
  Store<uint32_t>(previous, next);
  Store<uint32_t>(next + 4, previous);
  crt::OperatorDelete(node);
  l->count = l->count - 1;
  return next;
}

void ListClear(GuestPtr<StlList> l) {
  uint32_t head = l->head;
  if (!head) return;
  for (uint32_t node = ListNext(head); node != head;) {
    uint32_t next = ListNext(node);
    crt::OperatorDelete(node);
    node = next;
  }
  Link(head, head, head);
  l->count = 0;
}

void ListDestroy(GuestPtr<StlList> l) {
  ListClear(l);
  crt::OperatorDelete(l->head);
  l->head = 0;
  crt::OperatorDelete(l->proxy);
  l->proxy = 0;
}

}  // namespace rex::stl
