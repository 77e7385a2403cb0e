#include "rex/startup/startup.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "rex/calls.h"
#include "rex/crt.h"

namespace rex::startup {
namespace {

struct Lists {
  std::mutex mutex;
  std::vector<Initialiser> initialisers;  // in order of addition
  std::vector<uint32_t> exit_functions;   // in order of registration
};

Lists& State() {
  static auto* lists = new Lists();
  return *lists;
}

}  // namespace

void AddInitialiser(InitGroup group, uint32_t function, std::string name) {
  Lists& s = State();
  std::lock_guard lock(s.mutex);
  s.initialisers.push_back(Initialiser{group, function, std::move(name)});
}

std::vector<Initialiser> Initialisers() {
  Lists& s = State();
  std::vector<Initialiser> ordered;
  {
    std::lock_guard lock(s.mutex);
    ordered = s.initialisers;
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Initialiser& a, const Initialiser& b) { return a.group < b.group; });
  return ordered;
}

void RunInitialisers() {
  for (const Initialiser& initialiser : Initialisers()) CallIndirect<void>(initialiser.function);
}

int32_t AtExitBody(uint32_t function) {
  Lists& s = State();
  std::lock_guard lock(s.mutex);
  if (s.exit_functions.size() >= kExitListCapacity) return -1;
  try {
    s.exit_functions.push_back(function);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}
TITLE_ENTRY(AtExit);

void RunExitList() {
  Lists& s = State();
  for (;;) {
    uint32_t function;
    {
      std::lock_guard lock(s.mutex);
      if (s.exit_functions.empty()) return;
      function = s.exit_functions.back();
      s.exit_functions.pop_back();
    }
    CallIndirect<void>(function);
  }
}

size_t ExitListSize() {
  Lists& s = State();
  std::lock_guard lock(s.mutex);
  return s.exit_functions.size();
}

void VectorConstructIteratorBody(uint32_t first, uint32_t element_size, int32_t count, uint32_t constructor,
                                 uint32_t destructor) {
  int32_t built = 0;
  try {
    for (; built < count; ++built) CallIndirect<void>(constructor, first + static_cast<uint32_t>(built) * element_size);
  } catch (...) {
    VectorDestructIterator(first, element_size, built, destructor);
    throw;
  }
}
TITLE_ENTRY(VectorConstructIterator);

void VectorDestructIteratorBody(uint32_t first, uint32_t element_size, int32_t count, uint32_t destructor) {
  for (int32_t i = count - 1; i >= 0; --i) CallIndirect<void>(destructor, first + static_cast<uint32_t>(i) * element_size);
}
TITLE_ENTRY(VectorDestructIterator);

void ConstructTable(uint32_t first, uint32_t element_size, int32_t count, uint32_t constructor, uint32_t destructor,
                    uint32_t exit_function) {
  VectorConstructIterator(first, element_size, count, constructor, destructor);
  AtExit(exit_function);
}

uint32_t ConstructOnHeap(uint32_t size, uint32_t constructor) {
  uint32_t block = crt::OperatorNew(size);
  try {
    CallIndirect<void>(constructor, block);
  } catch (...) {
    crt::OperatorDelete(block);
    throw;
  }
  return block;
}

void ResetStartupLists() {
  Lists& s = State();
  std::lock_guard lock(s.mutex);
  // The first reset comes after every registrar at namespace scope has run: what is registered then is
  // the program's own list, kept; what a test added later is dropped.
  static const std::vector<Initialiser> program_initialisers = s.initialisers;
  s.initialisers = program_initialisers;
  s.exit_functions.clear();
}

}  // namespace rex::startup
