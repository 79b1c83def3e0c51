/*
 * Keeps a byte queue in one heap block: the unread bytes sit at data[readPos, readPos + available)
 * inside capacity, with one spare byte in every block allocated here. Writers either copy in with
 * put, which is bounded by the current capacity, or with append, which grows the block; put fills
 * the free space and commits it. Readers take everything with takeAll, or one item ending in the
 * optional end-of-line sequence with takeItem. The pointers those return point into data, so they
 * stay valid only until the next write, reserve or compaction.
 */
#include "payment_core/byte_queue.h"

#include <climits>
#include <cstring>
#include <utility>

#include "payment_core/core_memory.h"
#include "payment_core/result_codes.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

ByteQueue::~ByteQueue() {
    coreFree(data);
    coreFree(eol);
}

// A new block is made only when the size changes or there is none. Any unread bytes are discarded
// either way, and on a failed allocation the old block is kept.
int ByteQueue::allocate(int size) {
    if (size != capacity || !data) {
        auto* block = static_cast<char*>(coreAllocate(static_cast<std::size_t>(size) + 1));
        if (!block) return kOutOfMemory;
        coreFree(data);
        data = block;
        capacity = size;
    }
    clear();
    return kOk;
}

void ByteQueue::clear() {
    readPos = 0;
    available = 0;
}

// The sequence is copied with a terminator, and the old copy is freed only after the new one
// succeeds. A length of 0 or less clears it, and then takeItem returns everything.
int ByteQueue::setEol(const char* bytes, int length) {
    char* copy = nullptr;
    if (length > 0) {
        copy = static_cast<char*>(coreAllocate(static_cast<std::size_t>(length) + 1));
        if (!copy) return kOutOfMemory;
        std::memcpy(copy, bytes, static_cast<std::size_t>(length));
        copy[length] = 0;
    }
    coreFree(eol);
    eol = copy;
    eolLength = length > 0 ? length : 0;
    return kOk;
}

void ByteQueue::compact() {
    if (readPos == 0) return;
    if (available) std::memmove(data, data + readPos, static_cast<std::size_t>(available));
    readPos = 0;
}

char* ByteQueue::freeSpace() {
    compact();
    return data + available;
}

int ByteQueue::put(const char* bytes, int length) {
    const int n = length < freeBytes() ? length : freeBytes();
    if (n <= 0) return 0;
    std::memcpy(freeSpace(), bytes, static_cast<std::size_t>(n));
    commit(n);
    return n;
}

// There are three cases: the room after the unread bytes suffices, compacting frees enough, or the
// block grows to at least 1.5 times capacity, capped at INT_MAX - 1. For example, capacity 1000,
// available 900 and length 200 need 1100, so the block grows to 1500.
int ByteQueue::reserve(int length) {
    if (length <= capacity - readPos - available) return kOk;
    // This rejects any request where available + length would go past INT_MAX - 1.
    if (length > INT_MAX - 1 - available) return kOutOfMemory;
    const int needed = available + length;
    if (needed <= capacity) {
        compact();
        return kOk;
    }
    const long long half = static_cast<long long>(capacity) + capacity / 2;
    const int grown = half > needed ? (half < INT_MAX - 1 ? static_cast<int>(half) : INT_MAX - 1) : needed;
    auto* block = static_cast<char*>(coreAllocate(static_cast<std::size_t>(grown) + 1));
    if (!block) return kOutOfMemory;
    if (available) std::memcpy(block, data + readPos, static_cast<std::size_t>(available));
    coreFree(data);
    data = block;
    capacity = grown;
    readPos = 0;
    return kOk;
}

int ByteQueue::append(const char* bytes, int length) {
    if (length <= 0) return kOk;
    if (reserve(length)) return kOutOfMemory;
    std::memcpy(data + readPos + available, bytes, static_cast<std::size_t>(length));
    available += length;
    return kOk;
}

// A count of available or more empties the queue; a count of 0 or less does nothing.
void ByteQueue::consume(int n) {
    if (n >= available) {
        clear();
        return;
    }
    if (n <= 0) return;
    readPos += n;
    available -= n;
}

// The end-of-line sequence is not swapped and stays with each queue.
void ByteQueue::swapBlocks(ByteQueue& other) noexcept {
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(readPos, other.readPos);
    std::swap(available, other.available);
}

// The item excludes the separator. For example, with "\r\n" set, "ab\r\ncd" yields "ab" of length
// 2, and 2 bytes stay unread. With no match, the queue compacts and keeps the bytes for later.
bool ByteQueue::takeItem(const char*& bytes, int& length) {
    if (available == 0) return false;
    const char* start = data + readPos;
    if (eolLength == 0) return takeAll(bytes, length);
    for (int i = 0; i + eolLength <= available; ++i) {
        if (start[i] == eol[0] && std::memcmp(start + i, eol, static_cast<std::size_t>(eolLength)) == 0) {
            bytes = start;
            length = i;
            readPos += i + eolLength;
            available -= i + eolLength;
            if (available == 0) readPos = 0;
            return true;
        }
    }
    compact();
    return false;
}

bool ByteQueue::takeAll(const char*& bytes, int& length) {
    if (available == 0) return false;
    bytes = data + readPos;
    length = available;
    readPos = 0;
    available = 0;
    return true;
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
