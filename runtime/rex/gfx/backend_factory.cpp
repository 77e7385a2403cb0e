#include <atomic>

#include "rex/gfx/backend.h"

namespace rex::gfx {

// The software back end is defined with the drawing code; until that code is linked in, devices have no
// default back end and their creation fails (tests set a factory of their own).
[[gnu::weak]] std::unique_ptr<Backend> CreateSoftwareBackend();

namespace {

std::unique_ptr<Backend> CreateBuiltInBackend() {
  if (&CreateSoftwareBackend == nullptr) return nullptr;
  return CreateSoftwareBackend();
}

std::atomic<std::unique_ptr<Backend> (*)()> g_factory{&CreateBuiltInBackend};

}  // namespace

void SetDefaultBackendFactory(std::unique_ptr<Backend> (*factory)()) {
  g_factory.store(factory ? factory : &CreateBuiltInBackend);
}

std::unique_ptr<Backend> CreateDefaultBackend() { return g_factory.load()(); }

}  // namespace rex::gfx
