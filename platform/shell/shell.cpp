/*
 * Provides shell calls on top of GIO. ShellExecuteA, and WinExec when it names explorer, pass an
 * address to openAddress. openAddress uses a hook set with shell::setAddressOpener if there is
 * one, and otherwise the desktop's default handler; a path without a scheme becomes a file URI
 * first. SHFileOperationA only deletes. It walks a list of backslash paths and trashes each one
 * when undo is asked, or else deletes it outright.
 */
#include "shell/shell.h"

#include "win32/ascii_text.h"

#include <gio/gio.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Atomic, so the hook may be set on one thread and read on another.
std::atomic<shell::AddressOpener> opener{nullptr};

bool openWithDesktop(const char* address) {
    GError* error = nullptr;
    std::string uri = address;
    // A string with no scheme is taken as a local path and turned into a file URI.
    if (!g_uri_peek_scheme(address)) {
        GFile* file = g_file_new_for_path(address);
        char* u = g_file_get_uri(file);
        uri = u;
        g_free(u);
        g_object_unref(file);
    }
    gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

bool openAddress(const char* address) {
    if (!address || !*address) return false;
    if (auto f = opener.load()) return f(address);
    return openWithDesktop(address);
}

std::string toPosixPath(const char* p) {
    std::string s = p;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

namespace shell {
void setAddressOpener(AddressOpener f) { opener.store(f); }
}  // namespace shell

int SHFileOperationA(SHFILEOPSTRUCTA* op) {
    if (!op || !op->pFrom) return static_cast<int>(ERROR_INVALID_PARAMETER);
    if (op->wFunc != FO_DELETE) return static_cast<int>(ERROR_NOT_SUPPORTED);
    op->fAnyOperationsAborted = FALSE;
    int result = 0;
    // Each name ends in a NUL and the list ends in an empty name: "a\0b\0\0" gives a, then b.
    for (const char* p = op->pFrom; *p; p += std::strlen(p) + 1) {
        std::string path = toPosixPath(p);
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        gboolean ok = (op->fFlags & FOF_ALLOWUNDO) ? g_file_trash(file, nullptr, &error)
                                                    : g_file_delete(file, nullptr, &error);
        if (!ok && (op->fFlags & FOF_ALLOWUNDO) && error && error->code == G_IO_ERROR_NOT_SUPPORTED) {
            // A file system without a trash: removing is what remains.
            g_clear_error(&error);
            ok = g_file_delete(file, nullptr, &error);
        }
        // The code of the last failing path is returned; later paths that succeed do not reset it.
        if (!ok) result = error && error->code == G_IO_ERROR_NOT_FOUND ? static_cast<int>(ERROR_FILE_NOT_FOUND)
                                                                        : static_cast<int>(ERROR_ACCESS_DENIED);
        if (error) g_error_free(error);
        g_object_unref(file);
    }
    return result;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR, LPCSTR file, LPCSTR, LPCSTR, int) {
    bool ok = file && openAddress(file);
    // Values above 32 mean success, so 42 reports success and 2 failure.
    return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(ok ? 42 : 2));
}

UINT WinExec(LPCSTR commandLine, UINT) {
    if (!commandLine) return 2;
    std::string line = commandLine;
    std::size_t space = line.find(' ');
    std::string program = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    // With no separator, npos + 1 wraps to 0 and the whole name is used; "C:\Windows\EXPLORER.EXE"
    // gives "explorer.exe".
    std::string base = win32::asciiLowered(program.substr(program.find_last_of("\\/") + 1));
    // Everything after the first space is opened as an address; 33 is above 31, which WinExec
    // callers read as success.
    if (base == "explorer.exe" || base == "explorer") return openAddress(rest.c_str()) ? 33 : 2;
    GError* error = nullptr;
    gboolean ok = g_spawn_command_line_async(line.c_str(), &error);
    if (error) g_error_free(error);
    return ok ? 33 : 2;
}
