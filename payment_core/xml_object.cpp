/*
 * Reads an XML answer through the parser's record buffer: parse feeds the whole text to the
 * parser, and the other methods work on parser.dom. Its cursor is the state they all share.
 * selectPath picks the starting point (the root for "/", a recorded offset for "*n", otherwise the
 * current cursor) and hands the remaining steps to selectRelative, which moves the cursor one step
 * at a time. The text, name, count and attribute readers report on the element under the cursor.
 * Failures go through failWith, which stores a message in lastError and returns the code.
 */
#include "payment_core/xml_object.h"

#include <cstring>

#include "payment_core/text_utils.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

namespace {
// Digits, '.', '[' and other characters do not start a name step, so they fall to the other
// branches in selectRelative.
bool startsName(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

// True when c[0..n) is a followed by b. For example, a "urn:x" and b "Ack" match c "urn:xAck" with
// n 8.
bool equalsPart(const char* a, std::size_t aLength, const char* b, std::size_t bLength, const char* c, std::size_t n) {
    return aLength + bLength == n && std::memcmp(a, c, aLength) == 0 && std::memcmp(b, c + aLength, bLength) == 0;
}

// Splits "local" or "prefix:local".
const char* localPart(const char* qualifiedName) {
    // Only the first colon splits, so "a:b:c" gives "b:c".
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? colon + 1 : qualifiedName;
}
}  // namespace

XmlObject::XmlObject() = default;

XmlObject::~XmlObject() { parser.releaseTables(); }

int XmlObject::failWith(int code) {
    // The two attribute-index codes have their own messages. Every other code takes the parser's
    // error text.
    const char* text = code == kInvalidAttributeIndex ? "Invalid attribute index."
                       : code == kNoAttributes        ? "No attributes available."
                                                      : xmlErrorText(code);
    lastError.assignCString(text);
    return code;
}

int XmlObject::parse(const char* text) {
    parser.reset();
    int result = parser.feed(text);
    // checkComplete runs only after feed succeeds, so the first failure is the one reported.
    if (!result) result = parser.checkComplete();
    if (result) lastError.assignCString(parser.lastError.data());
    return result;
}

int XmlObject::config(ConfigRequest& request, const char** answer) {
    const int result = parser.config(request, answer);
    if (result) lastError.assignCString(parser.lastError.data());
    return result;
}

bool XmlObject::matches(int element, const char* step, std::size_t n) const {
    const XmlDom& dom = parser.dom;
    const char* local = dom.localName(element);
    const std::size_t localLength = std::strlen(local);
    // Three spellings select an element, tried in this order: the local name "Ack", then "s:Ack"
    // when a prefix is set, then the namespace name run into the local name, "urn:xAck".
    if (n == localLength && std::memcmp(step, local, n) == 0) return true;
    // The other spellings are longer: "prefix:local", or the namespace name run into the local name.
    if (n <= localLength) return false;
    const char* prefixText = dom.prefix(element);
    if (*prefixText) {
        const std::size_t prefixLength = std::strlen(prefixText);
        if (n == prefixLength + 1 + localLength && std::memcmp(step, prefixText, prefixLength) == 0 &&
            step[prefixLength] == ':' && std::memcmp(step + prefixLength + 1, local, localLength) == 0) {
            return true;
        }
    }
    const char* namespaceName = dom.namespaceName(element);
    // An empty namespace name never matches, so an element without one answers only to its local
    // or prefixed name.
    return *namespaceName && equalsPart(namespaceName, std::strlen(namespaceName), local, localLength, step, n);
}

int XmlObject::selectPath(const char* path) {
    XmlDom& dom = parser.dom;
    // A null or empty path succeeds and leaves the cursor where it is.
    if (!path || !*path) return kOk;
    if (!dom.root) return failWith(kDomUnavailable);
    if (path[0] == '*') {
        const char* p = path + 1;
        if (!(*p >= '0' && *p <= '9')) return failWith(kInvalidXPath);
        const int offset = parseInt(p);
        while (*p >= '0' && *p <= '9') ++p;
        // An offset at or past the buffer's end leaves the cursor where it was, and the rest of
        // the path runs from there.
        if (offset < dom.length()) {
            // Only the start of an element record is a place to stand on.
            if (!dom.isElementStart(offset)) return failWith(kInvalidXPath);
            dom.cursor = offset;
        }
        // Whatever follows the digits, such as "/Body", is read relative to the chosen element.
        return selectRelative(p);
    }
    if (path[0] == '/') {
        // The cursor moves to the root before the first step is checked, so a failing first step
        // still leaves it on the root.
        dom.cursor = dom.root;
        const char* step = path + 1;
        if (!*step) return kOk;
        const char* end = std::strchr(step, '/');
        const std::size_t n = end ? static_cast<std::size_t>(end - step) : std::strlen(step);
        if (!XmlParser::isValidName(step, n)) return failWith(kInvalidXPath);
        // The first step names the root itself, not one of its children: "/Envelope/Body" requires
        // the root to be Envelope.
        if (!matches(dom.root, step, n)) return failWith(kTopElementMismatch);
        return selectRelative(step + n);
    }
    // Any other path starts from wherever the cursor stands.
    return selectRelative(path);
}

int XmlObject::selectRelative(const char* p) {
    XmlDom& dom = parser.dom;
    // Each successful step moves the cursor at once, so a failing step leaves it on the element
    // the previous step reached.
    while (*p) {
        if (*p == '/') {
            // Repeated or trailing slashes are skipped, so "a//b/" reads as "a/b".
            ++p;
            continue;
        }
        const char* end = std::strchr(p, '/');
        const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // Until a path has selected an element the cursor stands on the leading prefix
        // record, whose fields are no element's.
        if (!dom.cursor || dom.type(dom.cursor) != XmlDom::kElementRecord) return failWith(kNoSuchChild);
        // ".." is a step only in checkout builds. Elsewhere it falls to the last branch and fails
        // as an invalid path.
        if (kCheckoutBuild && n == 2 && p[0] == '.' && p[1] == '.') {
            const int parent = dom.field(dom.cursor, XmlDom::kElementParent);
            // A parent field of 0 means there is no parent, and the step fails.
            if (!parent) return failWith(kNoSuchChild);
            dom.cursor = parent;
        } else if (startsName(*p)) {
            if (!XmlParser::isValidName(p, n)) return failWith(kInvalidXPath);
            int child = dom.firstChild(dom.cursor);
            while (child && !matches(child, p, n)) child = dom.nextChild(dom.cursor, child);
            if (!child) return failWith(kNoSuchChild);
            dom.cursor = child;
        } else if (*p == '[') {
            const char* q = p + 1;
            if (!(*q >= '0' && *q <= '9')) return failWith(kInvalidXPath);
            const int index = parseInt(q);
            while (*q >= '0' && *q <= '9') ++q;
            // The segment must be exactly "[", digits and "]", so "[2]x" or "[2" is invalid.
            if (*q != ']' || q + 1 != p + n) return failWith(kInvalidXPath);
            // The index counts from 1 and is checked against the recorded child count; "[3]" with
            // two children fails. The walk below still fails if fewer children are found.
            if (index <= 0 || index > dom.field(dom.cursor, XmlDom::kElementChildCount)) return failWith(kInvalidXPath);
            int child = dom.firstChild(dom.cursor);
            for (int k = 1; child && k < index; ++k) child = dom.nextChild(dom.cursor, child);
            if (!child) return failWith(kInvalidXPath);
            dom.cursor = child;
        } else {
            return failWith(kInvalidXPath);
        }
        // p now points at the '/' after the step or at the terminator.
        p += n;
    }
    return kOk;
}

int XmlObject::selectChildAfter(int parent, int previous) {
    XmlDom& dom = parser.dom;
    // A previous of 0 asks for the first child. If there is no such child, the cursor stays where
    // it was.
    const int child = previous ? dom.nextChild(parent, previous) : dom.firstChild(parent);
    if (!child) return failWith(kInvalidXPath);
    dom.cursor = child;
    return kOk;
}

const char* XmlObject::elementText() const {
    const XmlDom& dom = parser.dom;
    if (!dom.cursor) return "";
    const int record = dom.field(dom.cursor, XmlDom::kElementText);
    // The element's text field holds the offset of a text record, or 0 when it has none.
    return record ? dom.text(record, XmlDom::kTextContent) : "";
}

int XmlObject::attributeCount() const {
    // While the parser is inside a start tag, the attributes come from its pending list rather
    // than from the records.
    if (parser.inStartElement()) return parser.pendingAttributes.count();
    const XmlDom& dom = parser.dom;
    return dom.cursor ? dom.field(dom.cursor, XmlDom::kElementAttributeCount) : 0;
}

int XmlObject::checkAttributeIndex(int i) {
    const int count = attributeCount();
    // The no-attributes check comes before the range check, so index 1 on an element without
    // attributes gives the no-attributes code.
    if (count == 0) return failWith(kNoAttributes);
    if (i < 1 || i > count) return failWith(kInvalidAttributeIndex);
    return kOk;
}

int XmlObject::attributeRecord(int i) const {
    const XmlDom& dom = parser.dom;
    // Attribute records sit right after the element record, so the i-th one is reached by skipping
    // i - 1 records. i must already be checked.
    int p = dom.cursor + dom.size(dom.cursor);
    for (int k = 1; k < i; ++k) p += dom.size(p);
    return p;
}

int XmlObject::attributeName(int i, const char** out) {
    const int result = checkAttributeIndex(i);
    if (result) return result;
    // Pending attributes are indexed from 0 and hold the full name, so any prefix is cut off.
    // Names stored in records are returned as they are.
    if (parser.inStartElement()) {
        *out = localPart(parser.pendingAttributes.name(i - 1).data());
    } else {
        *out = parser.dom.text(attributeRecord(i), XmlDom::kAttributeName);
    }
    return kOk;
}

int XmlObject::attributeValue(int i, const char** out) {
    const int result = checkAttributeIndex(i);
    if (result) return result;
    // In a record, the value follows the name's NUL.
    if (parser.inStartElement()) {
        *out = parser.pendingAttributes.value(i - 1).data();
    } else {
        *out = parser.dom.nextText(attributeRecord(i), XmlDom::kAttributeName);
    }
    return kOk;
}

int XmlObject::childCount() const {
    const XmlDom& dom = parser.dom;
    return dom.cursor ? dom.field(dom.cursor, XmlDom::kElementChildCount) : 0;
}

int XmlObject::qualifiedName(InlineString99& out) const {
    // On a failed append, the result is that append's code and out keeps what was appended so far.
    // Prefix "s" with local name "Ack" gives "s:Ack".
    out.reset();
    const char* prefixText = prefix();
    int result = kOk;
    if (*prefixText) {
        result = out.appendCString(prefixText);
        if (!result) result = out.appendChar(':');
    }
    if (!result) result = out.appendCString(localName());
    return result;
}

const char* XmlObject::prefix() const {
    const XmlDom& dom = parser.dom;
    return dom.cursor ? dom.prefix(dom.cursor) : "";
}

const char* XmlObject::localName() const {
    const XmlDom& dom = parser.dom;
    return dom.cursor ? dom.localName(dom.cursor) : "";
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
