#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vozor::platform {
namespace {

// Resident pages among the whole pages inside the blocks (their first and last pages may hold
// the allocator's own records).
std::size_t resident_pages(const std::vector<void*>& blocks, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::size_t resident = 0;
    for (void* block : blocks) {
        const auto start = (reinterpret_cast<std::uintptr_t>(block) + 2 * page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(block) + size - page) & ~(page - 1);
        std::vector<unsigned char> pages((end - start) / page);
        if (::mincore(reinterpret_cast<void*>(start), end - start, pages.data()) == 0) {
            for (const unsigned char flags : pages) {
                resident += flags & 1;
            }
        }
    }
    return resident;
}

// Blocks small enough for the heap, each followed by a small live block, so that freeing them
// leaves holes that the heap cannot hand back by shrinking from its top.
TEST(Heap, FreedBlocksBetweenLiveOnesGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks in quarantine";
#endif
    constexpr std::size_t kBlocks = 64;
    constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<void*> holes;
    std::vector<void*> live;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        void* block = std::malloc(kBlockSize);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlockSize);
        holes.push_back(block);
        live.push_back(std::malloc(64));
    }
    for (void* block : holes) {
        std::free(block);
    }
    ASSERT_GT(resident_pages(holes, kBlockSize), 0u) << "freed holes stay resident";

    return_free_heap();

    EXPECT_EQ(resident_pages(holes, kBlockSize), 0u);
    for (void* block : live) {
        std::free(block);
    }
}

}  // namespace
}  // namespace vozor::platform
