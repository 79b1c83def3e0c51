/*
 * Keeps the Windows registry in one text file in the state directory, parsed into a tree of keys
 * under seven fixed roots. Store caches that tree and parses the file again when its device,
 * inode, size or modification time differ; read runs a callback on the current tree under the
 * store mutex, and change also holds a file lock and rewrites the whole file when its callback
 * reports a change. An open key handle records a root and a path of folded names, so every call
 * walks the tree again. Names match without ASCII case, and a file that cannot be read or parsed
 * is left alone while calls fail with ERROR_BADDB.
 */
#include "win32/registry.h"
#include "win32/ascii_text.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

// Index r is the root that rootHandle(r) names, and serialise writes the roots in this order.
constexpr const char* kRootNames[] = {
    "HKEY_CLASSES_ROOT",      "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};
constexpr int kRoots = 7;
// The first line that is neither empty nor a ';' comment must equal this.
constexpr std::string_view kSignature = "platform-registry 1";

std::string fold(std::string_view s) { return asciiLowered(s); }

// data holds the raw bytes, text types with their closing NUL; the empty name is the key's default
// value.
struct Value {
    std::string name;
    DWORD type;
    std::string data;
};

struct Key {
    std::string name;
    std::vector<Value> values;
    std::map<std::string, std::unique_ptr<Key>> children;  // by folded name, so in name order

    // A linear search on folded names; values stay in the order they were added, which
    // RegEnumValueA indexes.
    Value* value(std::string_view name) {
        const std::string f = fold(name);
        for (auto& v : values)
            if (fold(v.name) == f) return &v;
        return nullptr;
    }
    Key* child(std::string_view name) {
        auto it = children.find(fold(name));
        return it == children.end() ? nullptr : it->second.get();
    }
    // created is only ever set, never cleared, so one flag can gather results along a whole path;
    // an existing key keeps the spelling it was made with.
    Key* childOrNew(std::string_view name, bool& created) {
        auto& slot = children[fold(name)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = std::string(name);
            created = true;
        }
        return slot.get();
    }
};

using Tree = std::array<Key, kRoots>;

// What an open key handle names: a root and the folded names below it. Looked up anew on every
// call, so a handle to a key deleted meanwhile answers ERROR_KEY_DELETED.
struct OpenKey {
    int root;
    std::vector<std::string> path;
};

std::vector<std::string> splitPath(LPCSTR subKey) {
    std::vector<std::string> parts;
    std::string_view s = subKey ? subKey : "";
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find('\\', start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) parts.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- The text form ----

bool needsEscape(unsigned char c) { return c < 0x20 || c >= 0x7F || c == '%' || c == '"' || c == '[' || c == ']'; }

// A key name also escapes '\', which would otherwise split it into nested keys. Value names
// and texts keep theirs as written, so that stores holding plain paths stay readable.
void escape(std::string_view s, std::string& out, bool keyName = false) {
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // An escape is % and two upper-case hex digits; with keyName a backslash becomes %5C, so a
        // key named a\b is written a%5Cb and is not split into two keys.
        if (needsEscape(c) || (keyName && c == '\\')) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts only what escape can produce: a % needs two hex digits after it, and a raw byte that
// needsEscape covers is refused, so %41b gives Ab.
std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (needsEscape(static_cast<unsigned char>(s[i]))) {
            return std::nullopt;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string typeToken(DWORD type) {
    switch (type) {
    case REG_SZ: return "sz";
    case REG_EXPAND_SZ: return "expand_sz";
    case REG_BINARY: return "binary";
    case REG_DWORD: return "dword";
    case REG_MULTI_SZ: return "multi_sz";
    default: return "type(" + std::to_string(type) + ")";
    }
}

// type(N) takes only decimal digits that fit a DWORD; checking n before each step keeps the 64-bit
// sum from overflowing, and type() is refused by the size check.
std::optional<DWORD> parseTypeToken(std::string_view t) {
    if (t == "sz") return REG_SZ;
    if (t == "expand_sz") return REG_EXPAND_SZ;
    if (t == "binary") return REG_BINARY;
    if (t == "dword") return REG_DWORD;
    if (t == "multi_sz") return REG_MULTI_SZ;
    if (t.size() > 6 && t.starts_with("type(") && t.back() == ')') {
        std::uint64_t n = 0;
        for (char c : t.substr(5, t.size() - 6)) {
            if (c < '0' || c > '9' || n > 0xFFFFFFFFu) return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n > 0xFFFFFFFFu) return std::nullopt;
        return static_cast<DWORD>(n);
    }
    return std::nullopt;
}

// The default value is written @. Text types ending in NUL are quoted without that NUL, which
// parseData adds back; a 4-byte REG_DWORD is eight hex digits of its value, so 255 gives
// dword:000000ff; all other data, text lacking its NUL included, is comma-separated hex bytes.
void writeValue(const Value& v, std::string& out) {
    if (v.name.empty()) {
        out += "@";
    } else {
        out += '"';
        escape(v.name, out);
        out += '"';
    }
    out += '=';
    out += typeToken(v.type);
    out += ':';
    const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
    if (text && !v.data.empty() && v.data.back() == '\0') {
        out += '"';
        escape(std::string_view(v.data).substr(0, v.data.size() - 1), out);
        out += '"';
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD n;
        std::memcpy(&n, v.data.data(), 4);
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x", n);
        out += buf;
    } else {
        static const char hex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < v.data.size(); ++i) {
            if (i) out += ',';
            auto c = static_cast<unsigned char>(v.data[i]);
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += '\n';
}

// A root without values writes no header, but every key below a root does, even an empty one, so
// empty keys survive the round trip; children go in folded-name order.
void writeKey(const Key& k, const std::string& path, std::string& out, bool isRoot) {
    if (!isRoot || !k.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : k.values) writeValue(v, out);
    }
    for (const auto& [folded, child] : k.children) {
        std::string sub = path + "\\";
        escape(child->name, sub, true);
        writeKey(*child, sub, out, false);
    }
}

std::string serialise(const Tree& tree) {
    std::string out(kSignature);
    out += '\n';
    for (int r = 0; r < kRoots; ++r) writeKey(tree[r], kRootNames[r], out, true);
    return out;
}

// A leading quote means text for any type: the inside is unescaped and a NUL added. A REG_DWORD of
// exactly eight hex digits is read as a number kept in host byte order. Otherwise the data must be
// hex pairs joined by single commas: 0a,ff gives two bytes, while 0a, or 0aff is refused; empty
// data gives no bytes.
std::optional<std::string> parseData(DWORD type, std::string_view d) {
    if (!d.empty() && d.front() == '"') {
        if (d.size() < 2 || d.back() != '"') return std::nullopt;
        auto text = unescape(d.substr(1, d.size() - 2));
        if (!text) return std::nullopt;
        text->push_back('\0');
        return text;
    }
    std::string bytes;
    if (type == REG_DWORD && d.size() == 8 && d.find(',') == std::string_view::npos) {
        DWORD n = 0;
        for (char c : d) {
            int h = hexDigit(c);
            if (h < 0) return std::nullopt;
            n = n * 16 + static_cast<DWORD>(h);
        }
        bytes.resize(4);
        std::memcpy(bytes.data(), &n, 4);
        return bytes;
    }
    if (d.empty()) return bytes;
    for (std::size_t i = 0;; i += 3) {
        if (i + 2 > d.size()) return std::nullopt;
        int hi = hexDigit(d[i]), lo = hexDigit(d[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        if (i + 2 == d.size()) return bytes;
        if (d[i + 2] != ',') return std::nullopt;
    }
}

// Parses the whole file or nothing; the reason of a failure names its line.
bool parse(std::string_view text, Tree& tree, std::string& why) {
    // Splits on newlines and drops a trailing carriage return; empty and ';' lines are skipped
    // anywhere. A header is split on backslashes before its parts are unescaped, so %5C stays
    // inside a name, and it creates every key on its path, so a header alone makes an empty key.
    // Values go to the last header's key; two headers for one key merge, and a name repeated under
    // one key fails the parse.
    std::size_t lineNo = 0, pos = 0;
    Key* current = nullptr;
    bool signed_ = false;
    auto bad = [&](const char* reason) {
        why = "line " + std::to_string(lineNo) + ": " + reason;
        return false;
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (!signed_) {
            if (line != kSignature) return bad("not a registry file (no signature line)");
            signed_ = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') return bad("unterminated key name");
            auto parts = splitPath(std::string(line.substr(1, line.size() - 2)).c_str());
            if (parts.empty()) return bad("empty key name");
            int root = -1;
            for (int r = 0; r < kRoots; ++r)
                if (fold(parts[0]) == fold(kRootNames[r])) root = r;
            if (root < 0) return bad("unknown root key");
            current = &tree[root];
            for (std::size_t i = 1; i < parts.size(); ++i) {
                auto name = unescape(parts[i]);
                if (!name || name->empty()) return bad("bad key name");
                bool created = false;
                current = current->childOrNew(*name, created);
            }
            continue;
        }
        if (!current) return bad("value outside any key");
        std::string name;
        std::size_t eq;
        // @ is the only spelling of the default value: a quoted empty name is refused.
        if (line.front() == '@') {
            eq = 1;
        } else if (line.front() == '"') {
            std::size_t close = line.find('"', 1);
            if (close == std::string_view::npos) return bad("unterminated value name");
            auto n = unescape(line.substr(1, close - 1));
            if (!n || n->empty()) return bad("bad value name");
            name = *n;
            eq = close + 1;
        } else {
            return bad("unrecognised line");
        }
        if (eq >= line.size() || line[eq] != '=') return bad("missing '='");
        // The first ':' after '=' ends the type token, which holds no colon, so the data may
        // contain colons.
        std::size_t colon = line.find(':', eq + 1);
        if (colon == std::string_view::npos) return bad("missing value type");
        auto type = parseTypeToken(line.substr(eq + 1, colon - eq - 1));
        if (!type) return bad("unknown value type");
        auto data = parseData(*type, line.substr(colon + 1));
        if (!data) return bad("bad value data");
        if (current->value(name)) return bad("value given twice");
        current->values.push_back(Value{name, *type, *data});
    }
    // An empty text is an empty tree, but text holding only blank or comment lines is refused.
    if (!text.empty() && !signed_) return bad("not a registry file (no signature line)");
    return true;
}

// ---- The store ----

struct Stamp {
    // One state of the store file; refresh parses again when any field differs. A size of -1
    // matches no real file, so a recorded Stamp{} always forces a new read.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    std::int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class Store {
public:
    // Never destroyed, so that keys may still be closed while the process exits.
    static Store& get() {
        static auto* store = new Store;
        return *store;
    }

    // Runs f(tree) on the current state of the store file.
    template <class F>
    DWORD read(F&& f) {
        // f runs only after refresh succeeds, on the tree as the file now stands.
        std::lock_guard lock(mutex_);
        if (DWORD e = refresh()) return e;
        return f(tree_);
    }

    // Runs f(tree, changed) under the file lock and writes the store when f changed it.
    template <class F>
    DWORD change(F&& f) {
        // The file lock makes writers in different processes take turns, and refreshing inside it
        // makes f change the latest file, so another process's save is not lost; save runs only
        // when f reports a change.
        std::lock_guard lock(mutex_);
        const std::string dir = stateDirectory();
        const FileLock fileLock(dir + "/registry.lock", 0600);
        if (!fileLock.held()) return ERROR_CANTWRITE;
        DWORD result = refresh();
        if (!result) {
            bool changed = false;
            result = f(tree_, changed);
            if (changed && !save(dir)) {
                // Forget the unsaved change: the next call reads the file again.
                loaded_ = false;
                result = ERROR_CANTWRITE;
            }
        }
        return result;
    }

    HKEY addHandle(OpenKey key) {
        std::lock_guard lock(mutex_);
        auto id = nextHandle_++;
        handles_.emplace(id, std::move(key));
        return reinterpret_cast<HKEY>(id);
    }
    bool closeHandle(HKEY key) {
        std::lock_guard lock(mutex_);
        return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) > 0;
    }
    // With the store lock held (inside read or change).
    std::optional<OpenKey> lookupHandle(HKEY key) {
        // Root handles resolve by value without an entry; other handles return a copy of their
        // OpenKey, so the caller's path stays valid if handles_ changes.
        for (int r = 0; r < kRoots; ++r)
            if (key == rootHandle(r)) return OpenKey{r, {}};
        auto it = handles_.find(reinterpret_cast<std::uintptr_t>(key));
        if (it == handles_.end()) return std::nullopt;
        return it->second;
    }

    // 0x80000000 + r is taken as a signed LONG and then widened, so on a 64-bit build root 1 is
    // 0xFFFFFFFF80000001.
    static HKEY rootHandle(int r) {
        return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000u + static_cast<DWORD>(r))));
    }

private:
    std::string filePath() const { return stateDirectory() + "/registry.txt"; }

    // A missing file is an empty, absent tree, reset only when the state differs; any other stat
    // error refuses. A present file with the last stamp returns the cached answer, ERROR_BADDB if
    // it was refused. Otherwise the file is read whole, retrying reads cut by EINTR, and parsed
    // into a fresh tree that replaces tree_ only when parsing succeeds.
    DWORD refresh() {
        const std::string path = filePath();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return refuse(path, Stamp{}, std::string("cannot be read: ") + std::strerror(errno));
            if (!loaded_ || path_ != path || present_) {
                tree_ = Tree{};
                loaded_ = true;
                present_ = false;
                bad_ = false;
                path_ = path;
            }
            return ERROR_SUCCESS;
        }
        if (loaded_ && present_ && path_ == path && stamp_ == stampOf(st)) return bad_ ? ERROR_BADDB : ERROR_SUCCESS;

        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // fstat on the open descriptor makes the stamp describe the file actually read, even if it
        // was replaced after stat.
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            return refuse(path, Stamp{}, std::string("cannot be read: ") + std::strerror(errno));
        }
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) text.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        if (n < 0) return refuse(path, stampOf(st), std::string("cannot be read: ") + std::strerror(errno));

        Tree fresh;
        std::string why;
        if (!parse(text, fresh, why)) return refuse(path, stampOf(st), "is malformed (" + why + ")");
        tree_ = std::move(fresh);
        loaded_ = true;
        present_ = true;
        bad_ = false;
        path_ = path;
        stamp_ = stampOf(st);
        return ERROR_SUCCESS;
    }

    // A store that cannot be used is kept as it is and refused; the reason is told once for
    // each state of the file.
    DWORD refuse(const std::string& path, Stamp stamp, const std::string& why) {
        // The message is printed unless the last refusal had the same path and stamp. tree_ is
        // emptied and bad_ set, so refresh answers ERROR_BADDB without reading until the stamp
        // changes; a read error records Stamp{}, so the next call tries again.
        if (!(bad_ && path_ == path && stamp_ == stamp && loaded_)) {
            std::fprintf(stderr,
                         "registry: the store %s %s; it is left untouched and registry calls fail until it is mended "
                         "or removed\n",
                         path.c_str(), why.c_str());
        }
        tree_ = Tree{};
        loaded_ = true;
        present_ = true;
        bad_ = true;
        path_ = path;
        stamp_ = stamp;
        return ERROR_BADDB;
    }

    // The new file's stamp is recorded so the next refresh does not parse what was just written;
    // if it cannot be stat'ed, loaded_ is cleared to force a read.
    bool save(const std::string& dir) {
        const std::string text = serialise(tree_);
        const std::string path = dir + "/registry.txt";
        // One name for every writer: they take turns under the file lock, and a temporary file
        // left by a writer that died is simply written over by the next.
        if (!replaceFileContents(path, path + ".tmp", text, 0600)) return false;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            stamp_ = stampOf(st);
            present_ = true;
            path_ = path;
        } else {
            loaded_ = false;
        }
        return true;
    }

    std::mutex mutex_;
    Tree tree_;
    // loaded_: tree_ stands for the file at path_; present_: that file existed when last seen,
    // refused or not; bad_: it was refused.
    bool loaded_ = false;
    bool present_ = false;
    bool bad_ = false;
    std::string path_;
    Stamp stamp_;
    // Open subkey handles by number; root handles have no entry here.
    std::unordered_map<std::uintptr_t, OpenKey> handles_;
    std::uintptr_t nextHandle_ = 0x1000;
};

// nullptr once a part along the path no longer exists.
Key* find(Tree& tree, const OpenKey& k) {
    Key* key = &tree[k.root];
    for (const auto& part : k.path) {
        key = key->child(part);
        if (!key) return nullptr;
    }
    return key;
}

// The key a handle names, or the error for it.
DWORD keyOf(Tree& tree, HKEY h, Key*& key, OpenKey* open = nullptr) {
    auto k = Store::get().lookupHandle(h);
    if (!k) return ERROR_INVALID_HANDLE;
    key = find(tree, *k);
    if (!key) return ERROR_KEY_DELETED;
    if (open) *open = *k;
    return ERROR_SUCCESS;
}

// The data of a value into a caller's buffer, with the size protocol of the query calls.
DWORD copyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
    // Without size, only a call with no buffer succeeds. With a buffer too small, nothing is
    // copied and ERROR_MORE_DATA comes back with the size needed; without a buffer only the size
    // is reported. A REG_SZ holding ab needs 3 bytes, so a size of 2 gives ERROR_MORE_DATA and 3.
    if (type) *type = v.type;
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(v.data.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, v.data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// *size counts the terminator going in but not coming out: a 3-character name needs at least 4 and
// leaves 3. On ERROR_MORE_DATA *size is left unchanged.
DWORD copyName(const std::string& name, LPSTR out, LPDWORD size) {
    if (!out || !size) return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *size) return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LSTATUS status(DWORD e) { return static_cast<LSTATUS>(e); }

}  // namespace
}  // namespace win32

using namespace win32;

// *result is cleared first so every failure leaves it null. An empty or null subKey gives a new
// handle to key itself, a root included; the handle is registered after read returns.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (!result) return status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    OpenKey opened;
    DWORD e = Store::get().read([&](Tree& tree) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k, &opened)) return err;
        for (const auto& part : splitPath(subKey)) {
            k = k->child(part);
            if (!k) return ERROR_FILE_NOT_FOUND;
            opened.path.push_back(fold(part));
        }
        return ERROR_SUCCESS;
    });
    if (!e) *result = Store::get().addHandle(std::move(opened));
    return status(e);
}

// Missing keys along the path are made with the caller's spelling. created is shared by the whole
// path, so the disposition says new, and the file is rewritten, when any part was made.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                        LPDWORD disposition) {
    if (!result) return status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    OpenKey opened;
    bool created = false;
    DWORD e = Store::get().change([&](Tree& tree, bool& changed) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k, &opened)) return err;
        for (const auto& part : splitPath(subKey)) {
            k = k->childOrNew(part, created);
            opened.path.push_back(fold(part));
        }
        changed = created;
        return ERROR_SUCCESS;
    });
    if (e) return status(e);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = Store::get().addHandle(std::move(opened));
    return ERROR_SUCCESS;
}

// Root handles always close successfully and stay usable.
LSTATUS RegCloseKey(HKEY key) {
    for (int r = 0; r < kRoots; ++r)
        if (key == Store::rootHandle(r)) return ERROR_SUCCESS;
    return status(Store::get().closeHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return status(Store::get().read([&](Tree& tree) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        const Value* v = k->value(valueName ? valueName : "");
        if (!v) return ERROR_FILE_NOT_FOUND;
        return copyData(*v, type, data, size);
    }));
}

// Data is kept as given, with no check of type against size; text without a closing NUL, or a
// REG_DWORD not of 4 bytes, is written to the file as hex bytes. An existing value found without
// case keeps its spelling and place, a new one goes last, and the file is rewritten even when
// nothing differs.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return status(ERROR_INVALID_PARAMETER);
    return status(Store::get().change([&](Tree& tree, bool& changed) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        std::string bytes(reinterpret_cast<const char*>(data), size);
        const std::string name = valueName ? valueName : "";
        if (Value* v = k->value(name)) {
            v->type = type;
            v->data = std::move(bytes);
        } else {
            k->values.push_back(Value{name, type, std::move(bytes)});
        }
        changed = true;
        return ERROR_SUCCESS;
    }));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    return status(Store::get().change([&](Tree& tree, bool& changed) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        Value* v = k->value(valueName ? valueName : "");
        if (!v) return ERROR_FILE_NOT_FOUND;
        k->values.erase(k->values.begin() + (v - k->values.data()));
        changed = true;
        return ERROR_SUCCESS;
    }));
}

namespace {
// Finds the parent of subKey below key and the child's folded name; an empty subKey names the
// key itself, which must not be a root.
DWORD parentOf(Tree& tree, HKEY key, LPCSTR subKey, Key*& parent, std::string& child) {
    // child comes back folded, as the children map is keyed. With a non-empty subKey every part
    // must exist, the last included, or the result is ERROR_FILE_NOT_FOUND.
    OpenKey open;
    Key* k;
    if (DWORD err = keyOf(tree, key, k, &open)) return err;
    auto parts = splitPath(subKey);
    if (parts.empty()) {
        if (open.path.empty()) return ERROR_ACCESS_DENIED;
        child = open.path.back();
        open.path.pop_back();
        parent = find(tree, open);
        return parent ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }
    child = fold(parts.back());
    parts.pop_back();
    parent = k;
    for (const auto& part : parts) {
        parent = parent->child(part);
        if (!parent) return ERROR_FILE_NOT_FOUND;
    }
    return parent->child(child) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}
}  // namespace

// A null subKey is refused, while an empty one deletes the key the handle names. Only a key
// without subkeys is removed, its values with it; handles still open on it then answer
// ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) return status(ERROR_INVALID_PARAMETER);
    return status(Store::get().change([&](Tree& tree, bool& changed) -> DWORD {
        Key* parent;
        std::string child;
        if (DWORD err = parentOf(tree, key, subKey, parent, child)) return err;
        // at cannot throw here: parentOf has already found child under parent.
        if (!parent->children.at(child)->children.empty()) return ERROR_ACCESS_DENIED;
        parent->children.erase(child);
        changed = true;
        return ERROR_SUCCESS;
    }));
}

// With an empty or null subKey the key's values and subkeys are cleared but the key stays, so a
// root can be emptied; the file is written only if there was something to clear.
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    return status(Store::get().change([&](Tree& tree, bool& changed) -> DWORD {
        if (splitPath(subKey).empty()) {
            Key* k;
            if (DWORD err = keyOf(tree, key, k)) return err;
            changed = !k->values.empty() || !k->children.empty();
            k->values.clear();
            k->children.clear();
            return ERROR_SUCCESS;
        }
        Key* parent;
        std::string child;
        if (DWORD err = parentOf(tree, key, subKey, parent, child)) return err;
        parent->children.erase(child);
        changed = true;
        return ERROR_SUCCESS;
    }));
}

// index counts subkeys in folded-name order, reached by walking the map. Classes and write times
// are not stored, so they come back empty and zero. Creating or deleting keys between calls shifts
// the indices.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                      LPDWORD classSize, FILETIME* lastWriteTime) {
    return status(Store::get().read([&](Tree& tree) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        if (index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
        auto it = k->children.begin();
        std::advance(it, index);
        if (DWORD err = copyName(it->second->name, name, nameSize)) return err;
        if (keyClass && classSize && *classSize) *keyClass = '\0';
        if (classSize) *classSize = 0;
        if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    }));
}

// Values are indexed in the order they were added; deleting one moves the later ones down.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize) {
    return status(Store::get().read([&](Tree& tree) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& v = k->values[index];
        if (DWORD err = copyName(v.name, valueName, valueNameSize)) return err;
        return copyData(v, type, data, dataSize);
    }));
}

// Missing keys along subKey are made, then the default value of the key reached is set to data
// with its NUL; the file is always rewritten.
LSTATUS RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) {
    if (type != REG_SZ || !data) return status(ERROR_INVALID_PARAMETER);
    return status(Store::get().change([&](Tree& tree, bool& changed) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        for (const auto& part : splitPath(subKey)) k = k->childOrNew(part, changed);
        std::string bytes(data, std::strlen(data) + 1);
        if (Value* v = k->value("")) {
            v->type = REG_SZ;
            v->data = std::move(bytes);
        } else {
            k->values.push_back(Value{"", REG_SZ, std::move(bytes)});
        }
        changed = true;
        return ERROR_SUCCESS;
    }));
}

// Without a default value the key reports an empty string, one NUL byte. *size is signed and a
// negative size counts as zero, so with a buffer it gets ERROR_MORE_DATA. Either way the size
// needed, NUL included, is written back: 3 for a default of hi.
LSTATUS RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LPLONG size) {
    return status(Store::get().read([&](Tree& tree) -> DWORD {
        Key* k;
        if (DWORD err = keyOf(tree, key, k)) return err;
        for (const auto& part : splitPath(subKey)) {
            k = k->child(part);
            if (!k) return ERROR_FILE_NOT_FOUND;
        }
        const Value* v = k->value("");
        const Value empty{"", REG_SZ, std::string(1, '\0')};
        if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
        DWORD n = static_cast<DWORD>(*size < 0 ? 0 : *size);
        DWORD e = copyData(v ? *v : empty, nullptr, reinterpret_cast<LPBYTE>(data), &n);
        *size = static_cast<LONG>(n);
        return e;
    }));
}
