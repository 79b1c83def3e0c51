#pragma once
// The receive queue of a socket: a block in which received bytes wait until they form an item (a
// line or token ended by the EOL string, or, without an EOL, whatever is there). The socket's own
// queue is of a fixed size; the TLS level's input grows with append and keeps its block across
// reads, so that a steady stream reuses the same pages.

#include "payment_core/core_build.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

class ByteQueue {
public:
    ByteQueue() = default;
    ~ByteQueue();
    ByteQueue(const ByteQueue&) = delete;
    ByteQueue& operator=(const ByteQueue&) = delete;

    // A new, empty block of that many bytes (the same size only empties it); 200 on failure.
    int allocate(int size);
    void clear();
    // A copy of the EOL string; length 0 removes it. 200 on failure.
    int setEol(const char* bytes, int length);

    // Room behind the unread bytes; the unread bytes are moved to the front first.
    char* freeSpace();
    int freeBytes() const { return capacity - available; }
    void commit(int n) { available += n; }
    // Appends what fits; the number of bytes taken.
    int put(const char* bytes, int length);
    // Room for length bytes behind the unread ones, moving them down or growing the block by half
    // again when it is short; 200 on failure, with the queue as it was.
    int reserve(int length);
    // Appends all of bytes, which lie outside the queue; 200 on failure, with the queue as it was.
    int append(const char* bytes, int length);
    char* unread() const { return data + readPos; }
    // Drops the first n unread bytes.
    void consume(int n);
    // Trades blocks and their content with another queue; each keeps its EOL.
    void swapBlocks(ByteQueue& other) noexcept;

    // The next complete item: without an EOL everything queued, with one the bytes before its
    // first occurrence (the EOL is consumed). False when there is none.
    bool takeItem(const char*& bytes, int& length);
    // Everything queued, as one partial item.
    bool takeAll(const char*& bytes, int& length);

    char* data = nullptr;
    int capacity = 0;
    int readPos = 0;
    int available = 0;
    char* eol = nullptr;
    int eolLength = 0;

private:
    void compact();
};

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
