/*
 * Parses one HTTP request from the front of a buffer that may hold only part of it, or several
 * pipelined ones: the request line, header lines with folded continuations, then a body framed by
 * chunked encoding or Content-Length. parseRequest answers Incomplete until the blank line ending
 * the head arrives, HeadOnly when the head is parsed but the body is short, and Complete with the
 * bytes consumed, so a caller can drop them and parse again.
 */
#include "testing/http_parse.h"

#include <string>

namespace fixtures::detail {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The line starting at pos without its LF or CRLF; next is where the following line starts.
bool nextLine(std::string_view buf, std::size_t pos, std::string_view& line, std::size_t& next) {
    // Without an LF the line counts as unfinished, even at the buffer's end, so callers report
    // incomplete input.
    std::size_t nl = buf.find('\n', pos);
    if (nl == std::string_view::npos) return false;
    line = buf.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    next = nl + 1;
    return true;
}

void parseRequestLine(std::string_view line, HttpRequest& r) {
    // The method runs to the first space and the version follows the last one, so "GET /a b
    // HTTP/1.1" gives target "/a b". A single space leaves the version empty, and no space makes
    // the whole line the method.
    std::size_t a = line.find(' ');
    r.method = std::string(line.substr(0, a));
    if (a == std::string_view::npos) return;
    std::string_view rest = line.substr(a + 1);
    std::size_t b = rest.rfind(' ');
    if (b == std::string_view::npos) {
        r.target = std::string(rest);
        return;
    }
    r.target = std::string(rest.substr(0, b));
    r.version = std::string(rest.substr(b + 1));
}

// Chunked body from pos; returns the end offset, or npos while incomplete.
std::size_t parseChunked(std::string_view buf, std::size_t pos, std::string& body) {
    body.clear();
    for (;;) {
        std::string_view line;
        std::size_t next;
        if (!nextLine(buf, pos, line, next)) return std::string_view::npos;
        std::size_t size = 0;
        std::size_t digits = 0;
        // Hex digits stop at the first other character, so "5;ext=1" reads 5 and the extension is
        // ignored.
        for (char c : line) {
            int v = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                              : -1;
            if (v < 0) break;
            // Refusing to grow past 2^40 before another digit keeps size * 16 from overflowing;
            // such a body is reported as never complete.
            if (size > (std::size_t(1) << 40)) return std::string_view::npos;
            size = size * 16 + static_cast<std::size_t>(v);
            ++digits;
        }
        pos = next;
        // A line with no hex digits reads as a zero-length data chunk, not the last one, and the
        // line after it is taken as that chunk's terminator.
        if (digits > 0 && size == 0) {
            // Trailer fields up to the empty line.
            for (;;) {
                if (!nextLine(buf, pos, line, next)) return std::string_view::npos;
                pos = next;
                if (line.empty()) return pos;
            }
        }
        if (buf.size() < pos + size) return std::string_view::npos;
        body.append(buf.substr(pos, size));
        pos += size;
        // Consumes the line ending after the data. For "3\r\n\r\n\n\r\n", the three data bytes are
        // CR, LF, LF, and this call takes the final CRLF.
        if (!nextLine(buf, pos, line, next)) return std::string_view::npos;
        pos = next;
    }
}

}  // namespace

// Header names fold in ASCII only, so the fixture reads the same under the tests' own locales.
bool equalsNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Tries every offset with equalsNoCase, so "gzip, Chunked" contains "chunked".
bool containsNoCase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (equalsNoCase(haystack.substr(i, needle.size()), needle)) return true;
    return false;
}

ParseState parseRequest(std::string_view buf, HttpRequest& r, std::size_t& length) {
    // Reset first, so nothing from an earlier parse survives an early return.
    r = HttpRequest{};
    std::size_t pos = 0;
    std::string_view line;
    std::size_t next;
    bool haveRequestLine = false;
    for (;;) {
        if (!nextLine(buf, pos, line, next)) return ParseState::Incomplete;
        pos = next;
        if (!haveRequestLine) {
            // Blank lines before a request are tolerated, as servers do.
            if (line.empty()) continue;
            parseRequestLine(line, r);
            haveRequestLine = true;
            continue;
        }
        if (line.empty()) break;
        // A line starting with a space or tab continues the previous header's value, joined to it
        // by one space.
        if ((line.front() == ' ' || line.front() == '\t') && !r.headers.empty()) {
            r.headers.back().second += " " + std::string(trim(line));
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            // A line without a colon becomes a header with an empty value.
            r.headers.emplace_back(std::string(trim(line)), "");
        } else {
            r.headers.emplace_back(std::string(line.substr(0, colon)),
                                   std::string(trim(line.substr(colon + 1))));
        }
    }
    std::size_t headEnd = pos;
    r.chunked = containsNoCase(r.header("Transfer-Encoding"), "chunked");
    std::size_t end;
    if (r.chunked) {
        end = parseChunked(buf, headEnd, r.body);
        if (end == std::string_view::npos) {
            r.body.clear();
            return ParseState::HeadOnly;
        }
    } else {
        std::size_t size = 0;
        if (r.hasHeader("Content-Length")) {
            std::string value = r.header("Content-Length");
            try {
                // A value containing '-', or one with no leading digits, counts as 0. stoull takes
                // leading digits, so "12abc" reads 12.
                size = value.find('-') == std::string::npos ? std::stoull(value) : 0;
            } catch (...) {
                size = 0;
            }
        }
        if (buf.size() < headEnd + size) return ParseState::HeadOnly;
        r.body = std::string(buf.substr(headEnd, size));
        end = headEnd + size;
    }
    // bytes holds the whole request including its body. length tells the caller where the next
    // pipelined request starts.
    r.bytes = std::string(buf.substr(0, end));
    length = end;
    return ParseState::Complete;
}

}  // namespace fixtures::detail
