#include "tests/package/Heap.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace tarnex::test {

std::atomic<size_t> g_largestAllocation = 0;
std::atomic<size_t> g_allocationLimit = SIZE_MAX;
std::atomic<void (*)(const char*, size_t)> g_onFree = nullptr;

}  // namespace tarnex::test

using namespace tarnex::test;

void* operator new(size_t size) {
    if (size > g_largestAllocation) g_largestAllocation = size;
    if (void* block = size <= g_allocationLimit ? std::malloc(size ? size : 1) : nullptr) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, size_t size) noexcept {
    if (const auto inspect = g_onFree.load(); inspect && block) inspect(static_cast<const char*>(block), size);
    std::free(block);
}
