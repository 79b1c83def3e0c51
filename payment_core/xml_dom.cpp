/*
 * Appends typed records to one growable buffer and reads them back by offset. Each record starts
 * with an 8-byte header: the type byte, then its total size at byte 4, so the next record always
 * begins at offset + size. reset puts an empty prefix record at offset 0, which is why 0 can stand
 * for none in every link field. Each add method reserves its record through beginRecord, and
 * firstChild, nextChild and isElementStart walk the records, checking each with isRecord before
 * using its size.
 */
#include "payment_core/xml_dom.h"

#include <cstring>

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

int XmlDom::reset() {
    buffer.reset();
    expected_ = 0;
    cursor = 0;
    root = 0;
    int offset;
    // The leading prefix record has previous 0 and an empty prefix and namespace, so it takes 12 +
    // 1 + 1 = 14 bytes at offset 0. Its status is what reset returns.
    return addPrefix(0, "", "", &offset);
}

void XmlDom::expect(std::size_t inputLength) {
    // Example: with 14 bytes used and inputLength 500, expected_ becomes 514. The cap keeps it
    // from ever passing kMaxLength.
    const std::size_t room = InlineString99::kMaxLength - static_cast<std::size_t>(buffer.length());
    expected_ = static_cast<std::size_t>(buffer.length()) + (inputLength < room ? inputLength : room);
}

char* XmlDom::beginRecord(char recordType, std::size_t size, int* offset) {
    const int start = buffer.length();
    // Each record grows the buffer once; a failure leaves it as it was.
    if (size > InlineString99::kMaxLength - static_cast<std::size_t>(start)) return nullptr;
    // The bound above is checked by subtraction before start + size is formed, so a huge size
    // cannot wrap.
    const std::size_t needed = static_cast<std::size_t>(start) + size;
    if (needed > static_cast<std::size_t>(buffer.capacity()) && needed < expected_) {
        // One block for the whole document instead of a copy at every growth; without it the
        // buffer simply grows as it needs.
        buffer.assign(expected_, nullptr);
        // Cleared so that the jump to the expected size happens at most once per expect call.
        expected_ = 0;
    }
    // A nonzero result from assign is a failure, and the caller gets null.
    if (buffer.assign(needed, nullptr)) return nullptr;
    char* record = buffer.data() + start;
    const char header[kHeaderSize] = {recordType, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(record, header, sizeof header);
    const int recordSize = static_cast<int>(size);
    std::memcpy(record + kSizeField, &recordSize, sizeof recordSize);
    *offset = start;
    return record;
}

int XmlDom::addPrefix(int previous, const char* prefixText, const char* namespaceText, int* offset) {
    const std::size_t prefixLength = std::strlen(prefixText) + 1;
    const std::size_t namespaceLength = std::strlen(namespaceText) + 1;
    // Layout: previous at 8, then the prefix text with its NUL at 12, then the namespace text with
    // its NUL. Prefix "s" with namespace "urn:x" gives 12 + 2 + 6 = 20 bytes.
    char* record = beginRecord(kPrefixRecord, kPrefixText + prefixLength + namespaceLength, offset);
    if (!record) return kOutOfMemory;
    std::memcpy(record + kPrefixPrevious, &previous, sizeof previous);
    std::memcpy(record + kPrefixText, prefixText, prefixLength);
    std::memcpy(record + kPrefixText + prefixLength, namespaceText, namespaceLength);
    return kOk;
}

int XmlDom::addElement(int parent, int namespaceRecord, int attributeCount, const char* name, int* offset) {
    const std::size_t nameLength = std::strlen(name) + 1;
    char* record = beginRecord(kElementRecord, kElementName + nameLength, offset);
    if (!record) return kOutOfMemory;
    // These fill offsets 8 to 28 in order: end, child count, parent, namespace, attribute count
    // and text. End, child count and text start at 0.
    const int fields[6] = {0, 0, parent, namespaceRecord, attributeCount, 0};
    std::memcpy(record + kElementEnd, fields, sizeof fields);
    std::memcpy(record + kElementName, name, nameLength);
    return kOk;
}

int XmlDom::addAttribute(int prefixRecord, const char* name, const char* value) {
    const std::size_t nameLength = std::strlen(name) + 1;
    const std::size_t valueLength = std::strlen(value) + 1;
    int offset;
    // The attribute's offset is not reported. Attributes are found by walking the records that
    // follow their element.
    char* record = beginRecord(kAttributeRecord, kAttributeName + nameLength + valueLength, &offset);
    if (!record) return kOutOfMemory;
    std::memcpy(record + kAttributePrefix, &prefixRecord, sizeof prefixRecord);
    std::memcpy(record + kAttributeName, name, nameLength);
    std::memcpy(record + kAttributeName + nameLength, value, valueLength);
    return kOk;
}

int XmlDom::addText(const char* textBytes, std::size_t n, int* offset) {
    // Checked before the addition so that kTextContent + n + 1 cannot wrap for a huge n.
    if (n > InlineString99::kMaxLength - kTextContent - 1) return kOutOfMemory;
    char* record = beginRecord(kTextRecord, kTextContent + n + 1, offset);
    if (!record) return kOutOfMemory;
    std::memcpy(record + kTextContent, textBytes, n);
    // The text is copied by length and NUL-terminated here so that text() can read it as a C
    // string.
    record[kTextContent + n] = 0;
    return kOk;
}

int XmlDom::firstChild(int element) const {
    // Children follow the element's own record and its attribute records. At most attributeCount
    // attribute records are skipped.
    int p = element + size(element);
    const int attributes = field(element, kElementAttributeCount);
    for (int i = 0; i < attributes && isRecord(p) && type(p) == kAttributeRecord; ++i) p += size(p);
    const int limit = childLimit(element);
    while (p < limit && isRecord(p) && type(p) == kPrefixRecord) p += size(p);
    // Only prefix records are skipped before a child. Reaching the limit, or any other record
    // type, gives 0.
    return p < limit && isRecord(p) && type(p) == kElementRecord ? p : 0;
}

int XmlDom::nextChild(int element, int child) const {
    const int limit = childLimit(element);
    const int end = field(child, kElementEnd);
    // A child that never closed holds everything after it.
    if (end <= child || end > limit) return 0;
    int p = end;
    while (p < limit && isRecord(p) && type(p) == kPrefixRecord) p += size(p);
    return p < limit && isRecord(p) && type(p) == kElementRecord ? p : 0;
}

bool XmlDom::isElementStart(int offset) const {
    // Walks from offset 0 one record at a time, so the cost grows with the offset. It stops at the
    // first record that does not fit. An offset inside a record never lands exactly.
    int p = 0;
    while (p < offset && isRecord(p)) p += size(p);
    return p == offset && isRecord(p) && type(p) == kElementRecord;
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
