#include "rex/crt/random.h"

namespace rex::crt {
namespace {
thread_local uint32_t t_rand_state = 1;
}  // namespace

int32_t RandBody() {
  t_rand_state = t_rand_state * 214013u + 2531011u;
  return static_cast<int32_t>((t_rand_state >> 16) & kRandMax);
}
TITLE_ENTRY(Rand);

void SeedRandBody(uint32_t seed) { t_rand_state = seed; }
TITLE_ENTRY(SeedRand);

}  // namespace rex::crt
