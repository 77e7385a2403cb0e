#include "rex/memory.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rex/log.h"

namespace rex {
namespace {

constexpr uint32_t kGranuleShift = 16;

struct sigaction g_previous_segv;
uint8_t* g_fault_base = nullptr;

void OnFault(int sig, siginfo_t* info, void* ucontext) {
  auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  auto base = reinterpret_cast<uintptr_t>(g_fault_base);
  if (g_fault_base && addr >= base && addr - base < GuestMemory::kSize) {
    char text[64] = "guest access violation at ";
    static const char kHex[] = "0123456789ABCDEF";
    auto guest = static_cast<uint32_t>(addr - base);
    size_t n = std::strlen(text);
    for (int i = 7; i >= 0; --i) text[n++] = kHex[(guest >> (i * 4)) & 0xF];
    text[n++] = '\n';
    ssize_t ignored = write(STDERR_FILENO, text, n);
    (void)ignored;
    signal(SIGSEGV, SIG_DFL);  // the faulting access repeats and ends the process
    return;
  }
  // Not ours: hand it to whoever was there before.
  if (g_previous_segv.sa_flags & SA_SIGINFO) {
    if (g_previous_segv.sa_sigaction) {
      g_previous_segv.sa_sigaction(sig, info, ucontext);
      return;
    }
  } else if (g_previous_segv.sa_handler != SIG_DFL && g_previous_segv.sa_handler != SIG_IGN) {
    g_previous_segv.sa_handler(sig);
    return;
  }
  signal(SIGSEGV, SIG_DFL);
}

// The guest space is reserved before any other static initialiser could touch guest memory, so
// GuestBase() never sees it unset.
__attribute__((constructor(101))) void ReserveGuestSpaceFirst() { GuestMemory::Get(); }

uint64_t PageDown(uint64_t v) { return v & ~uint64_t{GuestMemory::kPageSize - 1}; }
uint64_t PageUp(uint64_t v) { return PageDown(v + GuestMemory::kPageSize - 1); }

}  // namespace

namespace detail {
constinit uint8_t* g_guest_base = nullptr;
}  // namespace detail

GuestMemory& GuestMemory::Get() {
  static GuestMemory* memory = new GuestMemory();  // lives as long as the process
  return *memory;
}

GuestMemory::GuestMemory() {
  void* p = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::fprintf(stderr, "Cannot reserve the 4 GiB guest address space: %s\n", std::strerror(errno));
    std::abort();
  }
  base_ = static_cast<uint8_t*>(p);
  detail::g_guest_base = base_;
}

void GuestMemory::InstallFaultHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_fault_base = Get().base();
  struct sigaction action = {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous_segv);
}

bool GuestMemory::Commit(uint32_t address, uint32_t size) {
  if (size == 0) return true;
  uint64_t begin = PageDown(address);
  uint64_t end = PageUp(uint64_t{address} + size);
  std::lock_guard lock(mutex_);
  if (begin < guest_map::kNullGuardEnd || end > kSize) {
    RuntimeLog().error("refused to commit guest range {:08X}+{:X}", address, size);
    return false;
  }
  if (mprotect(base_ + begin, end - begin, PROT_READ | PROT_WRITE) != 0) {
    RuntimeLog().error("cannot commit guest range {:08X}+{:X}: {}", address, size, std::strerror(errno));
    return false;
  }
  for (uint64_t g = begin >> kGranuleShift; g <= (end - 1) >> kGranuleShift; ++g) {
    committed_granules_[g / 64] |= uint64_t{1} << (g % 64);
  }
  return true;
}

void GuestMemory::Decommit(uint32_t address, uint32_t size) {
  if (size == 0) return;
  uint64_t begin = PageDown(address);
  uint64_t end = PageUp(uint64_t{address} + size);
  if (end > kSize) end = kSize;
  std::lock_guard lock(mutex_);
  madvise(base_ + begin, end - begin, MADV_DONTNEED);
  mprotect(base_ + begin, end - begin, PROT_NONE);
  // Forget granules that are now wholly decommitted.
  constexpr uint64_t kGranule = uint64_t{1} << kGranuleShift;
  for (uint64_t g = (begin + kGranule - 1) >> kGranuleShift; (g + 1) * kGranule <= end; ++g) {
    committed_granules_[g / 64] &= ~(uint64_t{1} << (g % 64));
  }
}

bool GuestMemory::Protect(uint32_t address, uint32_t size, bool writable) {
  uint64_t begin = PageUp(address);
  uint64_t end = PageDown(uint64_t{address} + size);
  if (begin >= end) return true;
  std::lock_guard lock(mutex_);
  if (mprotect(base_ + begin, end - begin, writable ? PROT_READ | PROT_WRITE : PROT_READ) != 0) {
    RuntimeLog().error("cannot change the protection of guest range {:08X}+{:X}: {}", address, size,
                       std::strerror(errno));
    return false;
  }
  return true;
}

void GuestMemory::Reset() {
  std::vector<uint32_t> granules;
  {
    std::lock_guard lock(mutex_);
    for (uint64_t word = 0; word < std::size(committed_granules_); ++word) {
      uint64_t bits = committed_granules_[word];
      while (bits) {
        int bit = __builtin_ctzll(bits);
        bits &= bits - 1;
        granules.push_back(static_cast<uint32_t>((word * 64 + bit) << kGranuleShift));
      }
    }
  }
  for (uint32_t g : granules) Decommit(g, 1u << kGranuleShift);
}

}  // namespace rex
