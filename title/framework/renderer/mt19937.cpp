#include "framework/renderer/mt19937.h"

namespace title::framework {

namespace {
constexpr int kWords = 624;
constexpr int kShift = 397;
constexpr double kFloatScale = 2147483648.0;

void Regenerate(Mt19937& g) {
  for (int i = 0; i < kWords; ++i) {
    const uint32_t y = (uint32_t{g.state[i]} & 0x80000000u) | (uint32_t{g.state[(i + 1) % kWords]} & 0x7FFFFFFFu);
    uint32_t next = uint32_t{g.state[(i + kShift) % kWords]} ^ (y >> 1);
    if (y & 1) next ^= 0x9908B0DFu;
    g.state[i] = next;
  }
  g.index = 0;
}
}  // namespace

void Mt19937SeedBody(GuestPtr<Mt19937> generator, uint32_t seed) {
  Mt19937& g = *generator;
  if (seed == 0) seed = kMt19937DefaultSeed;
  g.state[0] = seed;
  for (uint32_t i = 1; i < kWords; ++i) {
    const uint32_t previous = g.state[i - 1];
    g.state[i] = 1812433253u * (previous ^ (previous >> 30)) + i;
  }
  g.index = kWords;
}
TITLE_ENTRY(Mt19937Seed);

int32_t Mt19937NextBody(GuestPtr<Mt19937> generator) {
  Mt19937& g = *generator;
  if (g.index >= kWords) Regenerate(g);
  uint32_t y = g.state[g.index];
  g.index = g.index + 1;
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return static_cast<int32_t>(y & 0x7FFFFFFFu);
}
TITLE_ENTRY(Mt19937Next);

int32_t Mt19937NextInRangeBody(GuestPtr<Mt19937> generator, uint32_t range) {
  const uint32_t value = static_cast<uint32_t>(Mt19937Next(generator));
  return range == 0 ? 0 : static_cast<int32_t>(value % range);
}
TITLE_ENTRY(Mt19937NextInRange);

float Mt19937NextFloatBody(GuestPtr<Mt19937> generator) {
  return static_cast<float>(static_cast<double>(Mt19937Next(generator)) / kFloatScale);
}
TITLE_ENTRY(Mt19937NextFloat);

}  // namespace title::framework
