/*
 * Implements the platform's code-page conversion calls and UTF-8 helpers on top of per-code-page
 * tables built once from glibc's iconv. Each conversion resolves CP_ACP to the process ANSI page
 * and accepts only UTF-8 or the pages in kKnown. It then decodes the input into a u32string of
 * characters, using kInvalid for bytes that decode to nothing, and encodes that string into the
 * target form. Table::of builds each table on first use under a mutex and keeps it for the
 * process, and tableOf puts a one-entry per-thread cache in front of it. UTF-8 has no table and is
 * computed by nextUtf8 and appendUtf8.
 */
#include "win32/codepage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include <iconv.h>

namespace win32 {
namespace {

constexpr UINT kDefaultAnsi = 1252;
// Read by GetACP and whenever CP_ACP is resolved; setAnsiCodePage stores any value other than 0
// without checking it.
std::atomic<UINT> ansiCodePage{kDefaultAnsi};

// A byte sequence the code page does not define, or a lone surrogate.
constexpr char32_t kInvalid = kInvalidUtf8;
// Written to UTF-8 output in place of kInvalid.
constexpr char32_t kReplacement = 0xFFFD;

// Bytes that a code page leaves undefined. Single-byte pages send them to U+FFFD; the
// double-byte ones to the katakana middle dot, as the platform does for them.
constexpr char16_t kUndefinedSingle = 0xFFFD;
constexpr char16_t kUndefinedDouble = 0x30FB;

// Decides whether a table gets the 65536-entry pair array and whether unassigned C1 bytes are
// filled in.
enum class Layout {
    AnsiSingle,  // a Windows ANSI page: bytes 0x80-0x9F it leaves unassigned are the C1 controls
    Single,      // OEM, ISO-8859 and the other single-byte pages
    Double,      // lead byte and trail byte
};

// A byte the platform's table maps where glibc's converter has nothing.
struct Extra {
    // A single byte, or lead << 8 | trail for a double-byte code.
    std::uint16_t code;
    char16_t c;
};

constexpr Extra k932Extras[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
// HEBREW POINT HOLAM HASER FOR VAV, added to the code page after glibc's table was made.
constexpr Extra k1255Extras[] = {{0xCA, 0x05BA}};

// extras defaults to empty; it only fills codes that iconv left at 0.
struct KnownCodePage {
    UINT id;
    const char* iconvName;
    Layout layout;
    std::span<const Extra> extras = {};
};

// Every code page a host can name, by the name glibc's iconv gives its table.
const KnownCodePage kKnown[] = {
    {437, "IBM437", Layout::Single},         {737, "CP737", Layout::Single},
    {775, "IBM775", Layout::Single},         {850, "IBM850", Layout::Single},
    {852, "IBM852", Layout::Single},         {855, "IBM855", Layout::Single},
    {857, "IBM857", Layout::Single},         {858, "IBM858", Layout::Single},
    {860, "IBM860", Layout::Single},         {861, "IBM861", Layout::Single},
    {862, "IBM862", Layout::Single},         {863, "IBM863", Layout::Single},
    {865, "IBM865", Layout::Single},         {866, "IBM866", Layout::Single},
    {869, "IBM869", Layout::Single},         {874, "CP874", Layout::AnsiSingle},
    {932, "CP932", Layout::Double, k932Extras},
    {936, "CP936", Layout::Double},          {949, "CP949", Layout::Double},
    {950, "CP950", Layout::Double},          {1250, "CP1250", Layout::AnsiSingle},
    {1251, "CP1251", Layout::AnsiSingle},    {1252, "CP1252", Layout::AnsiSingle},
    {1253, "CP1253", Layout::AnsiSingle},    {1254, "CP1254", Layout::AnsiSingle},
    {1255, "CP1255", Layout::AnsiSingle, k1255Extras},
    {1256, "CP1256", Layout::AnsiSingle},    {1257, "CP1257", Layout::AnsiSingle},
    {1258, "CP1258", Layout::AnsiSingle},    {20127, "US-ASCII", Layout::Single},
    {20866, "KOI8-R", Layout::Single},       {21866, "KOI8-U", Layout::Single},
    {28591, "ISO-8859-1", Layout::Single},   {28592, "ISO-8859-2", Layout::Single},
    {28593, "ISO-8859-3", Layout::Single},   {28594, "ISO-8859-4", Layout::Single},
    {28595, "ISO-8859-5", Layout::Single},   {28596, "ISO-8859-6", Layout::Single},
    {28597, "ISO-8859-7", Layout::Single},   {28598, "ISO-8859-8", Layout::Single},
    {28599, "ISO-8859-9", Layout::Single},   {28603, "ISO-8859-13", Layout::Single},
    {28605, "ISO-8859-15", Layout::Single},
};

// Linear scan over kKnown; nullptr for an unlisted page.
const KnownCodePage* known(UINT id) {
    for (const KnownCodePage& k : kKnown)
        if (k.id == id) return &k;
    return nullptr;
}

// out is set even when the page is rejected, and callers either fail or fall back to 1252.
bool resolve(UINT codePage, UINT& out) {
    out = codePage == CP_ACP ? ansiCodePage.load() : codePage;
    return out == CP_UTF8 || known(out);
}

// One code page as tables read once from glibc's converter: looking up a table is exact, and
// keeps iconv's state (the composing converters of 1255 and 1258 hold a character back) out of
// every conversion.
class Table {
public:
    // The map is never destroyed, and unique_ptr keeps each table at a fixed address across
    // rehashing, so returned references stay valid for the process. The lock is held while a table
    // is built, so a first build blocks other pages' lookups.
    static const Table& of(const KnownCodePage& page) {
        static std::mutex lock;
        static auto& tables = *new std::unordered_map<UINT, std::unique_ptr<const Table>>;
        std::lock_guard guard(lock);
        // operator[] inserts a null pointer on the first request for a page, which triggers the
        // build.
        auto& table = tables[page.id];
        if (!table) table.reset(new Table(page));
        return *table;
    }

    bool doubleByte() const { return !double_.empty(); }
    // Only bytes in these ranges start a pair, so other high bytes of a double-byte page are read
    // as single characters.
    bool isLead(unsigned char b) const {
        if (!doubleByte()) return false;
        return id_ == 932 ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) : b >= 0x81 && b <= 0xFE;
    }
    char16_t single(unsigned char b) const { return single_[b]; }
    // For example, lead 0x82 and trail 0xA0 index entry 0x82A0. A 0 entry means the pair is
    // undefined.
    char16_t pair(unsigned char lead, unsigned char trail) const { return double_[(lead << 8) | trail]; }
    char16_t undefined() const { return doubleByte() ? kUndefinedDouble : kUndefinedSingle; }
    bool encode(char32_t c, std::string& out) const {
        // NUL is handled first because low_ uses 0 to mean no code.
        if (c == 0) {
            out.push_back('\0');
            return true;
        }
        std::uint16_t code;
        if (c < std::size(low_)) {
            code = low_[c];
            if (!code) return false;
        } else {
            // Characters above U+FFFF never have a code here.
            auto it = c <= 0xFFFF ? encode_.find(static_cast<char16_t>(c)) : encode_.end();
            if (it == encode_.end()) return false;
            code = it->second;
        }
        // The lead byte goes out before the trail byte.
        if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
        return true;
    }

private:
    // Decodes every byte and pair through iconv, adds the page's extras and C1 fill, and then
    // builds the reverse map from the collected sources.
    explicit Table(const KnownCodePage& page) : id_(page.id) {
        if (page.layout == Layout::Double) double_.assign(65536, 0);
        iconv_t toWide = iconv_open("UTF-16LE", page.iconvName);
        iconv_t toBytes = iconv_open(page.iconvName, "UTF-16LE");
        std::unordered_map<char16_t, std::vector<std::uint16_t>> sources;
        // sources records every code that decodes to a character, so characters reached from
        // several codes can be resolved below.
        auto add = [&](std::uint16_t code, char16_t c) {
            if (code > 0xFF)
                double_[code] = c;
            else
                single_[code] = c;
            sources[c].push_back(code);
        };
        // If either converter fails to open, the tables hold only extras and C1 fill, and every
        // other byte decodes as kInvalid.
        if (toWide != reinterpret_cast<iconv_t>(-1) && toBytes != reinterpret_cast<iconv_t>(-1)) {
            // Byte 0 is skipped because NUL is handled directly everywhere. Lead bytes are skipped
            // because they are not characters alone.
            for (int b = 1; b < 256; ++b) {
                if (isLead(static_cast<unsigned char>(b))) continue;
                char in = static_cast<char>(b);
                if (char16_t c = convertOne(toWide, &in, 1)) add(static_cast<std::uint16_t>(b), c);
            }
            // Trail bytes are tried from 0x40 to 0xFE under each lead.
            for (int lead = 0x81; doubleByte() && lead <= 0xFE; ++lead) {
                if (!isLead(static_cast<unsigned char>(lead))) continue;
                for (int trail = 0x40; trail <= 0xFE; ++trail) {
                    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    if (char16_t c = convertOne(toWide, in, 2)) add(static_cast<std::uint16_t>((lead << 8) | trail), c);
                }
            }
        }
        // Extras apply only where iconv produced nothing, so they never override its mapping.
        for (const Extra& e : page.extras) {
            const char16_t have = e.code > 0xFF ? double_[e.code] : single_[e.code];
            if (!have) add(e.code, e.c);
        }
        if (page.layout == Layout::AnsiSingle) {
            // Unassigned bytes of the C1 range come back as themselves, so every byte of such a
            // page survives a round trip.
            for (std::uint16_t b = 0x80; b < 0xA0; ++b)
                if (!single_[b]) add(b, static_cast<char16_t>(b));
        }
        // Where several codes give one character, the converter's own choice of encoding holds.
        for (auto& [c, codes] : sources) {
            // The default is the first code found, in scan order: single bytes ascending, then
            // pairs ascending. It stays if iconv fails or writes more than two bytes.
            std::uint16_t chosen = codes.front();
            if (codes.size() > 1) {
                char16_t unit = c;
                char buf[4];
                char* in = reinterpret_cast<char*>(&unit);
                char* outp = buf;
                size_t inLeft = 2, outLeft = sizeof buf;
                // Each character starts from a reset converter state, so shift state does not
                // carry over.
                iconv(toBytes, nullptr, nullptr, nullptr, nullptr);
                if (iconv(toBytes, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) {
                    const size_t n = sizeof buf - outLeft;
                    const auto byte = [&](size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(buf[i])); };
                    if (n == 1) chosen = byte(0);
                    if (n == 2) chosen = static_cast<std::uint16_t>((byte(0) << 8) | byte(1));
                }
            }
            encode_[c] = chosen;
            // low_ mirrors encode_ for the first 256 characters.
            if (c < std::size(low_)) low_[c] = chosen;
        }
        if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
        if (toBytes != reinterpret_cast<iconv_t>(-1)) iconv_close(toBytes);
    }

    // One character from exactly these bytes, flushing what a composing converter holds back.
    static char16_t convertOne(iconv_t cd, char* in, size_t length) {
        // The result is 0 unless the bytes convert completely into exactly one UTF-16 unit. A
        // surrogate pair or two characters also count as failure.
        char16_t out[4] = {};
        char* outp = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A leftover length means iconv stopped on an incomplete sequence.
        if (iconv(cd, &in, &length, &outp, &outLeft) == static_cast<size_t>(-1) || length != 0) return 0;
        // Flushing emits any character a composing converter was still holding back.
        if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return 0;
        return outLeft == sizeof out - 2 ? out[0] : 0;
    }

    UINT id_;
    // 0 marks an undefined byte.
    char16_t single_[256] = {};
    std::vector<char16_t> double_;
    std::unordered_map<char16_t, std::uint16_t> encode_;
    // The codes of the first 256 characters, the bulk of what is converted, without hashing;
    // 0 where the page has none (no character but NUL has code 0).
    std::uint16_t low_[256] = {};
};

// NUL always decodes to NUL. A lead byte with no following byte decodes to kInvalid.
void decodeTable(const Table& t, std::string_view in, std::u32string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b == 0) {
            out.push_back(0);
        } else if (t.isLead(b)) {
            if (i + 1 < in.size()) {
                auto trail = static_cast<unsigned char>(in[i + 1]);
                // When the pair is undefined, the next byte is consumed with the lead only if it
                // lies in the trail range and is not a character by itself. Otherwise it is
                // decoded on the next turn, giving kInvalid followed by that character.
                if (char16_t c = t.pair(b, trail)) {
                    out.push_back(c);
                    ++i;
                    continue;
                }
                // A trail byte that is itself a valid character is not swallowed.
                if (trail >= 0x40 && trail != 0x7F && trail <= 0xFE && !t.single(trail)) ++i;
            }
            out.push_back(kInvalid);
        } else {
            char16_t c = t.single(b);
            out.push_back(c ? c : kInvalid);
        }
    }
}

// nextUtf8 always reports a length of at least 1, so the loop ends. Each malformed sequence
// becomes one kInvalid.
void decodeUtf8(std::string_view in, std::u32string& out) {
    for (std::size_t i = 0; i < in.size();) {
        const Utf8Char next = nextUtf8(in.substr(i));
        out.push_back(next.c);
        i += next.length;
    }
}

// The character at i, which moves past a surrogate pair.
char32_t takeUtf16(std::u16string_view in, std::size_t& i) {
    // A lone surrogate gives kInvalid. Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600.
    const char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        ++i;
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i] - 0xDC00);
    }
    return u >= 0xD800 && u <= 0xDFFF ? kInvalid : u;
}

// The table of a resolved code page; none for UTF-8, which is computed. Tables live for the
// process, so each thread keeps the one it used last and skips the shared map's lock.
const Table* tableOf(UINT codePage) {
    // The page must be one that resolve accepted. lastPage starts at 0, which resolve never passes
    // on, so the first call always fills the cache.
    if (codePage == CP_UTF8) return nullptr;
    thread_local UINT lastPage = 0;
    thread_local const Table* last = nullptr;
    if (codePage != lastPage) {
        last = &Table::of(*known(codePage));
        lastPage = codePage;
    }
    return last;
}

void decodeBytes(const Table* table, std::string_view in, std::u32string& out) {
    if (table)
        decodeTable(*table, in, out);
    else
        decodeUtf8(in, out);
}

// kInvalid is never encoded. In UTF-8, any other character succeeds.
bool encodeChar(const Table* table, char32_t c, std::string& out) {
    if (c == kInvalid) return false;
    if (table) return table->encode(c, out);
    appendUtf8(out, c);
    return true;
}

// Returns 0, which is the failure value of both conversion calls.
int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

// in must not be empty. On malformed input the reported length covers only the valid prefix, so
// the offending byte is examined again. For example, E2 82 followed by 'x' gives kInvalid with
// length 2, then 'x'. Valid example: E2 82 AC builds 2, then 0x82, then 0x20AC.
Utf8Char nextUtf8(std::string_view in) {
    const auto b = static_cast<unsigned char>(in[0]);
    if (b < 0x80) return {b, 1};
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        if (b == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return {kInvalidUtf8, 1};
    }
    std::size_t j = 1;
    for (int got = 0; got < need; ++got, ++j) {
        if (j >= in.size()) return {kInvalidUtf8, j};
        const auto t = static_cast<unsigned char>(in[j]);
        if (t < lo || t > hi) return {kInvalidUtf8, j};
        c = (c << 6) | (t & 0x3F);
        // The narrowed range applies only to the first continuation byte.
        lo = 0x80;
        hi = 0xBF;
    }
    return {c, j};
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char next = nextUtf8(text.substr(i));
        if (next.c == kInvalidUtf8) return false;
        i += next.length;
    }
    return true;
}

// Values are written without checks. Example: U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void setAnsiCodePage(UINT codePage) { ansiCodePage.store(codePage ? codePage : kDefaultAnsi); }

std::string ansiToUtf8(std::string_view text, UINT codePage) {
    UINT cp;
    // Unknown pages fall back to 1252 instead of failing.
    if (!resolve(codePage, cp)) cp = kDefaultAnsi;
    std::u32string chars;
    decodeBytes(tableOf(cp), text, chars);
    std::string out;
    for (char32_t c : chars) appendUtf8(out, c == kInvalid ? kReplacement : c);
    return out;
}

// Both unencodable characters and malformed UTF-8 input come out as '?'.
std::string utf8ToAnsi(std::string_view text, UINT codePage) {
    UINT cp;
    if (!resolve(codePage, cp)) cp = kDefaultAnsi;
    std::u32string chars;
    decodeUtf8(text, chars);
    const Table* table = tableOf(cp);
    std::string out;
    for (char32_t c : chars)
        if (!encodeChar(table, c, out)) out.push_back('?');
    return out;
}

}  // namespace win32

using namespace win32;

// Returns whatever setAnsiCodePage stored, whether or not it is a known page.
UINT GetACP() { return ansiCodePage.load(); }

BOOL IsValidCodePage(UINT codePage) { return codePage == CP_UTF8 || known(codePage) ? TRUE : FALSE; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize) {
    UINT cp;
    if (!resolve(codePage, cp)) return fail(ERROR_INVALID_PARAMETER);
    // outSize 0 asks only for the needed size, and out may then be null.
    if (!text || length == 0 || length < -1 || outSize < 0 || (outSize > 0 && !out))
        return fail(ERROR_INVALID_PARAMETER);
    // A length of -1 means NUL-terminated, and the terminator is converted and counted.
    std::string_view in(text, length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length));
    const Table* table = tableOf(cp);
    // In UTF-8, all-ASCII input is copied unit for unit without decoding.
    if (!table && std::all_of(in.begin(), in.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        // UTF-8 bytes below 0x80 are their own characters, one unit each.
        const int n = static_cast<int>(in.size());
        if (outSize == 0) return n;
        if (n > outSize) return fail(ERROR_INSUFFICIENT_BUFFER);
        std::copy(in.begin(), in.end(), out);
        return n;
    }
    std::u32string chars;
    decodeBytes(table, in, chars);
    std::u16string wide;
    wide.reserve(chars.size());
    for (char32_t c : chars) {
        if (c == kInvalid) {
            // With MB_ERR_INVALID_CHARS, one bad sequence fails the whole call and nothing is
            // written.
            if (flags & MB_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
            c = table ? table->undefined() : kReplacement;
        }
        // Characters above U+FFFF become a surrogate pair, two units in the count.
        if (c >= 0x10000) {
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(c));
        }
    }
    if (outSize == 0) return static_cast<int>(wide.size());
    // A buffer that is too small receives nothing.
    if (wide.size() > static_cast<std::size_t>(outSize)) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    UINT cp;
    if (!resolve(codePage, cp)) return fail(ERROR_INVALID_PARAMETER);
    if (!text || length == 0 || length < -1 || outSize < 0 || (outSize > 0 && !out))
        return fail(ERROR_INVALID_PARAMETER);
    // Neither default-character argument is allowed with UTF-8.
    if (cp == CP_UTF8 && (defaultChar || usedDefaultChar)) return fail(ERROR_INVALID_PARAMETER);
    std::size_t n = 0;
    // The counted length includes the terminating NUL, as for MultiByteToWideChar.
    if (length == -1) {
        while (text[n]) ++n;
        ++n;
    } else {
        n = static_cast<std::size_t>(length);
    }
    const std::u16string_view units(text, n);
    // An empty default string counts as absent. A longer one is inserted whole for each
    // unencodable character.
    const std::string_view fallback = defaultChar && *defaultChar ? std::string_view(defaultChar) : "?";
    bool usedDefault = false;
    const Table* table = tableOf(cp);
    std::string bytes;
    bytes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // takeUtf16 advances i past the low half of a pair.
        const char32_t c = takeUtf16(units, i);
        if (encodeChar(table, c, bytes)) continue;
        // For UTF-8, only lone surrogates reach here, and they become U+FFFD unless
        // WC_ERR_INVALID_CHARS is set.
        if (!table) {
            if (flags & WC_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
            appendUtf8(bytes, kReplacement);
        } else {
            bytes += fallback;
            usedDefault = true;
        }
    }
    // Set even when the buffer then turns out too small.
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (outSize == 0) return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<std::size_t>(outSize)) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}
