/*
 * A small-buffer byte string used across the core. data() points at the inline array while heap_
 * is null and at the heap block otherwise. capacity_ counts usable bytes without the terminating
 * NUL, and length_ never exceeds it. assign does the growing; append, removePrefix, removeLast and
 * trim reshape the content in place and then call assign with a null source to set the new length
 * and terminator. Copying is disabled, and moving hands the heap block over and leaves the source
 * empty and inline.
 */
#pragma once
// The core's 8-bit string: up to N bytes live inline, longer content moves to one
// heap block that grows by half again each time. Content may hold NUL bytes and is
// always followed by a NUL. Every operation that can grow reports 200 on failure and
// leaves the previous content intact.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "payment_core/core_build.h"
#include "payment_core/core_memory.h"
#include "payment_core/result_codes.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

template <int N>
class InlineString {
    static_assert(N > 0, "an inline string holds at least one byte inline");

public:
    // Lengths stay representable as int, and capacity + 1 as a block size.
    static constexpr std::size_t kMaxLength = static_cast<std::size_t>(INT_MAX) - 1;

    InlineString() noexcept { clearInline(); }
    ~InlineString() { coreFree(heap_); }

    InlineString(const InlineString&) = delete;
    InlineString& operator=(const InlineString&) = delete;

    InlineString(InlineString&& other) noexcept { takeFrom(other); }
    // A self-move changes nothing; otherwise the own block is freed before the other's content is
    // taken over.
    InlineString& operator=(InlineString&& other) noexcept {
        if (this != &other) {
            coreFree(heap_);
            takeFrom(other);
        }
        return *this;
    }

    // Returns to the empty inline state with capacity N, giving back any heap block.
    void reset() noexcept {
        if (heap_) {
            coreFree(heap_);
            heap_ = nullptr;
        }
        clearInline();
        length_ = 0;
        capacity_ = N;
    }

    // A null source only resizes, keeping the bytes that were there.
    int assign(std::size_t len, const void* src) {
        if (len > kMaxLength) return kOutOfMemory;
        const int n = static_cast<int>(len);
        // Content that fits inline moves back out of the heap block. With a null source, the first
        // len bytes of the old block are kept, and the block is freed only after the copy. Example
        // with N = 20: assigning 15 bytes to a string holding 40 on the heap ends inline with
        // capacity 20.
        if (n <= N) {
            if (heap_) {
                // memmove also copes with a source that lies inside the inline array itself.
                std::memmove(inline_, src ? src : heap_, len);
                coreFree(heap_);
                heap_ = nullptr;
                capacity_ = N;
            } else if (src) {
                std::memmove(inline_, src, len);
            }
            inline_[n] = 0;
            length_ = n;
            return kOk;
        }
        // A new block is taken only when the content is inline or outgrows the current block;
        // shrinking within a heap block keeps that block and its capacity.
        if (!heap_ || n > capacity_) {
            // Example: 120 bytes gives a capacity of 180 and a block of 181 bytes with the NUL.
            // The cap at kMaxLength keeps capacity + 1 representable.
            const std::size_t grown = len + len / 2;
            const std::size_t capacity = grown > kMaxLength ? kMaxLength : grown;
            char* block;
            if (src) {
                // The old block stays alive until the copy is done: src may point into it.
                block = static_cast<char*>(coreAllocate(capacity + 1));
                if (!block) return kOutOfMemory;
                std::memcpy(block, src, len);
                coreFree(heap_);
            } else if (heap_) {
                // Resizing without a source keeps the existing block's bytes; when the
                // reallocation fails the function returns before heap_ or capacity_ change.
                block = static_cast<char*>(coreReallocate(heap_, capacity + 1));
                if (!block) return kOutOfMemory;
            } else {
                // Leaving the inline array: the current inline bytes are carried into the new
                // block, so a null source still keeps them.
                block = static_cast<char*>(coreAllocate(capacity + 1));
                if (!block) return kOutOfMemory;
                std::memcpy(block, inline_, static_cast<std::size_t>(length_));
            }
            heap_ = block;
            capacity_ = static_cast<int>(capacity);
        } else if (src) {
            // Same block and big enough: memmove, because src may overlap the content.
            std::memmove(heap_, src, len);
        }
        // On a pure resize, bytes between the old and the new length are not cleared; only the
        // terminator is written.
        heap_[n] = 0;
        length_ = n;
        return kOk;
    }

    // A null text gives the empty string.
    int assignCString(const char* text) { return text ? assign(std::strlen(text), text) : assign(0, nullptr); }

    // Room for `len` bytes in one block, so that appends up to it neither move nor copy the content.
    int reserve(std::size_t len) {
        if (len > kMaxLength) return kOutOfMemory;
        // Already fits in the buffer in use, so nothing changes. Unlike assign, a new block here
        // is sized exactly, with no half-again margin.
        if (len <= static_cast<std::size_t>(heap_ ? capacity_ : N)) return kOk;
        char* block = static_cast<char*>(heap_ ? coreReallocate(heap_, len + 1) : coreAllocate(len + 1));
        if (!block) return kOutOfMemory;
        // Coming from inline, the content and its NUL are copied into the new block.
        if (!heap_) std::memcpy(block, inline_, static_cast<std::size_t>(length_) + 1);
        heap_ = block;
        capacity_ = static_cast<int>(len);
        return kOk;
    }

    int append(const void* src, std::size_t n) {
        // A null or empty source appends nothing and reports success.
        if (!src || n == 0) return kOk;
        const std::size_t old = static_cast<std::size_t>(length_);
        // With room in the buffer in use, the bytes go straight behind the content.
        const std::size_t room = static_cast<std::size_t>(heap_ ? capacity_ : N) - old;
        // A source inside the own content takes the memmove path below even when there is room,
        // since the copy could overlap the bytes being written.
        if (n <= room && !contains(src)) {
            char* d = data();
            std::memcpy(d + old, src, n);
            d[old + n] = 0;
            length_ = static_cast<int>(old + n);
            return kOk;
        }
        // Written as a subtraction so that old + n cannot wrap.
        if (n > kMaxLength - old) return kOutOfMemory;
        // Growing may move the block, so a source inside our own content is re-found by offset.
        const bool own = contains(src);
        const std::size_t offset = own ? static_cast<std::size_t>(static_cast<const char*>(src) - data()) : 0;
        // Resizes while keeping the current bytes; the appended ones are written afterwards.
        // Example with N = 20: 18 bytes plus 5 is 23, so assign moves to a heap block with
        // capacity 34.
        const int result = assign(old + n, nullptr);
        if (result) return result;
        std::memmove(data() + old, own ? data() + offset : src, n);
        return kOk;
    }

    int appendChar(char c) { return append(&c, 1); }
    int appendCString(const char* text) { return text ? append(text, std::strlen(text)) : kOk; }

    // Decimal as "%d" writes it, whatever the locale.
    int appendInt(int value) { return appendNumber(value, 10, ""); }

    // to_chars writes lower-case digits, so 255 gives "0xff".
    int appendHex0x(unsigned value) { return appendNumber(value, 16, "0x"); }

#if PAYMENT_CORE_CHECKOUT
    int appendUnsigned(unsigned value) { return appendNumber(value, 10, ""); }
#endif

    // A null text appends nothing, not even the quotes; a failure stops at that piece and keeps
    // what was already appended.
    int appendQuoted(const char* text) {
        if (!text) return kOk;
        int result = appendChar('"');
        if (!result) result = appendCString(text);
        if (!result) result = appendChar('"');
        return result;
    }

    char* data() noexcept { return heap_ ? heap_ : inline_; }
    const char* data() const noexcept { return heap_ ? heap_ : inline_; }
    int length() const noexcept { return length_; }
    int capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return length_ == 0; }
    bool isInline() const noexcept { return heap_ == nullptr; }

    int removePrefix(int n) {
        // A count beyond the length clears the string; the bytes are shifted in place before
        // assign shortens it.
        if (n <= 0) return kOk;
        const int drop = n < length_ ? n : length_;
        std::memmove(data(), data() + drop, static_cast<std::size_t>(length_ - drop));
        return assign(static_cast<std::size_t>(length_ - drop), nullptr);
    }

    int removeLast() {
        // An empty string is left as it is.
        if (length_ > 0) assign(static_cast<std::size_t>(length_ - 1), nullptr);
        return kOk;
    }

    // Strips the byte from both ends; a string made only of that byte becomes empty. Example:
    // trim('"') on "\"ab\"" leaves ab.
    int trim(char byte) {
        const char* d = data();
        int begin = 0;
        int end = length_;
        while (begin < end && d[begin] == byte) ++begin;
        while (end > begin && d[end - 1] == byte) --end;
        if (begin == 0 && end == length_) return kOk;
        std::memmove(data(), data() + begin, static_cast<std::size_t>(end - begin));
        return assign(static_cast<std::size_t>(end - begin), nullptr);
    }

    // n = -1 compares as zero-terminated texts; otherwise length and bytes must match.
    bool equals(const char* text, int n = -1) const {
        // A null text compares as empty.
        if (!text) text = "";
        if (n == -1) return std::strcmp(data(), text) == 0;
        return n == length_ && std::memcmp(data(), text, static_cast<std::size_t>(n)) == 0;
    }

    // Searches the whole content, NUL bytes included; -1 when start is at or past the end.
    int indexOf(char byte, int start = 0) const {
        if (start < 0) start = 0;
        if (start >= length_) return -1;
        const void* hit = std::memchr(data() + start, static_cast<unsigned char>(byte), static_cast<std::size_t>(length_ - start));
        return hit ? static_cast<int>(static_cast<const char*>(hit) - data()) : -1;
    }

    int find(const char* text, int start = 0) const {
        if (start < 0) start = 0;
        if (start > length_) return -1;
        // A null or empty needle matches at 0, whatever start is.
        if (!text || !*text) return 0;
        const int n = static_cast<int>(std::strlen(text));
        const char* d = data();
        for (int i = start; i + n <= length_; ++i) {
            if (d[i] == text[0] && std::memcmp(d + i, text, static_cast<std::size_t>(n)) == 0) return i;
        }
        return -1;
    }

    // Searches backwards from pos clamped to the last byte; a negative pos finds nothing.
    int lastIndexOf(char byte, int pos) const {
        if (length_ == 0) return -1;
        for (int i = pos < length_ - 1 ? pos : length_ - 1; i >= 0; --i) {
            if (data()[i] == byte) return i;
        }
        return -1;
    }

    int lastIndexOf(const char* text, int pos) const {
        if (!text || !*text) return 0;
        const int n = static_cast<int>(std::strlen(text));
        int i = pos < length_ - 1 ? pos : length_ - 1;
        // The start is pulled back so the whole needle fits; a needle longer than the content
        // finds nothing.
        if (i > length_ - n) i = length_ - n;
        for (; i >= 0; --i) {
            if (std::memcmp(data() + i, text, static_cast<std::size_t>(n)) == 0) return i;
        }
        return -1;
    }

    bool startsWith(const char* text) const {
        // A null prefix counts as matching.
        if (!text) return true;
        const std::size_t n = std::strlen(text);
        return n <= static_cast<std::size_t>(length_) && std::memcmp(data(), text, n) == 0;
    }

private:
    template <typename Number>
    int appendNumber(Number value, int base, const char* prefix) {
        // Room for a sign and ten digits of int, or "0x" and eight hex digits.
        char buffer[16];
        const std::size_t p = std::strlen(prefix);
        std::memcpy(buffer, prefix, p);
        const std::to_chars_result r = std::to_chars(buffer + p, buffer + sizeof buffer, value, base);
        // At most the buffer, which the compiler cannot tell from the result alone.
        const std::size_t n = std::min(static_cast<std::size_t>(r.ptr - buffer), sizeof buffer);
        return append(buffer, n);
    }

    // The first byte terminates the empty string; the last slot is the terminator of a string that
    // fills all N bytes.
    void clearInline() noexcept {
        inline_[0] = 0;
        inline_[N] = 0;
    }

    // A heap block is taken over by pointer, and inline content is copied. The source is left
    // empty with capacity N and no longer refers to the block.
    void takeFrom(InlineString& other) noexcept {
        heap_ = other.heap_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        if (heap_) {
            clearInline();
        } else {
            std::memcpy(inline_, other.inline_, sizeof inline_);
        }
        other.heap_ = nullptr;
        other.clearInline();
        other.length_ = 0;
        other.capacity_ = N;
    }

    bool contains(const void* p) const noexcept {
        const std::less_equal<const void*> le;
        // The end bound includes the terminator position; std::less_equal gives a total order even
        // for pointers into unrelated objects.
        return le(data(), p) && le(p, data() + length_);
    }

    // One byte beyond N for the terminator.
    char inline_[N + 1];
    char* heap_ = nullptr;
    int length_ = 0;
    int capacity_ = N;
};

using InlineString99 = InlineString<99>;
using InlineString20 = InlineString<20>;
using InlineString30 = InlineString<30>;
using InlineString50 = InlineString<50>;

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
