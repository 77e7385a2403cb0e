#include <atomic>

#include "rex/gfx/backend.h"

namespace rex::gfx {

namespace {

std::unique_ptr<Backend> CreateBuiltInBackend() { return CreateSoftwareBackend(); }

std::atomic<std::unique_ptr<Backend> (*)()> g_factory{&CreateBuiltInBackend};

}  // namespace

void SetDefaultBackendFactory(std::unique_ptr<Backend> (*factory)()) {
  g_factory.store(factory ? factory : &CreateBuiltInBackend);
}

std::unique_ptr<Backend> CreateDefaultBackend() { return g_factory.load()(); }

}  // namespace rex::gfx
