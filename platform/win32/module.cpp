/*
 * Maps the Windows module calls onto the dynamic loader. resolve turns a Windows library name into
 * a host path, and LoadLibraryA opens it with dlopen and counts its loads so that FreeLibrary only
 * closes what LoadLibraryA opened. GetProcAddress, and GetModuleFileNameA when given a module,
 * first look for the handle in the loader's chain of loaded objects, so a handle that names
 * nothing is refused. The lock, the load counts and the folder override are shared by the whole
 * process.
 */
#include "win32/module.h"
#include "win32/ascii_text.h"

#include "win32/files.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace win32 {
namespace {

// A module handle is the loader's link map of the library (glibc's dlopen handle), so handles
// of one library agree however they were obtained. The state is never destroyed: libraries
// free their own loads while the process exits.
std::mutex& moduleLock() {
    static auto* m = new std::mutex;
    return *m;
}
// Counts LoadLibraryA calls not yet matched by FreeLibrary, keyed by dlopen handle; an entry is
// erased when its count reaches zero.
std::unordered_map<void*, int>& loadCounts() {
    static auto* m = new std::unordered_map<void*, int>;
    return *m;
}
std::string& directoryOverride() {
    static auto* s = new std::string;
    return *s;
}

struct StandIn {
    const char* windowsName;
    const char* library;
};
// Looked up by the lowered name with one trailing .dll removed, so WSOCK32.DLL and wsock32 reach
// the same library, and two names may lead to one library.
constexpr StandIn kStandIns[] = {
    {"wsock32", "libwsock32.so"}, {"secur32", "libsecur32.so"}, {"security", "libsecur32.so"},
    {"crypt32", "libcrypt32.so"}, {"wininet", "libwininet.so"}, {"pfpro", "libpfpro.so"},
};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A name that still holds a slash after hostPath is used as it is. Otherwise a listed name maps
// into the module folder, then a file of that name in the module folder is taken, else ./name;
// Secur32.dll lowers to secur32.dll, loses .dll and gives the folder plus /libsecur32.so.
std::string resolve(LPCSTR name) {
    std::string path = hostPath(name);
    if (path.find('/') != std::string::npos) return path;
    std::string base = asciiLowered(path);
    if (base.size() > 4 && base.ends_with(".dll")) base.resize(base.size() - 4);
    const std::string folder = moduleDirectory();
    for (const auto& s : kStandIns)
        if (base == s.windowsName) return folder + "/" + s.library;
    if (exists(folder + "/" + path)) return folder + "/" + path;
    // The ./ prefix gives the name a slash, so dlopen opens it relative to the working directory
    // instead of searching the library path.
    return "./" + path;
}

link_map* programMap() {
    static link_map* map = [] {
        link_map* m = nullptr;
        void* self = dlopen(nullptr, RTLD_NOW);
        if (self) dlinfo(self, RTLD_DI_LINKMAP, &m);
        return m;
    }();
    return map;
}

// Whether a handle names a library loaded now; a stale or made-up handle is never dereferenced.
bool isLoaded(HMODULE module) {
    if (!module) return false;
    for (link_map* m = programMap(); m; m = m->l_next)
        if (m == reinterpret_cast<link_map*>(module)) return true;
    return false;
}

link_map* ownerOf(const void* address) {
    Dl_info info{};
    void* extra = nullptr;
    if (!dladdr1(address, &info, &extra, RTLD_DL_LINKMAP)) return nullptr;
    return static_cast<link_map*>(extra);
}

// The symbol when the module itself defines it, not one of the libraries it pulls in.
void* ownSymbol(HMODULE module, const char* name) {
    void* sym = dlsym(module, name);
    // dlsym on a library handle also searches that library's dependencies, so the owner check
    // drops any symbol that one of them defines.
    if (!sym || ownerOf(sym) != reinterpret_cast<link_map*>(module)) return nullptr;
    return sym;
}

std::string fullPath(HMODULE module) {
    auto* map = reinterpret_cast<link_map*>(module);
    // The main program's map, a map with no l_name and a null module all lead to /proc/self/exe; a
    // library's l_name is made a real path, or returned as is when realpath fails.
    std::string name = module && map != programMap() && map->l_name ? map->l_name : "";
    if (name.empty()) {
        char buf[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    char real[PATH_MAX];
    return ::realpath(name.c_str(), real) ? std::string(real) : name;
}

}  // namespace

// The override wins; otherwise the real path of the object holding this function is cut at its
// last slash, with "." when dladdr finds nothing or there is no slash.
std::string moduleDirectory() {
    {
        std::lock_guard lock(moduleLock());
        if (!directoryOverride().empty()) return directoryOverride();
    }
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&moduleDirectory), &info) || !info.dli_fname) return ".";
    char real[PATH_MAX];
    std::string path = ::realpath(info.dli_fname, real) ? real : info.dli_fname;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void setModuleDirectory(const std::string& folder) {
    std::lock_guard lock(moduleLock());
    directoryOverride() = folder;
}

HMODULE moduleFromAddress(const void* address) { return reinterpret_cast<HMODULE>(ownerOf(address)); }

}  // namespace win32

using namespace win32;

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = resolve(fileName);
    if (!exists(path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // No lock is held here: a library's start-up code may load further libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::string text = why ? why : "";
        if (text.find("undefined symbol") != std::string::npos)
            SetLastError(ERROR_PROC_NOT_FOUND);
        else if (text.find("No such file") != std::string::npos)
            SetLastError(ERROR_MOD_NOT_FOUND);
        else
            SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::lock_guard lock(moduleLock());
    ++loadCounts()[handle];
    return static_cast<HMODULE>(handle);
}

// Only handles counted by LoadLibraryA are closed; any other handle of a loaded library succeeds
// without effect, and one that names nothing fails with ERROR_INVALID_HANDLE.
BOOL FreeLibrary(HMODULE module) {
    {
        std::lock_guard lock(moduleLock());
        auto it = loadCounts().find(module);
        if (it == loadCounts().end()) {
            // A library that the loader brought in by itself is never unloaded from here.
            if (isLoaded(module)) return TRUE;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second == 0) loadCounts().erase(it);
    }
    // dlclose runs after the lock is released, so a library's teardown code may call these
    // functions again without deadlocking on the non-recursive mutex.
    dlclose(module);
    return TRUE;
}

// An ordinal (IS_INTRESOURCE) is answered only by a PlatformProcByOrdinal function that the module
// itself defines, given the ordinal as a WORD; a name is looked up with ownSymbol.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!isLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!procName) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC proc = nullptr;
    if (IS_INTRESOURCE(procName)) {
        using ByOrdinal = FARPROC (*)(WORD);
        if (void* lookup = ownSymbol(module, "PlatformProcByOrdinal"))
            proc = reinterpret_cast<ByOrdinal>(lookup)(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(procName)));
    } else if (void* sym = ownSymbol(module, procName)) {
        proc = reinterpret_cast<FARPROC>(sym);
    }
    if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
    return proc;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName) return reinterpret_cast<HMODULE>(programMap());
    const std::string path = resolve(moduleName);
    // RTLD_NOLOAD loads nothing new and fails unless the library is already loaded; dlclose at
    // once balances that dlopen, so the returned handle does not hold the library and needs no
    // FreeLibrary.
    void* handle = exists(path) ? dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(handle);
    return static_cast<HMODULE>(handle);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module && !isLoaded(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string path = fullPath(module);
    // The path and its terminator must fit: a 10-byte path with size 10 copies 9 bytes and a
    // terminator, sets ERROR_INSUFFICIENT_BUFFER and returns 10; on success the length without
    // terminator is returned.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}
