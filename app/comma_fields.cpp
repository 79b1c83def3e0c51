/*
 * Reads comma-separated fields out of a whole file held in memory, one text or number per call,
 * with a cursor (pos_) that each read moves past the field and the comma or line end after it.
 * open loads the bytes, the constructor steps past a leading byte order mark, and readText and
 * readNumber share the blank, quote and delimiter handling. Failures are thrown as run_errors
 * values, each an error number paired with its message. quoteFieldWhenNeeded writes a field so
 * that readText returns it unchanged.
 */
#include "comma_fields.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "run_error.h"
#include "win32/ascii_text.h"

namespace run_errors {
RunError overflow() { return {kOverflow, "Overflow"}; }
RunError subscriptOutOfRange() { return {kSubscriptOutOfRange, "Subscript out of range"}; }
RunError typeMismatch() { return {kTypeMismatch, "Type mismatch"}; }
RunError fileNotFound() { return {kFileNotFound, "File not found"}; }
RunError inputPastEndOfFile() { return {kInputPastEndOfFile, "Input past end of file"}; }
RunError pathFileAccess() { return {kPathFileAccess, "Path/File access error"}; }
}  // namespace run_errors

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
}  // namespace

// Starting the cursor past the mark keeps its bytes out of the first field; hadByteOrderMark still
// reports that it was there.
CommaFieldReader::CommaFieldReader(std::string content) : text_(std::move(content)) {
    byteOrderMark_ = std::string_view(text_).starts_with(kUtf8ByteOrderMark);
    if (byteOrderMark_) pos_ = kUtf8ByteOrderMark.size();
}

// A path that opens but cannot be read (a folder, a failing disk) is an access error.
CommaFieldReader CommaFieldReader::open(const std::string& path) {
    // Binary mode lets CR LF pairs reach skipDelimiter as two bytes, so it is the reader that
    // decides where a line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw run_errors::fileNotFound();
    std::string content;
    try {
        // The whole file is read at once; a failure while reading, including running out of
        // memory, becomes an access error.
        content.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
        throw run_errors::pathFileAccess();
    }
    if (in.bad()) throw run_errors::pathFileAccess();
    return CommaFieldReader(std::move(content));
}

void CommaFieldReader::skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
}

// One comma, or one line end (CR LF, LF or CR), ends the field just read.
void CommaFieldReader::skipDelimiter() {
    skipBlanks();
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == ',') {
        ++pos_;
    } else if (text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else if (text_[pos_] == '\n') {
        ++pos_;
    }
}

// The cursor stands on the opening quote. "a""b", gives a"b; a quote that is never closed takes
// everything up to the end of the text.
std::string CommaFieldReader::readQuoted() {
    std::string field;
    ++pos_;
    while (pos_ < text_.size()) {
        char c = text_[pos_++];
        if (c != '"') {
            field += c;
        } else if (pos_ < text_.size() && text_[pos_] == '"') {
            field += '"';
            ++pos_;
        } else {
            break;
        }
    }
    // Whatever follows the closing quote up to the delimiter is not part of the field.
    while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) ++pos_;
    skipDelimiter();
    return field;
}

std::string CommaFieldReader::readText() {
    // The end is checked before blanks are skipped, so text ending in blanks after a comma still
    // yields one empty field.
    if (atEnd()) throw run_errors::inputPastEndOfFile();
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '"') return readQuoted();
    // An unquoted field runs to a comma or line end, and its trailing blanks are dropped: "  ab
    // ,x" gives ab.
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) ++pos_;
    std::size_t end = pos_;
    while (end > start && isBlank(text_[end - 1])) --end;
    std::string field = text_.substr(start, end - start);
    skipDelimiter();
    return field;
}

std::int32_t CommaFieldReader::readNumber() {
    if (atEnd()) throw run_errors::inputPastEndOfFile();
    skipBlanks();
    std::string token;
    if (pos_ < text_.size() && text_[pos_] == '"') {
        token = readQuoted();
    } else {
        // Unlike a text field, a number stops at a blank; whatever follows that blank is left for
        // the next read unless it is a delimiter.
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && !isBlank(text_[pos_]) && !isLineEnd(text_[pos_])) ++pos_;
        token = text_.substr(start, pos_ - start);
        skipDelimiter();
    }
    if (token.empty()) return 0;
    char* end = nullptr;
    double value = win32::parseCDouble(token.c_str(), &end);
    // Only digits, signs, points and exponents count: "12abc" gives 0, and so does "1.2.3",
    // because parsing stops before the token's end.
    bool decimal = token.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (!decimal || end != token.c_str() + token.size() || !std::isfinite(value)) return 0;
    // In the default rounding mode, nearbyint sends halves to even: 2.5 gives 2 and 3.5 gives 4.
    double rounded = std::nearbyint(value);
    // 3e9 lies outside 32 bits and raises Overflow rather than being cut down.
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        throw run_errors::overflow();
    return static_cast<std::int32_t>(rounded);
}

// Quotes are added only where reading back would change the field: a comma, a quote or a line
// break, a blank at either end (readText trims those), or a leading byte order mark. say "hi"
// becomes "say ""hi""".
std::string quoteFieldWhenNeeded(const std::string& field) {
    // A field that begins with the byte order mark's bytes would lose them at a file's start.
    bool needed = field.find_first_of(",\"\r\n") != std::string::npos ||
                  (!field.empty() && (isBlank(field.front()) || isBlank(field.back()))) ||
                  std::string_view(field).starts_with(kUtf8ByteOrderMark);
    if (!needed) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
