/*
 * Tokenizes XML, or looser HTML-like markup when xmlMode is off, from bytes pushed through feed or
 * feedChar. It reports what it finds to an optional XmlEventSink and, with BuildDOM, writes
 * element, attribute, prefix and text records into dom. Each byte passes through step, a state
 * machine whose state, pending text and name buffers persist between calls, so a document may
 * arrive in pieces; without a sink, feed first lets skipRun swallow runs of bytes that step would
 * only append or ignore. In XML mode an element stack and a prefix table track open elements and
 * namespace declarations, which resolve turns into namespace names. The first nonzero code from a
 * sink or a table becomes a sticky failure until reset, and checkComplete must be called after the
 * last byte to flush text and check balance.
 */
#include "payment_core/xml_parser.h"

#include <cstring>

#include "payment_core/text_utils.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

namespace {
// Namespace name reported for the reserved "xml" prefix, which resolve accepts without any xmlns
// declaration in scope.
constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Tokenizer states kept in state between calls; step switches on them, and skipRun must stop at
// exactly the bytes step would treat differently in each one.
enum : int {
    kText = 0,
    kTagName = 1,
    kAfterLt = 2,
    kBetweenAttributes = 3,
    kAttributeName = 4,
    kAfterAttributeName = 5,
    kBeforeValue = 6,
    kUnquotedValue = 7,
    kAfterMarkup = 8,
    kSingleQuotedValue = 9,
    kDoubleQuotedValue = 10,
    kEndTagName = 11,
    kAfterEndTagName = 12,
    kEntityInText = 13,
    kEntityInUnquoted = 14,
    kEntityInSingleQuoted = 15,
    kEntityInDoubleQuoted = 16,
    kEndTagJunk = 17,
    kAfterLtBangDash = 18,
    kComment = 19,
    kProcessingInstruction = 20,
    kAfterLtBang = 21,
    kDeclaration = 22,
    kSectionContent = 23,
    kSectionKeyword = 24,
    kDeclarationSingleQuoted = 25,
    kDeclarationDoubleQuoted = 26,
    kDeclarationBracketed = 27,
    // Entered after a lead byte when multibyteText is on, so the following byte is appended as is
    // and can never be taken for "<" or "&".
    kSecondByte = 28,
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Lead bytes are 129 to 159 and 224 to 239; only these make step and skipRun treat the next byte
// as part of the same character.
bool isLeadByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 129 && u <= 159) || (u >= 224 && u <= 239);
}

// False when s is shorter than tail; for example name " x --" ends with "--", which is how a
// comment's close is recognised at its ">".
bool endsWith(const InlineString99& s, const char* tail) {
    const int n = static_cast<int>(std::strlen(tail));
    return s.length() >= n && std::memcmp(s.data() + s.length() - n, tail, static_cast<std::size_t>(n)) == 0;
}

// "#" and decimal digits, or "#x" and hexadecimal digits of either case: the character's
// number, held at 0x110000 (no character) once it grows past every character.
bool characterReference(const char* name, char32_t& value) {
    if (name[0] != '#') return false;
    // Only a lowercase "x" selects hexadecimal: "#X41" is read as decimal and fails at the "X".
    const bool hex = name[1] == 'x';
    const char* p = name + (hex ? 2 : 1);
    // "#" or "#x" with no digits after it is not a reference.
    if (!*p) return false;
    value = 0;
    for (; *p; ++p) {
        // Example: "#x41" gives 4 * 16 + 1 = 65 and "#65" gives 6 * 10 + 5 = 65; any other byte
        // makes the whole name fail.
        const int digit = hex ? hexDigit(static_cast<unsigned char>(*p)) : isDigit(*p) ? *p - '0' : -1;
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Clamping after each digit keeps the product from overflowing: 0x110000 times 16 still
        // fits, and is clamped again at the next digit.
        if (value > 0x10FFFF) value = 0x110000;
    }
    return true;
}

// Drops the last n bytes.
void dropTail(InlineString99& s, int n) { s.assign(static_cast<std::size_t>(s.length() > n ? s.length() - n : 0), nullptr); }
}  // namespace

// Fills a flag byte for every byte value 0 to 255 from the base classes plus the optional extra
// name and white-space lists.
void XmlParser::ByteClasses::build(const char* extraName, const char* extraWhite) {
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        std::uint8_t k = 0;
        // The check on c keeps byte 0 out, since strchr would find the list's own terminator.
        if (isBaseNameChar(c) || (c && extraName && std::strchr(extraName, c))) k |= kName;
        if (isBaseWhiteSpace(c) || (c && extraWhite && std::strchr(extraWhite, c))) k |= kWhite;
        if (isLeadByte(c)) k |= kLead;
        // kTextStopRaw lacks "&", because inside raw content step keeps "&" as text instead of
        // starting an entity.
        if (c == 0 || c == '\n' || c == '<') k |= kTextStop | kTextStopRaw;
        if (c == '&') k |= kTextStop;
        kind[i] = k;
    }
}

// Built once: most parsers add no characters of their own, and a document is often short.
const XmlParser::ByteClasses& XmlParser::ByteClasses::base() {
    // The local static is initialised on the first call; feed uses it whenever the parser has no
    // extra characters, and isValidName always does.
    static const ByteClasses classes = [] {
        ByteClasses built;
        built.build(nullptr, nullptr);
        return built;
    }();
    return classes;
}

// Default handlers do nothing and return 0, which lets parsing go on; a nonzero return from any
// handler is passed up and becomes the parser's failure code.
int XmlEventSink::onCharacters(const char*, int) { return 0; }
int XmlEventSink::onComment(const char*) { return 0; }
int XmlEventSink::onEndElement(const char*, const char*, const char*, bool) { return 0; }
int XmlEventSink::onEndPrefixMapping(const char*) { return 0; }
int XmlEventSink::onError(int, const char*) { return 0; }
int XmlEventSink::onEvalEntity(const char*, InlineString99&) { return 0; }
int XmlEventSink::onIgnorableWhitespace(const char*) { return 0; }
int XmlEventSink::onMeta(const char*) { return 0; }
int XmlEventSink::onPI(const char*) { return 0; }
int XmlEventSink::onSpecialSection(const char*, const char*) { return 0; }
int XmlEventSink::onStartElement(const char*, const char*, const char*, bool) { return 0; }
int XmlEventSink::onStartPrefixMapping(const char*, const char*) { return 0; }
int XmlEventSink::onRawByte(char) { return 0; }

// Codes 200 to 210 have their own text; fail copies it into lastError and resolve passes it to
// onError.
const char* xmlErrorText(int code) {
    switch (code) {
    case 200: return "Out of memory.";
    case 201: return "Unbalanced element tag.";
    case 202: return "Unknown element prefix (can't find namespace).";
    case 203: return "Unknown attribute prefix (can't find namespace).";
    case 204: return "Invalid XML markup.";
    case 205: return "Invalid end state for parser.";
    case 206: return "Document contains unbalanced elements.";
    case 207: return "Invalid XPath.";
    case 208: return "No such child.";
    case 209: return "Top element does not match start of path.";
    case 210: return "DOM tree unavailable (set BuildDOM to true and reparse).";
    default: return "xmlpimpl: unknown error";
    }
}

// Gives a new parser the same starting state as reset.
XmlParser::XmlParser() { reset(); }

XmlParser::~XmlParser() { releaseTables(); }

// Releases the three tables, whereas reset only clears them for reuse.
void XmlParser::releaseTables() {
    pendingAttributes.release();
    elementStack.release();
    prefixes.release();
}

void XmlParser::setXmlMode(bool on) {
    xmlMode = on;
    // The element stack that DOM records hang on is only pushed in XML mode, so leaving XML mode
    // turns BuildDOM off.
    if (!on) BuildDOM = false;
}

void XmlParser::setBuildDOM(bool on) {
    BuildDOM = on;
    // Keeps the same rule from the other side: asking for a DOM switches XML mode on.
    if (on) xmlMode = true;
}

bool XmlParser::isExtra(const char* list, char c) { return c && std::strchr(list, c); }

bool XmlParser::isValidName(const char* n) { return n && isValidName(n, std::strlen(n)); }

// A name must start with an ASCII letter, "_" or ":", and every later byte must be a name byte of
// the base table; extra name characters are ignored here, and null, empty or "9a" fail.
bool XmlParser::isValidName(const char* n, std::size_t length) {
    if (!n || length == 0 || !(isLetter(*n) || *n == '_' || *n == ':')) return false;
    const ByteClasses& classes = ByteClasses::base();
    for (std::size_t i = 1; i < length; ++i) {
        if (!(classes.kind[static_cast<unsigned char>(n[i])] & ByteClasses::kName)) return false;
    }
    return true;
}

// Returning false makes step put "<name" or "</name" back into text instead of opening or closing
// an element; here every name is accepted.
bool XmlParser::acceptElement(const char*) { return true; }

void XmlParser::reset() {
    // Every buffer, table and flag goes back to its start, so one parser can read several
    // documents in turn.
    state = kText;
    previousChar = charBeforePrevious = 0;
    charCount = 0;
    clearText();
    name.reset();
    entity.reset();
    entityValue.reset();
    elementName.reset();
    attributeName.reset();
    sectionKeyword.reset();
    pendingAttributes.clear();
    elementStack.clear();
    prefixes.clear();
    rawContent_ = false;
    inStartElement_ = false;
    // Zero means the "xml" prefix record has not yet been written into the new document.
    xmlRecord_ = 0;
    // Without its first record the document cannot be built; the next byte reports it.
    failure_ = dom.reset();
}

// Handles two boolean options by name: a query answers the bit's current value, a setting turns it
// on or off; any other name goes to CoreComponent::config.
int XmlParser::config(ConfigRequest& request, const char** answer) {
    const struct {
        const char* key;
        int bit;
    } flags[] = {{"IgnoreBadAttributePrefixes", kIgnoreBadAttributePrefixes},
                 {"IgnoreBadElementPrefixes", kIgnoreBadElementPrefixes}};
    for (const auto& flag : flags) {
        if (!request.nameIs(flag.key)) continue;
        if (request.isQuery) return answerBool(answer, (options & flag.bit) != 0);
        options = parseBoolValue(request) ? options | flag.bit : options & ~flag.bit;
        return kOk;
    }
    return CoreComponent::config(request, answer);
}

// Records the error: once failure_ is nonzero, feed, feedChar and checkComplete return it without
// reading further until reset.
int XmlParser::fail(int code) {
    failure_ = code;
    lastError.assignCString(xmlErrorText(code));
    return code;
}

int XmlParser::feedChar(char byte) {
    if (failure_) return failure_;
    if (xmlEventSink) {
        // The raw hook sees the byte before step does, and a nonzero answer stops parsing before
        // the byte is counted.
        const int result = xmlEventSink->onRawByte(byte);
        if (result) return fail(result);
    }
    ++charCount;
    const int result = step(byte);
    // The previous bytes move only after step, because step reads previousChar as the byte before
    // the current one, for example the "/" before ">" in "<br/>".
    charBeforePrevious = previousChar;
    previousChar = byte;
    return result ? fail(result) : kOk;
}

// Returns kOk for null input; otherwise stops at the first failing byte and returns its code,
// which also stays in failure_.
int XmlParser::feed(const char* bytes) {
    if (!bytes) return kOk;
    // The raw-byte hook sees every byte before the tokenizer does, so with a sink the bytes go one by one.
    if (xmlEventSink) {
        for (; *bytes; ++bytes) {
            const int result = feedChar(*bytes);
            if (result) return result;
        }
        return kOk;
    }
    if (failure_) return failure_;
    if (BuildDOM) dom.expect(std::strlen(bytes));
    // A parser with extra name or white-space characters gets a table built for this call; others
    // share the base one.
    ByteClasses withExtras;
    const bool extras = (extraNameChars && *extraNameChars) || (extraWhiteSpace && *extraWhiteSpace);
    if (extras) withExtras.build(extraNameChars, extraWhiteSpace);
    const ByteClasses& classes = extras ? withExtras : ByteClasses::base();
    const char* p = bytes;
    while (*p) {
        // Each turn consumes first a run that skipRun can take in bulk, then at most one byte
        // through step, which may change state for the next run.
        const char* run = p;
        InlineString99* target = nullptr;
        p = skipRun(classes, p, target);
        if (p != run) {
            // The bytes of a run only accumulate: they go in as one span, as if fed one by one.
            const std::size_t n = static_cast<std::size_t>(p - run);
            // A run with no target, such as white space between attributes, is skipped without
            // being stored.
            if (target) {
                const int result = target->append(run, n);
                if (result) return fail(result);
            }
            charCount += static_cast<int>(n);
            // Example: after run "ab", previousChar is "b" and charBeforePrevious "a"; a one-byte
            // run moves the old previousChar back instead, as feedChar would.
            charBeforePrevious = n > 1 ? p[-2] : previousChar;
            previousChar = p[-1];
            if (!*p) break;
        }
        if (state == kAfterMarkup && !(classes.kind[static_cast<unsigned char>(*p)] & ByteClasses::kWhite)) {
            // Ignorable white space has no receiver here: the text goes, and the byte is read as text.
            clearText();
            state = kText;
            // The byte is not consumed: the loop hands it to kText, where it may start another
            // run.
            continue;
        }
        ++charCount;
        const int result = step(*p);
        charBeforePrevious = previousChar;
        previousChar = *p++;
        if (result) return fail(result);
    }
    return kOk;
}

// Advances p over bytes that step, in the current state, would only append to one buffer or
// ignore, and sets target to that buffer, leaving it null when the bytes are ignored. It must stop
// before every byte that could end the state or start an entity, so a run has the same effect as
// feeding its bytes one by one.
const char* XmlParser::skipRun(const ByteClasses& classes, const char* p, InlineString99*& target) {
    const auto is = [&](std::uint8_t kind, const char* q) { return (classes.kind[static_cast<unsigned char>(*q)] & kind) != 0; };
    switch (state) {
    case kText: {
        target = &text;
        // Text stops at byte 0, newline (which may flush), "<", and "&" unless content is raw;
        // with multibyteText also at lead bytes, so step can move to kSecondByte.
        const std::uint8_t stop = rawContent_ ? ByteClasses::kTextStopRaw : ByteClasses::kTextStop;
        const std::uint8_t stops = multibyteText ? static_cast<std::uint8_t>(stop | ByteClasses::kLead) : stop;
        while (*p && !is(stops, p)) ++p;
        return p;
    }
    case kAfterLt:
        // What follows "<" is read as a tag name whenever it can start one.
        if (!xmlMode && !is(ByteClasses::kName, p)) return p;
        // This is the one state change skipRun makes itself; it matches step, which sends every
        // such byte on to kTagName.
        state = kTagName;
        [[fallthrough]];
    case kTagName:
    case kEndTagName:
        target = &name;
        while (is(ByteClasses::kName, p)) ++p;
        return p;
    case kEntityInText:
    case kEntityInUnquoted:
    case kEntityInSingleQuoted:
    case kEntityInDoubleQuoted:
        target = &entity;
        while (is(ByteClasses::kName, p) || *p == '#') ++p;
        return p;
    case kAttributeName:
        // Attribute names stop at white space, "/", "=" and ">", the same bytes step checks in
        // kAttributeName.
        target = &name;
        while (*p && !is(ByteClasses::kWhite, p) && *p != '/' && *p != '=' && *p != '>') ++p;
        return p;
    case kUnquotedValue:
        // "&" stops an unquoted value so the entity can be read; "/" does not, so a value ending
        // "/>" keeps the "/" until step drops it at ">".
        target = &name;
        while (*p && !is(ByteClasses::kWhite, p) && *p != '&' && *p != '>') ++p;
        return p;
    case kSingleQuotedValue:
    case kDoubleQuotedValue: {
        target = &name;
        // Quoted values run to their own quote or an entity; ">" and the other quote are ordinary
        // bytes there.
        const char quote = state == kSingleQuotedValue ? '\'' : '"';
        while (*p && *p != quote && *p != '&') ++p;
        return p;
    }
    case kComment:
    case kProcessingInstruction:
    case kSectionContent:
        // These contents end only at ">", where step checks the tail ("--", "?" or "]]"), so every
        // ">" must go through step.
        target = &name;
        while (*p && *p != '>') ++p;
        return p;
    case kDeclaration:
        // "[" and the quotes stop the run because they enter the substates in which ">" does not
        // end the declaration.
        target = &name;
        while (*p && *p != '>' && *p != '[' && *p != '"' && *p != '\'') ++p;
        return p;
    case kAfterMarkup:
        // White space after markup collects in text, to be reported as ignorable once a non-white
        // byte arrives.
        target = &text;
        while (is(ByteClasses::kWhite, p)) ++p;
        return p;
    case kBetweenAttributes:
        while (is(ByteClasses::kWhite, p) || *p == '/') ++p;
        return p;
    case kAfterEndTagName:
    case kBeforeValue:
    case kAfterAttributeName:
        while (is(ByteClasses::kWhite, p)) ++p;
        return p;
    default:
        // States not listed, such as the quoted and bracketed declaration substates and
        // kSectionKeyword, take every byte through step.
        return p;
    }
}

// Called after the last byte: hands on pending text with trailing white space as ignorable, then
// in XML mode fails if elements are still open, and in either mode if input stopped in any state
// but text or after markup.
int XmlParser::checkComplete() {
    if (failure_) return failure_;
    int result = handOn(2);
    if (!result && xmlMode && elementStack.count() > 0) result = kUnbalancedElements;
    if (!result && state != kText && state != kAfterMarkup) result = kInvalidEndState;
    return result ? fail(result) : kOk;
}

// Reports text to the sink and, when building a DOM, appends it to the innermost open element's
// collected text; text outside every element reaches only the sink.
int XmlParser::deliverText(const char* bytes, int n) {
    if (n <= 0) return kOk;
    if (xmlEventSink) {
        const int result = xmlEventSink->onCharacters(bytes, n);
        if (result) return result;
    }
    if (BuildDOM && elementStack.count() > 0) {
        return elementStack.value(elementStack.count() - 1).append(bytes, static_cast<std::size_t>(n));
    }
    return kOk;
}

// The trailing white-space markers describe text, so they are cleared with it.
void XmlParser::clearText() {
    text.reset();
    whiteFrom_ = whiteChecked_ = 0;
}

// Returns the offset where trailing white space begins in text, scanning only bytes added since
// the last call. Example: "ab  " gives 2; after "  " is appended only the two new bytes are
// scanned and 2 stays; after "c" instead, the answer becomes 5. Text that is all white space gives
// 0.
int XmlParser::trailingWhiteSpace() {
    const char* d = text.data();
    const int n = text.length();
    // Text shorter than what was already checked has been cut elsewhere, so the scan starts over.
    if (whiteChecked_ > n) whiteFrom_ = whiteChecked_ = 0;
    // Backwards over the new bytes only, stopping at the last one that is not white space.
    int i = n;
    while (i > whiteChecked_ && isWhiteSpace(d[i - 1])) --i;
    // If the new bytes were all white space, the earlier start still holds.
    if (i > whiteChecked_) whiteFrom_ = i;
    whiteChecked_ = n;
    return whiteFrom_;
}

// Mode 0 sends all pending text as characters, mode 1 all of it as ignorable white space, mode 2
// the text before trailing white space as characters and the rest as ignorable, then clears. Any
// other mode (step passes 3 at a newline) sends the text before the trailing white space and keeps
// the white space pending.
int XmlParser::handOn(int mode) {
    if (text.empty()) return kOk;
    int result = kOk;
    if (mode == 0) {
        result = deliverText(text.data(), text.length());
        clearText();
        return result;
    }
    if (mode == 1) {
        if (xmlEventSink) result = xmlEventSink->onIgnorableWhitespace(text.data());
        clearText();
        return result;
    }
    const int k = trailingWhiteSpace();
    if (k > 0) {
        // The text goes out terminated where the white space begins.
        char* d = text.data();
        // The byte at k is put back after the call because in mode 3 the white space from k on
        // stays in text.
        const char saved = d[k];
        d[k] = 0;
        result = deliverText(d, k);
        text.data()[k] = saved;
    }
    // Trailing white space exists only when k is below the length; in mode 2 it goes to the sink
    // as ignorable, and without a sink it is simply dropped.
    if (!result && mode == 2 && k < text.length() && xmlEventSink) {
        result = xmlEventSink->onIgnorableWhitespace(text.data() + k);
    }
    if (mode == 2) {
        clearText();
    } else if (k > 0) {
        // Example: text "abc\n" gives k = 3; "abc" goes out and "\n" stays, and since what remains
        // is all white space, whiteFrom_ is 0 and whiteChecked_ its length.
        text.removePrefix(k);
        whiteFrom_ = 0;
        whiteChecked_ = text.length();
    }
    return result;
}

// Writes the DOM prefix record for "xml" at most once per document, chained after the newest
// declared prefix's record, and caches it in xmlRecord_, which reset clears.
int XmlParser::xmlPrefixRecord(int& record) {
    if (!xmlRecord_) {
        const int previous = prefixes.count() ? prefixes.offset(prefixes.count() - 1) : 0;
        const int result = dom.addPrefix(previous, "xml", kXmlNamespace, &xmlRecord_);
        if (result) return result;
    }
    record = xmlRecord_;
    return kOk;
}

// Splits the name at its first colon and searches declared prefixes newest first, so an inner
// declaration hides an outer one with the same prefix. "xml" resolves without a declaration; a
// name without a prefix and without a matching entry gets an empty namespace name; any other
// unknown prefix is an error unless its ignore option is set.
int XmlParser::resolve(const char* qualifiedName, bool isAttribute, const char*& namespaceName, const char*& localName,
                       int& record) {
    const char* colon = std::strchr(qualifiedName, ':');
    const std::size_t prefixLength = colon ? static_cast<std::size_t>(colon - qualifiedName) : 0;
    localName = colon ? colon + 1 : qualifiedName;
    for (int i = prefixes.count() - 1; i >= 0; --i) {
        if (prefixes.name(i).equals(qualifiedName, static_cast<int>(prefixLength))) {
            namespaceName = prefixes.value(i).data();
            record = prefixes.offset(i);
            return kOk;
        }
    }
    if (prefixLength == 3 && std::memcmp(qualifiedName, "xml", 3) == 0) {
        namespaceName = kXmlNamespace;
        record = 0;
        return BuildDOM ? xmlPrefixRecord(record) : kOk;
    }
    namespaceName = "";
    record = 0;
    if (prefixLength == 0) return kOk;
    const int code = isAttribute ? kUnknownAttributePrefix : kUnknownElementPrefix;
    const int bit = isAttribute ? kIgnoreBadAttributePrefixes : kIgnoreBadElementPrefixes;
    // With the option clear the unknown prefix fails the element or attribute; with it set, the
    // full qualified name becomes the local name and the sink's onError answer decides whether
    // parsing goes on.
    if (!(options & bit)) return code;
    localName = qualifiedName;
    return xmlEventSink ? xmlEventSink->onError(code, xmlErrorText(code)) : kOk;
}

// Pending text is sent whole, then the tag name moves to elementName so name is free for attribute
// names and values.
int XmlParser::openStartTag() {
    const int result = handOn(0);
    if (result) return result;
    const int copied = elementName.assign(static_cast<std::size_t>(name.length()), name.data());
    name.reset();
    return copied;
}

// Called with the attribute's name in attributeName and its value in name. In XML mode "xmlns" and
// "xmlns:p" declare a prefix, recorded at the depth the element will have once endStartTag pushes
// it, so closeElement drops it with that element; every other attribute waits in pendingAttributes
// until the tag ends.
int XmlParser::storeAttribute() {
    const char* attribute = attributeName.data();
    int result;
    const bool declaresDefault = std::strcmp(attribute, "xmlns") == 0;
    if (xmlMode && (declaresDefault || std::strncmp(attribute, "xmlns:", 6) == 0)) {
        const char* prefix = declaresDefault ? "" : attribute + 6;
        // The default declaration is stored under an empty prefix.
        result = prefixes.add(prefix, name.data());
        if (result) return result;
        const int entry = prefixes.count() - 1;
        prefixes.level(entry) = elementStack.count() + 1;
        if (BuildDOM) {
            const int previous = entry > 0 ? prefixes.offset(entry - 1) : 0;
            int record;
            result = dom.addPrefix(previous, prefix, name.data(), &record);
            if (result) return result;
            prefixes.offset(entry) = record;
        }
        if (xmlEventSink) {
            // The mapping is reported as the attribute is read, so the sink sees it before
            // onStartElement for its element.
            result = xmlEventSink->onStartPrefixMapping(prefixes.name(entry).data(), prefixes.value(entry).data());
            if (result) return result;
        }
    } else {
        result = pendingAttributes.add(attribute, static_cast<std::size_t>(attributeName.length()), name.data(),
                                       static_cast<std::size_t>(name.length()));
        if (result) return result;
    }
    name.reset();
    attributeName.reset();
    return kOk;
}

// Finishes a start tag: in XML mode pushes the element and resolves its name, tells the sink,
// writes DOM records, clears pending attributes, and closes at once when the tag was empty. The
// state is set first so following bytes are read as coming after markup.
int XmlParser::endStartTag(bool isEmpty) {
    state = kAfterMarkup;
    int result;
    int depth = elementStack.count();
    if (xmlMode) {
        result = elementStack.add(elementName.data(), static_cast<std::size_t>(elementName.length()), "", 0);
        if (result) return result;
        depth = elementStack.count();
    } else if (equalsNoCase(elementName.data(), "SCRIPT")) {
        rawContent_ = true;
    }
    const char* namespaceName = "";
    const char* localName = elementName.data();
    int namespaceRecord = 0;
    if (xmlMode) {
        result = resolve(elementName.data(), false, namespaceName, localName, namespaceRecord);
        if (result) return result;
    }
    if (xmlEventSink) {
        // inStartElement_ is true only for the duration of onStartElement.
        inStartElement_ = true;
        result = xmlEventSink->onStartElement(namespaceName, localName, elementName.data(), isEmpty);
        inStartElement_ = false;
        if (result) return result;
    }
    if (BuildDOM) {
        // Attribute prefixes are resolved first: resolving "xml" may write its prefix record,
        // which must not come between the element record and its attribute records.
        for (int i = 0; i < pendingAttributes.count(); ++i) {
            const char* attributeNamespace;
            const char* attributeLocal;
            int prefixRecord;
            const char* qualified = pendingAttributes.name(i).data();
            result = resolve(qualified, true, attributeNamespace, attributeLocal, prefixRecord);
            if (result) return result;
            // offset and level are reused for attributes: the prefix record, and where the local
            // name starts; for "xml:lang" level becomes 4, and 0 when a bad prefix is ignored.
            pendingAttributes.offset(i) = prefixRecord;
            pendingAttributes.level(i) = static_cast<int>(attributeLocal - qualified);
        }
        // The element just pushed is at depth - 1, so its parent is at depth - 2; a first-level
        // element gets parent 0.
        const int parent = depth > 1 ? elementStack.offset(depth - 2) : 0;
        int record;
        // The attribute count grows with each record written, so a failure leaves it true.
        result = dom.addElement(parent, namespaceRecord, 0, localName, &record);
        if (result) return result;
        elementStack.offset(depth - 1) = record;
        if (parent) dom.setField(parent, XmlDom::kElementChildCount, dom.field(parent, XmlDom::kElementChildCount) + 1);
        // The first element written becomes the root.
        if (!dom.root) dom.root = record;
        for (int i = 0; i < pendingAttributes.count(); ++i) {
            const char* attributeLocal = pendingAttributes.name(i).data() + pendingAttributes.level(i);
            result = dom.addAttribute(pendingAttributes.offset(i), attributeLocal, pendingAttributes.value(i).data());
            if (result) return result;
            dom.setField(record, XmlDom::kElementAttributeCount, i + 1);
        }
    }
    pendingAttributes.clear();
    // An empty element closes through the same path as an end tag, with isEmpty set for the sink.
    return isEmpty ? closeElement(elementName.data(), true) : kOk;
}

// Sends pending text, then in XML mode requires the innermost open element to carry exactly this
// qualified name, else the tag is unbalanced. In HTML mode nothing is matched and only the sink
// hears of it.
int XmlParser::closeElement(const char* qualifiedName, bool isEmpty) {
    int result = handOn(0);
    if (result) return result;
    const char* namespaceName = "";
    const char* localName = qualifiedName;
    int namespaceRecord = 0;
    const int depth = elementStack.count();
    if (xmlMode) {
        if (depth == 0 || !elementStack.name(depth - 1).equals(qualifiedName)) return kUnbalancedElementTag;
        result = resolve(qualifiedName, false, namespaceName, localName, namespaceRecord);
        if (result) return result;
    } else if (equalsNoCase(qualifiedName, "SCRIPT")) {
        rawContent_ = false;
    }
    if (xmlEventSink) {
        result = xmlEventSink->onEndElement(namespaceName, localName, qualifiedName, isEmpty);
        if (result) return result;
    }
    if (!xmlMode) return kOk;
    if (BuildDOM) {
        const int record = elementStack.offset(depth - 1);
        const InlineString99& collected = elementStack.value(depth - 1);
        // Text collected while the element was open, including CDATA, becomes one text record
        // linked from the element.
        if (!collected.empty()) {
            int textRecord;
            result = dom.addText(collected.data(), static_cast<std::size_t>(collected.length()), &textRecord);
            if (result) return result;
            dom.setField(record, XmlDom::kElementText, textRecord);
        }
        // The element's end field records the DOM length once all its content has been written.
        dom.setField(record, XmlDom::kElementEnd, dom.length());
    }
    // Prefixes declared on this element have level equal to its depth; they are reported in
    // reverse order of declaration and dropped before the element is popped.
    while (prefixes.count() > 0 && prefixes.level(prefixes.count() - 1) == depth) {
        if (xmlEventSink) {
            result = xmlEventSink->onEndPrefixMapping(prefixes.name(prefixes.count() - 1).data());
            if (result) return result;
        }
        prefixes.removeLast();
    }
    elementStack.removeLast();
    return kOk;
}

// Turns the entity name collected after "&" into bytes appended to target. Predefined names and
// numeric references are decoded only when building a DOM; otherwise the reference is kept as
// written, so "&foo;" stays "&foo;" and "&amp" without a semicolon stays "&amp". The sink's
// onEvalEntity may change entityValue before it is appended.
int XmlParser::resolveEntity(bool hadSemicolon, InlineString99& target) {
    const char* n = entity.data();
    entityValue.reset();
    bool decoded = false;
    if (BuildDOM) {
        static constexpr struct {
            const char* name;
            char value;
        } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& named : kNamed) {
            if (std::strcmp(n, named.name) == 0) {
                decoded = entityValue.appendChar(named.value) == kOk;
                break;
            }
        }
        char32_t value;
        // A numeric reference outside the allowed XML characters fails as invalid markup; valid
        // ones are encoded by appendCharacter for CodePage.
        if (characterReference(n, value)) {
            if (!isXmlChar(value)) return kInvalidXmlMarkup;
            const int result = appendCharacter(entityValue, value, CodePage);
            if (result) return result;
            decoded = true;
        }
    }
    int result = kOk;
    if (!decoded) {
        // The value is rebuilt from scratch so no partly written decode is kept.
        entityValue.reset();
        result = entityValue.appendChar('&');
        if (!result) result = entityValue.append(entity.data(), static_cast<std::size_t>(entity.length()));
        if (!result && hadSemicolon) result = entityValue.appendChar(';');
        if (result) return result;
    }
    if (xmlEventSink) {
        result = xmlEventSink->onEvalEntity(entity.data(), entityValue);
        if (result) return result;
    }
    return target.append(entityValue.data(), static_cast<std::size_t>(entityValue.length()));
}

// Runs one byte through the state machine: a return consumes it, a continue gives the same byte to
// the new state. A nonzero return is an error code that feedChar or feed turns into failure_.
int XmlParser::step(char c) {
    for (;;) {
        int result = kOk;
        switch (state) {
        case kText:
            if (c == '\n') {
                result = text.appendChar(c);
                // With flushAtNewline, each line's text is handed on at its newline, keeping
                // trailing white space pending in case more text follows.
                if (!result && flushAtNewline) result = handOn(3);
            } else if (c == '&' && !rawContent_) {
                entity.reset();
                state = kEntityInText;
            } else if (c == '<') {
                // Text before "<" goes out, with its trailing white space as ignorable.
                result = handOn(2);
                name.reset();
                state = kAfterLt;
            } else {
                result = text.appendChar(c);
                if (multibyteText && isLeadByte(c)) state = kSecondByte;
            }
            return result;

        case kTagName:
            if (isNameChar(c)) return name.appendChar(c);
            // "!" and "?" count only right after "<" and outside raw content; "/" there starts an
            // end tag even in raw content, so "</script>" can be found.
            if (name.empty() && !rawContent_ && c == '!') {
                state = kAfterLtBang;
                return kOk;
            }
            if (name.empty() && !rawContent_ && c == '?') {
                state = kProcessingInstruction;
                return kOk;
            }
            if (name.empty() && c == '/') {
                state = kEndTagName;
                return kOk;
            }
            // Raw content or a rejected name turns "<name" back into text, and the byte is read
            // again as text; for example "<b>" inside SCRIPT stays text.
            if (rawContent_ || !acceptElement(name.data())) {
                result = text.appendChar('<');
                if (!result) result = text.append(name.data(), static_cast<std::size_t>(name.length()));
                name.reset();
                if (result) return result;
                state = kText;
                continue;
            }
            // In XML mode "<" followed by a byte that cannot be in a name, such as "< ", is
            // invalid markup.
            if (name.empty()) return kInvalidXmlMarkup;
            result = openStartTag();
            if (result) return result;
            if (c == '>') return endStartTag(false);
            // The byte that ended the name is read again to start the attribute list.
            state = kBetweenAttributes;
            continue;

        case kAfterLt:
            // In HTML mode "<" not followed by a name byte, "!", "/" or "?" is plain text.
            if (!xmlMode && !(isNameChar(c) || c == '!' || c == '/' || c == '?')) {
                result = text.appendChar('<');
                if (result) return result;
                state = kText;
                continue;
            }
            state = kTagName;
            continue;

        case kBetweenAttributes:
            if (isWhiteSpace(c) || c == '/') return kOk;
            // "<br/>" gives previousChar "/" here, so the element is reported empty.
            if (c == '>') return endStartTag(previousChar == '/');
            name.reset();
            state = kAttributeName;
            return name.appendChar(c);

        case kAttributeName:
            if (isWhiteSpace(c) || c == '/' || c == '=' || c == '>') {
                result = attributeName.assign(static_cast<std::size_t>(name.length()), name.data());
                name.reset();
                if (result) return result;
                // A name followed by "/", ">" or white space and no "=" is stored with an empty
                // value, since name was just reset; for example "disabled" in "<input disabled>".
                if (isWhiteSpace(c)) {
                    state = kAfterAttributeName;
                    return kOk;
                }
                if (c == '=') {
                    state = kBeforeValue;
                    return kOk;
                }
                result = storeAttribute();
                if (result) return result;
                state = kBetweenAttributes;
                return c == '>' ? endStartTag(false) : kOk;
            }
            return name.appendChar(c);

        case kAfterAttributeName:
            if (isWhiteSpace(c)) return kOk;
            if (c == '=') {
                state = kBeforeValue;
                return kOk;
            }
            result = storeAttribute();
            if (result) return result;
            if (c == '>') return endStartTag(false);
            state = kBetweenAttributes;
            // The byte, not being "=", starts the next attribute and is read again.
            continue;

        case kBeforeValue:
            if (isWhiteSpace(c)) return kOk;
            if (c == '"') {
                state = kDoubleQuotedValue;
                return kOk;
            }
            if (c == '\'') {
                state = kSingleQuotedValue;
                return kOk;
            }
            if (c == '&') {
                entity.reset();
                state = kEntityInUnquoted;
                return kOk;
            }
            if (c == '>') {
                // "=" directly followed by ">" is invalid in XML; in HTML it stores an empty
                // value.
                if (xmlMode) return kInvalidXmlMarkup;
                result = storeAttribute();
                return result ? result : endStartTag(false);
            }
            state = kUnquotedValue;
            return name.appendChar(c);

        case kUnquotedValue:
            if (c == '&') {
                entity.reset();
                state = kEntityInUnquoted;
                return kOk;
            }
            if (isWhiteSpace(c)) {
                state = kBetweenAttributes;
                return storeAttribute();
            }
            if (c == '>') {
                // In "<a href=x/>" the value's trailing "/" is dropped, the value becomes "x" and
                // the element is empty.
                const bool isEmpty = previousChar == '/';
                if (isEmpty) dropTail(name, 1);
                result = storeAttribute();
                return result ? result : endStartTag(isEmpty);
            }
            return name.appendChar(c);

        case kSingleQuotedValue:
        case kDoubleQuotedValue:
            if (c == (state == kSingleQuotedValue ? '\'' : '"')) {
                state = kBetweenAttributes;
                return storeAttribute();
            }
            if (c == '&') {
                entity.reset();
                state = state == kSingleQuotedValue ? kEntityInSingleQuoted : kEntityInDoubleQuoted;
                return kOk;
            }
            return name.appendChar(c);

        case kEndTagName:
            if (isNameChar(c)) return name.appendChar(c);
            state = kAfterEndTagName;
            continue;

        case kAfterEndTagName:
            if (isWhiteSpace(c)) return kOk;
            // In raw content only a SCRIPT end tag ends it; any other "</name" goes back into text
            // and the byte is read again as text.
            if ((rawContent_ && !equalsNoCase(name.data(), "SCRIPT")) || !acceptElement(name.data())) {
                result = text.append("</", 2);
                if (!result) result = text.append(name.data(), static_cast<std::size_t>(name.length()));
                name.reset();
                if (result) return result;
                state = kText;
                continue;
            }
            result = elementName.assign(static_cast<std::size_t>(name.length()), name.data());
            name.reset();
            if (!result) result = closeElement(elementName.data(), false);
            if (result) return result;
            // Anything but ">" after the end tag name is invalid in XML, and in HTML is skipped up
            // to ">".
            if (c == '>') {
                state = kAfterMarkup;
                return kOk;
            }
            state = kEndTagJunk;
            continue;

        case kEntityInText:
        case kEntityInUnquoted:
        case kEntityInSingleQuoted:
        case kEntityInDoubleQuoted: {
            // The entity ends at any other byte: ";" is consumed, any other byte is read again in
            // the state the entity interrupted, so "&amp x" resumes text at the space.
            if (isNameChar(c) || c == '#') return entity.appendChar(c);
            const int entered = state;
            result = resolveEntity(c == ';', entered == kEntityInText ? text : name);
            if (result) return result;
            state = entered == kEntityInText        ? kText
                    : entered == kEntityInUnquoted  ? kUnquotedValue
                    : entered == kEntityInSingleQuoted ? kSingleQuotedValue
                                                       : kDoubleQuotedValue;
            if (c == ';') return kOk;
            continue;
        }

        case kEndTagJunk:
            if (xmlMode) return kInvalidXmlMarkup;
            // Unlike other markup, this returns to kText rather than kAfterMarkup.
            if (c == '>') state = kText;
            return kOk;

        case kAfterLtBangDash:
            name.reset();
            // "<!-" followed by "-" opens a comment; otherwise the "-" is restored and the rest
            // read as a declaration.
            if (c == '-') {
                state = kComment;
                return kOk;
            }
            state = kDeclaration;
            result = name.appendChar('-');
            if (result) return result;
            continue;

        case kComment:
            // The comment ends at the first ">" after "--"; for "<!-- x -->" name is " x --" and
            // the sink gets " x ".
            if (c == '>' && endsWith(name, "--")) {
                dropTail(name, 2);
                if (xmlEventSink) result = xmlEventSink->onComment(name.data());
                name.reset();
                state = kAfterMarkup;
                return result;
            }
            return name.appendChar(c);

        case kProcessingInstruction:
            // In XML mode only "?>" ends a processing instruction; in HTML any ">" does, and a
            // trailing "?" is dropped either way.
            if (c == '>' && (!xmlMode || previousChar == '?')) {
                if (endsWith(name, "?")) dropTail(name, 1);
                if (xmlEventSink) result = xmlEventSink->onPI(name.data());
                name.reset();
                state = kAfterMarkup;
                return result;
            }
            return name.appendChar(c);

        case kAfterLtBang:
            name.reset();
            // "<![" begins a section whose keyword is read up to the next "[".
            if (c == '[') {
                sectionKeyword.reset();
                state = kSectionKeyword;
                return kOk;
            }
            if (c == '-') {
                state = kAfterLtBangDash;
                return kOk;
            }
            state = kDeclaration;
            continue;

        case kDeclaration:
            if (c == '>') {
                if (xmlEventSink) result = xmlEventSink->onMeta(name.data());
                name.reset();
                state = kAfterMarkup;
                return result;
            }
            // Inside brackets or quotes a ">" does not end the declaration; in "<!DOCTYPE d
            // [<!ENTITY a 'b'>]>" only the last ">" does. Brackets do not nest.
            if (c == '[') state = kDeclarationBracketed;
            if (c == '"') state = kDeclarationDoubleQuoted;
            if (c == '\'') state = kDeclarationSingleQuoted;
            return name.appendChar(c);

        case kSectionContent:
            // The section ends at ">" after "]]": "<![CDATA[a<b]]>" gives keyword "CDATA" and
            // content "a<b".
            if (c == '>' && endsWith(name, "]]")) {
                dropTail(name, 2);
                if (xmlEventSink) result = xmlEventSink->onSpecialSection(sectionKeyword.data(), name.data());
                // A CDATA section is text of its element as written; the answer fields are read from there.
                if (!result && BuildDOM && elementStack.count() > 0 && sectionKeyword.equals("CDATA")) {
                    result = elementStack.value(elementStack.count() - 1).append(name.data(),
                                                                                static_cast<std::size_t>(name.length()));
                }
                name.reset();
                // After a section, state returns to kText rather than kAfterMarkup.
                state = kText;
                return result;
            }
            return name.appendChar(c);

        case kSectionKeyword:
            if (c == '[') {
                state = kSectionContent;
                return kOk;
            }
            // White space in the keyword is skipped.
            if (isWhiteSpace(c)) return kOk;
            return sectionKeyword.appendChar(c);

        case kDeclarationSingleQuoted:
        case kDeclarationDoubleQuoted:
        case kDeclarationBracketed: {
            const char close = state == kDeclarationSingleQuoted ? '\'' : state == kDeclarationDoubleQuoted ? '"' : ']';
            if (c == close) state = kDeclaration;
            return name.appendChar(c);
        }

        case kSecondByte:
            // The second byte is kept whatever its value.
            state = kText;
            return text.appendChar(c);

        // Only kAfterMarkup has no case of its own: white space keeps collecting, and any other
        // byte makes the collected white space ignorable before being read again as text.
        default:
            if (isWhiteSpace(c)) return text.appendChar(c);
            result = handOn(1);
            if (result) return result;
            state = kText;
            continue;
        }
    }
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
