// The memory that unpacking a runtime may hold: entries up to a stated size are inflated whole
// in buffers whose bytes are taken from one budget shared by all threads; larger entries are
// streamed through fixed pieces.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tw::install_detail {

struct UnpackLimits {
    // Entries whose inflated size is at most this are inflated whole (with libdeflate).
    uint64_t wholeEntry = 64u << 20;
    // The whole-entry buffers (compressed and inflated bytes) of all threads together.
    uint64_t memoryCap = 256u << 20;
};

// The limits extract_runtime uses; tests lower them to make small archives take both paths.
UnpackLimits& unpack_limits();

// The most bytes the last extract_runtime held in whole-entry buffers at one time.
uint64_t last_unpack_peak();
void set_last_unpack_peak(uint64_t bytes);

// Bytes taken before a buffer is allocated and given back after it is freed. A thread waits
// for bytes only while it holds none, so the threads can never wait on each other in a ring.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t cap) : cap_(cap) {}

    uint64_t cap() const { return cap_; }
    // Waits until `n` bytes are free and takes them; false (nothing taken) when `n` exceeds the
    // cap.
    bool take(uint64_t n);
    void give(uint64_t n);
    // True while some thread waits for bytes: a thread that keeps buffers for its next entry
    // then gives them back.
    bool wanted() const;
    uint64_t peak() const;

private:
    const uint64_t cap_;
    mutable std::mutex mu_;
    std::condition_variable freed_;
    uint64_t used_ = 0;
    uint64_t peak_ = 0;
    int waiting_ = 0;
};

// A buffer of bytes that are not cleared. Large ones are mapped and asked for 2 MiB pages: a
// fresh 4 KiB page costs 10 to 15 microseconds on the virtual machines this runs on.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { reset(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // The bytes a buffer of `n` bytes holds: what a budget must be asked for.
    static size_t footprint(size_t n);
    // False when the memory cannot be had (the buffer is then empty).
    bool allocate(size_t n);
    void reset();
    char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // the length of the mapping, 0 when it came from the heap
};

}  // namespace tw::install_detail
