#include "framework/util/random.h"

#include <vector>

#include "rex/image.h"
#include "rex/startup/startup.h"

namespace title::framework {

namespace {
const rex::image::SyntheticData kGenerator{std::vector<uint8_t>(sizeof(Mt19937)), "GlobalRandomGenerator"};
}  // namespace

GuestPtr<Mt19937> GlobalRandomGenerator() { return kGenerator.As<Mt19937>(); }

int32_t GlobalRandomBody() { return Mt19937Next(GlobalRandomGenerator()); }
TITLE_ENTRY(GlobalRandom);

int32_t GlobalRandomIntBody(int32_t range) {
  return Mt19937NextInRange(GlobalRandomGenerator(), static_cast<uint32_t>(range));
}
TITLE_ENTRY(GlobalRandomInt);

float GlobalRandomFloatBody(float max) { return Mt19937NextFloat(GlobalRandomGenerator()) * max; }
TITLE_ENTRY(GlobalRandomFloat);

void SeedGlobalRandomBody(uint32_t seed) { Mt19937Seed(GlobalRandomGenerator(), seed); }
TITLE_ENTRY(SeedGlobalRandom);

void InitGlobalRandomBody() { Mt19937Seed(GlobalRandomGenerator(), kMt19937DefaultSeed); }
TITLE_ENTRY(InitGlobalRandom);

namespace {
struct InitialiserRegistrar {
  InitialiserRegistrar() { rex::startup::AddInitialiser(rex::startup::InitGroup::kFramework, InitGlobalRandom); }
};
const InitialiserRegistrar g_initialiser_registrar;
}  // namespace

}  // namespace title::framework
