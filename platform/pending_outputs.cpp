#include "pending_outputs.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree, kFilling, kHeld };

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

std::atomic<int> states[kSlots];
char paths[kSlots][kPathBytes];

}  // namespace

int AddPendingOutput(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= kPathBytes) return kNoPendingSlot;
    for (int slot = 0; slot < kSlots; ++slot) {
        int expected = kFree;
        if (!states[slot].compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(paths[slot], path, length + 1);
        states[slot].store(kHeld);
        return slot;
    }
    return kNoPendingSlot;
}

void RemovePendingOutput(int slot) {
    if (slot >= 0 && slot < kSlots) states[slot].store(kFree);
}

void ForEachPendingOutput(void (*remove)(const char* path)) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (states[slot].load() == kHeld) remove(paths[slot]);
    }
}
