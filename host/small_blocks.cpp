#include "host/small_blocks.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace host {
namespace {

// Blocks up to this size are slotted; larger ones go to the C library. A
// variable's occurrence list grows through 40, 80 and 160 bytes.
constexpr uint64_t largest_small_block = 256;
constexpr uint64_t slot_step = 4;
constexpr uint64_t class_count = largest_small_block / slot_step;
// A slab is mapped at a multiple of its size, so a block's slab is its
// address rounded down; its pages are only taken as slots are first used.
constexpr uintptr_t slab_bytes = uintptr_t{1} << 20;
constexpr uintptr_t page_bytes = 4096;
// Where the slots begin, after the header: a multiple of every alignment a
// slotted block may have, so that slots of a size that is a multiple of the
// block's alignment keep it.
constexpr uintptr_t first_slot_offset = 64;

struct FreeSlot {
  FreeSlot* next;
};

// A slab's header, at its start. A slab with room is on its class's list.
struct Slab {
  Slab* previous;
  Slab* next;
  FreeSlot* free;
  char* fresh;
  uint64_t live;
  uint64_t slot_bytes;
  bool listed;
};
static_assert(sizeof(Slab) <= first_slot_offset);

struct Slabs {
  std::mutex lock;
  Slab* with_room[class_count] = {};
};

uint64_t slot_bytes(uint64_t size, uint64_t alignment) {
  const uint64_t step = alignment > slot_step ? alignment : slot_step;
  const uint64_t rounded = (size + step - 1) / step * step;
  return rounded < sizeof(FreeSlot) ? sizeof(FreeSlot) : rounded;
}

uint64_t class_of(uint64_t bytes) { return bytes / slot_step - 1; }

// The lock is taken around fork, so that a child forked while another
// thread allocates finds the slabs whole and the lock free.
Slabs& slabs() {
  static Slabs* const instance = [] {
    auto* made = new Slabs;
    pthread_atfork([] { slabs().lock.lock(); }, [] { slabs().lock.unlock(); }, [] { slabs().lock.unlock(); });
    return made;
  }();
  return *instance;
}

char* slab_end(Slab* slab) { return reinterpret_cast<char*>(slab) + slab_bytes; }

bool has_room(const Slab* slab) {
  return slab->free != nullptr ||
         static_cast<uint64_t>(slab_end(const_cast<Slab*>(slab)) - slab->fresh) >= slab->slot_bytes;
}

void list_slab(Slab*& head, Slab* slab) {
  slab->previous = nullptr;
  slab->next = head;
  if (head != nullptr) head->previous = slab;
  head = slab;
  slab->listed = true;
}

void unlist_slab(Slab*& head, Slab* slab) {
  if (slab->previous != nullptr)
    slab->previous->next = slab->next;
  else
    head = slab->next;
  if (slab->next != nullptr) slab->next->previous = slab->previous;
  slab->listed = false;
}

// A fresh slab at a multiple of its size: twice the size is mapped and the
// ends outside the aligned slab are given back.
Slab* map_slab(uint64_t bytes) {
  void* mapped = mmap(nullptr, 2 * slab_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + slab_bytes - 1) & ~(slab_bytes - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + slab_bytes < start + 2 * slab_bytes)
    munmap(reinterpret_cast<void*>(aligned + slab_bytes), start + 2 * slab_bytes - aligned - slab_bytes);
  auto* slab = reinterpret_cast<Slab*>(aligned);
  slab->free = nullptr;
  slab->fresh = reinterpret_cast<char*>(aligned + first_slot_offset);
  slab->live = 0;
  slab->slot_bytes = bytes;
  return slab;
}

// A slab whose every slot is free gives its pages back (all but the
// header's), and is carved again from the start: a formula's occurrence
// lists, released whole once the search has its own copy, no longer hold
// their memory through the search.
void empty_slab(Slab* slab) {
  const auto start = reinterpret_cast<uintptr_t>(slab);
  madvise(reinterpret_cast<void*>(start + page_bytes), slab_bytes - page_bytes, MADV_DONTNEED);
  slab->free = nullptr;
  slab->fresh = reinterpret_cast<char*>(start + first_slot_offset);
}

void* take_slot(Slab*& head, Slab* slab) {
  void* slot;
  if (slab->free != nullptr) {
    slot = slab->free;
    slab->free = slab->free->next;
  } else {
    slot = slab->fresh;
    slab->fresh += slab->slot_bytes;
  }
  ++slab->live;
  if (!has_room(slab)) unlist_slab(head, slab);
  return slot;
}

}  // namespace

bool is_small_block(uint64_t size, uint64_t alignment) {
  return alignment <= first_slot_offset && alignment <= alignof(std::max_align_t) &&
         slot_bytes(size, alignment) <= largest_small_block;
}

void* allocate_small_block(uint64_t size, uint64_t alignment) {
  const uint64_t bytes = slot_bytes(size, alignment);
  Slabs& all = slabs();
  std::lock_guard<std::mutex> held(all.lock);
  Slab*& head = all.with_room[class_of(bytes)];
  if (head == nullptr) {
    Slab* slab = map_slab(bytes);
    if (slab == nullptr) return nullptr;
    list_slab(head, slab);
  }
  return take_slot(head, head);
}

void release_small_block(void* block, uint64_t size, uint64_t alignment) {
  const uint64_t bytes = slot_bytes(size, alignment);
  Slabs& all = slabs();
  std::lock_guard<std::mutex> held(all.lock);
  Slab*& head = all.with_room[class_of(bytes)];
  auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(slab_bytes - 1));
  auto* slot = static_cast<FreeSlot*>(block);
  slot->next = slab->free;
  slab->free = slot;
  if (--slab->live == 0) empty_slab(slab);
  if (!slab->listed) list_slab(head, slab);
}

}  // namespace host
