/*
 * Accounts for unpacking memory and supplies the buffers. The two classes do not call each other:
 * a caller takes ByteBuffer::footprint(n) bytes from the budget, allocates the buffer, and gives
 * the same amount back after reset. The limits and the last peak are shared by the whole process;
 * the limits are a plain object, so set them before threads read them.
 */
#include "install/extract_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <sys/mman.h>

namespace tw::install_detail {

namespace {

std::atomic<uint64_t> lastPeak{0};

// Buffers from this size up are mapped in 2 MiB pages; smaller ones come from the heap.
constexpr size_t kHugePage = 2u << 20;

}  // namespace

UnpackLimits& unpack_limits() {
    static UnpackLimits limits;
    return limits;
}

uint64_t last_unpack_peak() { return lastPeak.load(); }

void set_last_unpack_peak(uint64_t bytes) { lastPeak.store(bytes); }

bool MemoryBudget::take(uint64_t n) {
    // Refused before waiting, because a request above the whole cap could never be met.
    if (n > cap_) return false;
    std::unique_lock lock(mu_);
    ++waiting_;
    freed_.wait(lock, [&] { return cap_ - used_ >= n; });
    --waiting_;
    used_ += n;
    peak_ = std::max(peak_, used_);
    return true;
}

void MemoryBudget::give(uint64_t n) {
    if (n == 0) return;
    {
        std::lock_guard lock(mu_);
        used_ -= std::min(n, used_);
    }
    // Waiters may want different amounts, so each has to recheck whether its own request fits now.
    freed_.notify_all();
}

bool MemoryBudget::wanted() const {
    std::lock_guard lock(mu_);
    return waiting_ > 0;
}

uint64_t MemoryBudget::peak() const {
    std::lock_guard lock(mu_);
    return peak_;
}

size_t ByteBuffer::footprint(size_t n) {
    // At least 1, so malloc is not asked for zero bytes, where a null result would look like a
    // failure. From 2 MiB up the size is rounded to whole huge pages: 3 MiB gives 4 MiB.
    if (n < kHugePage) return std::max<size_t>(n, 1);
    return (n + kHugePage - 1) / kHugePage * kHugePage;
}

bool ByteBuffer::allocate(size_t n) {
    reset();
    const size_t length = footprint(n);
    if (length < kHugePage) {
        data_ = static_cast<char*>(std::malloc(length));
        if (!data_) return false;
        size_ = n;
        return true;
    }
    // One huge page more than needed, so that the buffer can start on a 2 MiB boundary.
    const size_t span = length + kHugePage;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    auto start = reinterpret_cast<uintptr_t>(p);
    // For a 2 MiB buffer the span is 4 MiB. If it starts at 3 MiB, aligned is 4 MiB, and the 1 MiB
    // before it and the 1 MiB after 6 MiB are unmapped.
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    if (const size_t tail = start + span - (aligned + length); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    data_ = reinterpret_cast<char*>(aligned);
    (void)::madvise(data_, length, MADV_HUGEPAGE);  // a hint: without it the buffer still works
    size_ = n;
    mapped_ = length;
    return true;
}

void ByteBuffer::reset() {
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

}  // namespace tw::install_detail
