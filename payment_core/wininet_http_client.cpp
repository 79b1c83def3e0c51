/*
 * Runs an HTTP request through the WinInet library on a worker thread while the component's thread
 * waits and serves the hooks. runOnWorker copies the component's fields into a fresh
 * WinInetRequest shared with workerMain, whose exchange opens the session, connection and request
 * handles, adds headers, sends the body, then reads the head and body. Each step is reported by
 * SendMessageA to the component's window, where onWindowMessage and handleReport call the hooks.
 * The record's lock guards the handles and the stop flags: a stop closes the handles to end the
 * library call in flight, and an abandon also silences the reports.
 */
#include "payment_core/wininet_http_client.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "com/activation.h"
#include "payment_core/text_utils.h"
#include "payment_core/wininet_binding.h"
#include "win32/files.h"
#include "win32/kernel.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

// The worker works on a copy of the request taken when the action starts and writes only
// here, so a worker that is abandoned can run on after its caller has gone without touching
// the component.
struct WinInetRequest {
    // The window that every report is sent to, taken from the component's notifyWindow.
    HWND window = nullptr;
    // One of the four request actions; any other value makes exchange return kOk without opening
    // anything.
    int action = 0;
    InlineString20 URLScheme;
    InlineString20 URLServer;
    int URLPort = 0;
    InlineString99 URLPath;
    InlineString20 User;
    InlineString20 Password;
    InlineString20 ProxyServer;
    int ProxyPort = 0;
    InlineString20 ProxyUser;
    InlineString20 ProxyPassword;
    InlineString20 UserAgent;
    InlineString20 HTTPVersion;
    InlineString20 Referer;
    InlineString20 Accept;
    InlineString20 From;
    InlineString20 IfModifiedSince;
    InlineString20 Pragma;
    InlineString99 ContentType;
    InlineString99 OtherHeaders;
    InlineString99 PostData;
    InlineString50 AttachedFile;
    InlineString50 LocalFile;
    int SSLSecurityFlags = 0;
    int Timeout = 0;
    bool UseWinInetCookies = true;

    // Copied back to the component only when the run was neither abandoned nor stopped with a
    // failure.
    InlineString99 lastError;
    // The answer head's first line, or that of a refused redirect's answer.
    InlineString30 StatusLine;
    // Created at the first body block when LocalFile is set; closeLocalFile runs at the end of
    // readBody and again in workerMain, so every exit closes it.
    HANDLE localFileHandle = INVALID_HANDLE_VALUE;

    // Shared with the caller, which may close the handles to cut a request short.
    mutable std::mutex lock;
    // The three handles are stored only through keepHandle and emptied only by closeHandles, both
    // under the lock.
    HINTERNET internetHandle = nullptr;
    HINTERNET connectionHandle = nullptr;
    HINTERNET requestHandle = nullptr;
    // Once set, keepHandle refuses new handles and reportBody stops splitting the current block.
    bool stopped = false;
    // Makes report drop every later report, so the worker no longer waits on the window.
    bool abandoned = false;
    bool redirectRefused = false;  // by the caller's hook: the redirecting answer is the answer
};

// The values of one report; they live on the worker's stack while the caller handles them.
struct WinInetReport {
    // Set by report, so onWindowMessage can drop reports of a worker other than the current one.
    WinInetRequest* request = nullptr;
    // For a redirect this is both ways: 1 offers acceptance, and the hook's refusal comes back as
    // 0.
    int number = 0;
    const char* text = "";
    const char* value = "";
    // Body bytes reported before this block.
    int bytesSoFar = 0;
    const char* bytes = nullptr;
    int length = 0;
};

namespace {

// The wParam of kWinInetMessage; handleReport maps each kind to one hook.
enum ReportKind : WPARAM {
    kReportConnected = 1,
    kReportDisconnected = 2,
    kReportEndTransfer = 3,
    kReportError = 4,
    kReportHeader = 5,
    kReportSslStatus = 6,
    kReportStartTransfer = 8,
    kReportTransfer = 9,
    kReportRedirect = 10,
};

// Passed to every HttpOpenRequestA, with kNoCookies and, for https, kSecureFlags and the mapped
// security flags added.
constexpr DWORD kRequestFlags = 0x80400300;
constexpr DWORD kNoCookies = 0x80000;
constexpr DWORD kSecureFlags = 0x00C00000;
constexpr DWORD kAddOrReplace = 0xA0000000;
// The SSLSecurityFlags bit for a client certificate: it adds flags at open time, calls
// selectClientCertificate after opening, and allows one retry on a 12044 send failure.
constexpr int kClientCertificateBit = 0x40000000;
// The SSLSecurityFlags bit allowing one retry of a send that failed with 12045, with 0x100 added
// to the request's security flags.
constexpr int kUntrustedRootBit = 0x10;
// The hooks see the body in blocks of up to kReportBlock bytes; the worker reads and reports
// many at a time, since each report waits for the caller's thread.
constexpr int kReportBlock = 2000;
// A full read of 262144 bytes reaches the hooks as 132 calls: 131 of 2000 bytes and one of 144.
constexpr int kReadBlock = 262144;
// The first size tried for the raw head; queryRawHead grows it to what the library asks for.
constexpr DWORD kRawHeadersBuffer = 3999;
constexpr const char* kBusyText = "Busy performing current action.";

// Copies between strings of different inline sizes; a nonzero result is assign's failure code.
template <int N, int M>
int copyField(InlineString<N>& target, const InlineString<M>& source) {
    return target.assign(static_cast<std::size_t>(source.length()), source.data());
}

// An empty field becomes a null argument rather than an empty text.
template <int N>
const char* orNull(const InlineString<N>& text) {
    return text.empty() ? nullptr : text.data();
}

// The component's SSLSecurityFlags in the library's terms: request flags at open time, the
// request's security-flags option afterwards.
DWORD mapSecurityFlags(int flags, bool openFlags) {
    // Several bit groups can set the same library flag: 0x10 and 0x400 both give 0x100, and bit 31
    // and any of 0xF00 give 0x1000. For flags 0x80000001 the result is 0x2000 | 0x1000 = 0x3000.
    DWORD mapped = 0;
    if (flags & 0x7) mapped |= 0x2000;
    if (flags & 0x10) mapped |= 0x100;
    if (flags & 0x20) mapped |= 0x200;
    if (flags & 0xB00) mapped |= 0x80;
    if (flags & 0xC400) mapped |= 0x100;
    if (flags & 0xF00) mapped |= 0x1000;
    if (static_cast<unsigned>(flags) & 0x80000000u) mapped |= 0x1000;
    // The client-certificate bits join only the open flags, never the option set on the request
    // later.
    if (openFlags && (flags & kClientCertificateBit)) mapped |= 0x2F;
    return mapped;
}

// A cookie line of the host's own means the library must not add its own cookies.
bool otherHeadersHoldCookie(const InlineString99& headers) {
    const char* d = headers.data();
    // The match is case-insensitive and only at the text's start or right after a '\n', so
    // "x\r\ncookie: a=1" matches but " Cookie:" does not.
    if (compareTextPrefixNoCase(d, "Cookie:", 7) == 0) return true;
    for (const char* p = findChar(d, '\n'); p; p = findChar(p + 1, '\n')) {
        if (compareTextPrefixNoCase(p + 1, "Cookie:", 7) == 0) return true;
    }
    return false;
}

// The abandoned check is made under the lock, which is released before sending, so a stop from the
// caller's hook can take the lock meanwhile.
void report(WinInetRequest& r, ReportKind kind, WinInetReport& values) {
    {
        std::lock_guard guard(r.lock);
        if (r.abandoned) return;
    }
    values.request = &r;
    // SendMessageA returns only after the hook has run, so values on the worker's stack stay valid
    // and the caller's writes to them are seen here.
    SendMessageA(r.window, kWinInetMessage, kind, reinterpret_cast<LPARAM>(&values));
}

void reportCode(WinInetRequest& r, ReportKind kind, int number, const char* text = "") {
    WinInetReport values;
    values.number = number;
    values.text = text;
    report(r, kind, values);
}

// A handle made after the caller stopped the request is closed at once.
bool keepHandle(WinInetRequest& r, HINTERNET WinInetRequest::*slot, HINTERNET handle) {
    {
        std::lock_guard guard(r.lock);
        if (!r.stopped) {
            r.*slot = handle;
            return true;
        }
    }
    // Closed here because a stop has already run closeHandles; error 12017 is left so the caller's
    // platformFailure reports it.
    winInet().InternetCloseHandle(handle);
    SetLastError(12017);
    return false;
}

// The worker takes a handle afresh under the lock for each call: a stop empties the slot and
// closes the handle, which ends a call in flight on it, and the calls after it find no handle.
HINTERNET handleOf(const WinInetRequest& r, HINTERNET WinInetRequest::*slot) {
    std::lock_guard guard(r.lock);
    return r.*slot;
}

HINTERNET requestHandle(const WinInetRequest& r) { return handleOf(r, &WinInetRequest::requestHandle); }

void closeHandles(WinInetRequest& r) {
    // The slots are copied and emptied under the lock and closed after it, the request first, then
    // the connection, then the session; a second call finds empty slots and closes nothing again.
    HINTERNET handles[3];
    {
        std::lock_guard guard(r.lock);
        handles[0] = r.requestHandle;
        handles[1] = r.connectionHandle;
        handles[2] = r.internetHandle;
        r.requestHandle = r.connectionHandle = r.internetHandle = nullptr;
    }
    for (HINTERNET h : handles) {
        if (h) winInet().InternetCloseHandle(h);
    }
}

// Closing the handles ends a call in flight on them, so the worker soon finishes.
void stopRequest(WinInetRequest& r, bool abandon) {
    {
        std::lock_guard guard(r.lock);
        r.stopped = true;
        if (abandon) r.abandoned = true;
    }
    closeHandles(r);
}

bool requestStopped(const WinInetRequest& r) {
    std::lock_guard guard(r.lock);
    return r.stopped;
}

void closeLocalFile(WinInetRequest& r) {
    if (r.localFileHandle != INVALID_HANDLE_VALUE) CloseHandle(r.localFileHandle);
    r.localFileHandle = INVALID_HANDLE_VALUE;
}

// The library's error code is the result; 0 becomes 12004, so a failure never returns kOk.
int platformFailure(WinInetRequest& r) {
    DWORD code = GetLastError();
    if (code == 0) code = 12004;
    char buffer[48];
    r.lastError.assignCString(winInetErrorText(code, buffer));
    return static_cast<int>(code);
}

// Returns the code so callers can write return fail(...).
int fail(WinInetRequest& r, int code, const char* text) {
    r.lastError.assignCString(text);
    return code;
}

// The latest answer's head as the library keeps it (its lines each ended by a NUL) in raw, and
// its length in size; a head beyond the usual buffer is read whole. kOk, kOutOfMemory, or -1
// with the library's error left for GetLastError.
int queryRawHead(HINTERNET request, InlineString99& raw, DWORD& size) {
    // On ERROR_INSUFFICIENT_BUFFER the library puts the needed size in size; the loop grows to it,
    // and gives up with -1 if it is no larger than the buffer already held, so it cannot loop
    // forever.
    size = kRawHeadersBuffer;
    if (raw.assign(size, nullptr)) return kOutOfMemory;
    while (!winInet().HttpQueryInfoA(request, 21, raw.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= static_cast<DWORD>(raw.length())) return -1;
        if (raw.assign(size, nullptr)) return kOutOfMemory;
    }
    return kOk;
}

// Every redirect the library follows passes the caller's hook first, which may refuse it. A
// refusal closes the request before anything goes to the new address, and the redirecting
// answer is the request's answer.
bool announceRedirect(WinInetRequest& r, const void* info, DWORD infoLength) {
    // The location is info up to infoLength or its first NUL, whichever comes first.
    InlineString99 location;
    if (info && infoLength) {
        const auto* text = static_cast<const char*>(info);
        location.assign(strnlen(text, infoLength), text);
    }
    WinInetReport values;
    values.text = location.data();
    values.number = 1;
    report(r, kReportRedirect, values);
    // An accepted redirect goes on to statusCallback's status text.
    if (values.number) return true;
    const HINTERNET request = requestHandle(r);
    InlineString99 head;
    DWORD size = 0;
    // Only the first NUL-ended line of the head is kept, e.g. "HTTP/1.1 302 Found".
    if (request && queryRawHead(request, head, size) == kOk)
        r.StatusLine.assign(strnlen(head.data(), static_cast<std::size_t>(head.length())), head.data());
    r.redirectRefused = true;
    // Closing the handles makes the pending send fail; exchange then finds redirectRefused and
    // judges the refused answer's status line.
    stopRequest(r, false);
    return false;
}

void statusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) {
    // The context is the WinInetRequest given to InternetConnectA and HttpOpenRequestA; callbacks
    // without one are ignored.
    if (!context) return;
    WinInetRequest& r = *reinterpret_cast<WinInetRequest*>(context);
    if (status == INTERNET_STATUS_REDIRECT && !announceRedirect(r, info, infoLength)) return;
    // Statuses that winInetStatusText gives no text for are not reported.
    const char* text = winInetStatusText(status, info, infoLength);
    if (text) reportCode(r, kReportSslStatus, 0, text);
}

// An empty or null value adds no header; otherwise "Name: value\r\n" is added.
int addHeader(WinInetRequest& r, const char* name, const char* value) {
    if (!value || !*value) return kOk;
    InlineString99 line;
    int result = line.appendCString(name);
    if (!result) result = line.append(": ", 2);
    if (!result) result = line.appendCString(value);
    if (!result) result = line.append("\r\n", 2);
    if (result) return fail(r, result, kOutOfMemoryText);
    if (!winInet().HttpAddRequestHeadersA(requestHandle(r), line.data(), static_cast<DWORD>(line.length()), 0)) {
        return platformFailure(r);
    }
    return kOk;
}

// Appends the whole file after PostData; a short read cuts the body back to PostData and fails.
int readAttachedFile(WinInetRequest& r, InlineString99& body) {
    HANDLE file = CreateFileA(r.AttachedFile.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(r, kHttpFileError, "Can't open attached file for reading.");
    const DWORD size = GetFileSize(file, nullptr);
    const int start = body.length();
    int result = body.assign(static_cast<std::size_t>(start) + size, nullptr);
    DWORD got = 0;
    // A zero-length file skips ReadFile, so it adds nothing and does not fail.
    if (!result && size > 0 && (!ReadFile(file, body.data() + start, size, &got, nullptr) || got != size)) {
        body.assign(static_cast<std::size_t>(start), nullptr);
        result = fail(r, kHttpFileError, "Can't read the whole attached file.");
    }
    CloseHandle(file);
    // The out-of-memory text is set only when the body could not grow; the read failure already
    // set its own.
    if (result == kOutOfMemory) fail(r, result, kOutOfMemoryText);
    return result;
}

void setProxyCredentials(WinInetRequest& r) {
    const WinInetFunctions& wi = winInet();
    const HINTERNET request = requestHandle(r);
    const char* proxy = r.ProxyServer.data();
    // A ProxyServer of "*user*password" carries credentials: "*ann*pw" gives user "ann" and
    // password "pw", and "*ann" gives user "ann" with an empty password.
    if (proxy[0] == '*' && proxy[1]) {
        const char* second = findChar(proxy + 1, '*');
        const char* userEnd = second ? second : proxy + std::strlen(proxy);
        InlineString20 user;
        user.assign(static_cast<std::size_t>(userEnd - proxy - 1), proxy + 1);
        const char* password = second ? second + 1 : "";
        wi.InternetSetOptionA(request, 43, user.data(), static_cast<DWORD>(user.length()));
        wi.InternetSetOptionA(request, 44, const_cast<char*>(password),
                              static_cast<DWORD>(std::strlen(password)));
    }
    // Set after the starred form, so explicit ProxyUser or ProxyPassword replaces it.
    if (!r.ProxyUser.empty() || !r.ProxyPassword.empty()) {
        wi.InternetSetOptionA(request, 43, r.ProxyUser.data(), static_cast<DWORD>(r.ProxyUser.length()));
        wi.InternetSetOptionA(request, 44, r.ProxyPassword.data(),
                              static_cast<DWORD>(r.ProxyPassword.length()));
    }
}

// Read, OR and write back, so flags already on the request are kept.
void addSecurityFlags(WinInetRequest& r, DWORD added) {
    DWORD flags = 0;
    DWORD size = sizeof flags;
    const HINTERNET request = requestHandle(r);
    winInet().InternetQueryOptionA(request, 31, &flags, &size);
    flags |= added;
    winInet().InternetSetOptionA(request, 31, &flags, sizeof flags);
}

void selectClientCertificate(WinInetRequest& r) {
    DWORD on = 1;
    winInet().InternetSetOptionA(requestHandle(r), 47, &on, sizeof on);
}

// Each retry happens at most once, so there are at most three sends: e.g. 12044, then 12045, then
// a third try whose failure is final.
int sendRequest(WinInetRequest& r, InlineString99& body) {
    bool certificateRetried = false;
    bool authorityRetried = false;
    for (;;) {
        const HINTERNET request = requestHandle(r);
        if (winInet().HttpSendRequestA(request, nullptr, 0, body.data(), static_cast<DWORD>(body.length()))) {
            return kOk;
        }
        const DWORD error = GetLastError();
        if (error == 12044 && (r.SSLSecurityFlags & kClientCertificateBit) && !certificateRetried) {
            certificateRetried = true;
            selectClientCertificate(r);
        } else if (error == 12045 && (r.SSLSecurityFlags & kUntrustedRootBit) && !authorityRetried) {
            authorityRetried = true;
            addSecurityFlags(r, 0x100);
        } else {
            return platformFailure(r);
        }
    }
}

int readHeaders(WinInetRequest& r) {
    InlineString99 raw;
    DWORD size = 0;
    const int queried = queryRawHead(requestHandle(r), raw, size);
    if (queried == kOutOfMemory) return fail(r, kOutOfMemory, kOutOfMemoryText);
    if (queried) return platformFailure(r);
    // The end of the head's transfer (0) is reported before its header lines.
    reportCode(r, kReportEndTransfer, 0);
    const char* p = raw.data();
    // The walk stops at the smaller of the reported size and the buffer, and the loop also stops
    // at an empty line.
    const char* end = p + (size < static_cast<DWORD>(raw.length()) ? size : raw.length());
    bool first = true;
    while (p < end && *p) {
        const std::size_t n = strnlen(p, static_cast<std::size_t>(end - p));
        if (first) {
            r.StatusLine.assign(n, p);
            first = false;
        } else {
            InlineString99 line;
            if (line.assign(n, p)) return fail(r, kOutOfMemory, kOutOfMemoryText);
            // The line is split by splitHeaderLine into a name and a value; a line without a value
            // reports an empty one.
            const char* value = splitHeaderLine(line);
            WinInetReport values;
            values.text = line.data();
            values.value = value ? value : "";
            report(r, kReportHeader, values);
        }
        // Skips the line's NUL to the next line.
        p += n + 1;
    }
    return kOk;
}

int readBody(WinInetRequest& r) {
    // 1 marks the body's transfer, where 0 marked the head's.
    reportCode(r, kReportStartTransfer, 1);
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadBlock]);
    if (!buffer) return fail(r, kOutOfMemory, kOutOfMemoryText);
    char* const block = buffer.get();
    int total = 0;
    for (;;) {
        DWORD got = 0;
        if (!winInet().InternetReadFile(requestHandle(r), block, kReadBlock, &got)) return platformFailure(r);
        if (got == 0) break;
        if (!r.LocalFile.empty()) {
            if (r.localFileHandle == INVALID_HANDLE_VALUE) {
                // CREATE_ALWAYS replaces an existing file, but only once a non-empty block
                // arrives; an empty body leaves the file untouched.
                r.localFileHandle = CreateFileA(r.LocalFile.data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr);
                if (r.localFileHandle == INVALID_HANDLE_VALUE) {
                    fail(r, kHttpFileError, "Can't open local file for writing.");
                    reportCode(r, kReportError, 0, r.lastError.data());
                    return kHttpFileError;
                }
            }
            DWORD written = 0;
            // The block is written before it is reported, so a hook never sees bytes the file
            // lacks.
            if (!WriteFile(r.localFileHandle, block, got, &written, nullptr) || written != got) {
                fail(r, kHttpLocalFileWrite, "Error writing to LocalFile");
                reportCode(r, kReportError, kHttpLocalFileWrite, r.lastError.data());
                return kHttpLocalFileWrite;
            }
        }
        WinInetReport values;
        values.number = 1;
        // The offset before this block: after one full block the second reports bytesSoFar 262144.
        values.bytesSoFar = total;
        total += static_cast<int>(got);
        values.bytes = block;
        values.length = static_cast<int>(got);
        report(r, kReportTransfer, values);
    }
    // The file is closed before the end reports, so hooks see it complete.
    closeLocalFile(r);
    reportCode(r, kReportEndTransfer, 1);
    reportCode(r, kReportDisconnected, 0, "OK");
    return kOk;
}

// The status line's code must be 2xx; otherwise the code and reason are the error.
int statusFailure(WinInetRequest& r) {
    // The code is what follows the first blank: "HTTP/1.1 404 Not Found" fails with the text "404
    // Not Found", and "HTTP/1.1 204 No Content" passes. A line without a blank fails with an empty
    // text.
    const char* blank = findChar(r.StatusLine.data(), ' ');
    const char* code = blank ? blank + 1 : "";
    if (*code == '2') return kOk;
    return fail(r, kHttpStatusFailure, code);
}

int exchange(WinInetRequest& r) {
    const WinInetFunctions& wi = winInet();
    DWORD flags = kRequestFlags;
    // The library's cookies are off when the host disables them or supplies its own Cookie line.
    if (!r.UseWinInetCookies || otherHeadersHoldCookie(r.OtherHeaders)) flags |= kNoCookies;
    const char* method;
    switch (r.action) {
    case kActionGet: method = "GET"; break;
    case kActionPost: method = "POST"; break;
    case kActionHead: method = "HEAD"; break;
    case kActionPut: method = "PUT"; break;
    default: return kOk;
    }
    const bool secure = equalsNoCase(r.URLScheme.data(), "https");
    if (!secure && !equalsNoCase(r.URLScheme.data(), "http")) {
        return fail(r, kHttpBadScheme, "Specified URLScheme is invalid.");
    }
    if (r.URLServer.empty()) return fail(r, kHttpNoServer, "No server specified in URL");

    // Access 1 by default; a ProxyServer beginning with '*' gives 0, and any other gives 3 with
    // "server:port", e.g. "px" and 8080 give "px:8080".
    DWORD access = 1;
    InlineString99 proxy;
    if (!r.ProxyServer.empty()) {
        if (r.ProxyServer.data()[0] == '*') {
            access = 0;
        } else {
            access = 3;
            if (copyField(proxy, r.ProxyServer) || proxy.appendChar(':') || proxy.appendInt(r.ProxyPort))
                return fail(r, kOutOfMemory, kOutOfMemoryText);
        }
    }
    HINTERNET handle = wi.InternetOpenA(r.UserAgent.data(), access, access == 3 ? proxy.data() : nullptr, nullptr, 0);
    // A null handle leaves the library's error; a refused keepHandle leaves 12017.
    if (!handle || !keepHandle(r, &WinInetRequest::internetHandle, handle)) return platformFailure(r);
    // The handle is read back from its slot, so a stop since keepHandle yields null and the next
    // call fails.
    const HINTERNET session = handleOf(r, &WinInetRequest::internetHandle);
    // The library's own connect time-out (a minute) would outlast the call, and it gives a name's
    // first address a share of it: a first address that drops packets must leave time for the next.
    if (r.Timeout > 0) {
        DWORD connectTimeout = static_cast<DWORD>(r.Timeout);
        wi.InternetSetOptionA(session, 2, &connectTimeout, sizeof connectTimeout);
    }
    // Set on the session; the context passed to the connection and request lets statusCallback
    // find this record.
    wi.InternetSetStatusCallback(session, statusCallback);
    const auto context = reinterpret_cast<DWORD_PTR>(&r);
    handle = wi.InternetConnectA(session, r.URLServer.data(), static_cast<INTERNET_PORT>(r.URLPort), orNull(r.User),
                                 orNull(r.Password), INTERNET_SERVICE_HTTP, 0, context);
    if (!handle || !keepHandle(r, &WinInetRequest::connectionHandle, handle)) return platformFailure(r);

    if (secure) flags |= mapSecurityFlags(r.SSLSecurityFlags, true) | kSecureFlags;
    InlineString20 version;
    // HTTPVersion "1.0" becomes "HTTP/1.0"; empty leaves the library's default.
    if (!r.HTTPVersion.empty()) {
        version.assignCString("HTTP/");
        version.appendCString(r.HTTPVersion.data());
    }
    // The accept list holds at most one type and ends with a null.
    const char* accept[2] = {orNull(r.Accept), nullptr};
    const HINTERNET connection = handleOf(r, &WinInetRequest::connectionHandle);
    handle = wi.HttpOpenRequestA(connection, method, r.URLPath.data(), orNull(version), orNull(r.Referer),
                                 accept, flags, context);
    // A rejected parameter is retried once with no flags at all.
    if (!handle && GetLastError() == ERROR_INVALID_PARAMETER && flags) {
        handle = wi.HttpOpenRequestA(connection, method, r.URLPath.data(), orNull(version),
                                     orNull(r.Referer), accept, 0, context);
    }
    if (!handle || !keepHandle(r, &WinInetRequest::requestHandle, handle)) return platformFailure(r);
    if (secure) {
        // The mapped flags go onto the request as an option, without the client-certificate bits.
        addSecurityFlags(r, mapSecurityFlags(r.SSLSecurityFlags, false));
        if (r.SSLSecurityFlags & kClientCertificateBit) selectClientCertificate(r);
    }

    // The chain stops at the first failing header and returns its code.
    int result = addHeader(r, "Content-Type", r.ContentType.data());
    if (!result) result = addHeader(r, "From", r.From.data());
    if (!result) result = addHeader(r, "If-Modified-Since", r.IfModifiedSince.data());
    if (!result) result = addHeader(r, "Pragma", r.Pragma.data());
    if (result) return result;
    // OtherHeaders go in as one block that may replace headers already added.
    if (!r.OtherHeaders.empty() &&
        !wi.HttpAddRequestHeadersA(requestHandle(r), r.OtherHeaders.data(), static_cast<DWORD>(r.OtherHeaders.length()),
                                   kAddOrReplace)) {
        return platformFailure(r);
    }

    // The body is PostData followed by the attached file's bytes.
    InlineString99 body;
    if (body.assign(static_cast<std::size_t>(r.PostData.length()), r.PostData.data())) {
        return fail(r, kOutOfMemory, kOutOfMemoryText);
    }
    if (!r.AttachedFile.empty()) {
        result = readAttachedFile(r, body);
        if (result) return result;
    }
    setProxyCredentials(r);
    result = sendRequest(r, body);
    // After a refused redirect the send fails by design, so the answer is judged by the refused
    // answer's status line.
    if (result && r.redirectRefused) {
        // Without the redirecting answer's head, all that is known is that the request stopped.
        if (!r.StatusLine.empty()) return statusFailure(r);
        char buffer[48];
        return fail(r, 12017, winInetErrorText(12017, buffer));
    }
    if (result) return result;

    reportCode(r, kReportConnected, 0, "OK");
    reportCode(r, kReportStartTransfer, 0);
    result = readHeaders(r);
    if (!result) result = readBody(r);
    if (result) return result;

    // The body is read and reported even for a non-2xx answer; only then does the status decide
    // the result.
    return r.StatusLine.empty() ? kOk : statusFailure(r);
}

DWORD workerMain(LPVOID parameter) {
    // The thread takes a copy of the heap pointer and deletes it, so the record lives while the
    // thread runs even after the component has let it go.
    auto* shared = static_cast<std::shared_ptr<WinInetRequest>*>(parameter);
    const std::shared_ptr<WinInetRequest> request = *shared;
    delete shared;
    CoInitialize(nullptr);
    WinInetRequest& r = *request;
    r.lastError.reset();
    r.StatusLine.reset();
    const int result = exchange(r);
    // Closing here covers every path out of exchange, whether it succeeded or failed.
    closeLocalFile(r);
    closeHandles(r);
    CoUninitialize();
    return static_cast<DWORD>(result);
}

// The request as it stands when the action starts.
int takeRequest(WinInetRequest& r, const WinInetHttpClient& c) {
    int result = copyField(r.URLScheme, c.URLScheme);
    if (!result) result = copyField(r.URLServer, c.URLServer);
    if (!result) result = copyField(r.URLPath, c.URLPath);
    if (!result) result = copyField(r.User, c.User);
    if (!result) result = copyField(r.Password, c.Password);
    if (!result) result = copyField(r.ProxyServer, c.ProxyServer);
    if (!result) result = copyField(r.ProxyUser, c.ProxyUser);
    if (!result) result = copyField(r.ProxyPassword, c.ProxyPassword);
    if (!result) result = copyField(r.UserAgent, c.UserAgent);
    if (!result) result = copyField(r.HTTPVersion, c.HTTPVersion);
    if (!result) result = copyField(r.Referer, c.Referer);
    if (!result) result = copyField(r.Accept, c.Accept);
    if (!result) result = copyField(r.From, c.From);
    if (!result) result = copyField(r.IfModifiedSince, c.IfModifiedSince);
    if (!result) result = copyField(r.Pragma, c.Pragma);
    if (!result) result = copyField(r.ContentType, c.ContentType);
    if (!result) result = copyField(r.OtherHeaders, c.OtherHeaders);
    if (!result) result = copyField(r.PostData, c.PostData);
    if (!result) result = copyField(r.AttachedFile, c.AttachedFile);
    if (!result) result = copyField(r.LocalFile, c.LocalFile);
    r.URLPort = c.URLPort;
    r.ProxyPort = c.ProxyPort;
    r.SSLSecurityFlags = c.SSLSecurityFlags;
    r.Timeout = c.Timeout;
    r.UseWinInetCookies = c.UseWinInetCookies;
    r.window = c.notifyWindow;
    return result;
}

}  // namespace

WinInetHttpClient::WinInetHttpClient() = default;

// Abandons a running worker without waiting for it; the worker holds its own reference to the
// record.
WinInetHttpClient::~WinInetHttpClient() {
    if (request_) stopRequest(*request_, true);
    if (workerThread) CloseHandle(workerThread);
}

void WinInetHttpClient::initHttpsDefaults() {
    HttpClient::initHttpsDefaults();
    UseWinInet = false;
    UseWinInetCookies = true;
}

int WinInetHttpClient::config(ConfigRequest& request, const char** answer) {
    // Only these two keys are handled here; every other key goes to the base class.
    if (request.nameIs("UseWinInet")) {
        if (request.isQuery) return answerBool(answer, UseWinInet);
        UseWinInet = parseBoolValue(request);
        return kOk;
    }
    if (request.nameIs("UseWinInetCookies")) {
        if (request.isQuery) return answerBool(answer, UseWinInetCookies);
        UseWinInetCookies = parseBoolValue(request);
        return kOk;
    }
    return HttpClient::config(request, answer);
}

// While a worker runs, the socket path's connection hooks have nothing to act on.
void WinInetHttpClient::onConnected(int code, const char* text) {
    if (!winInetAction) HttpClient::onConnected(code, text);
}

void WinInetHttpClient::onDisconnected(int code, const char* text) {
    if (!winInetAction) HttpClient::onDisconnected(code, text);
}

// With UseWinInet off, the action takes the socket path.
int WinInetHttpClient::performActionWinInet(int action) {
    if (!UseWinInet) return performAction(action);
    if (winInetAction) {
        // From a hook of the running action: cut the request short and end the wait.
        if (action == kActionReset && request_) {
            stopRequest(*request_, false);
            Interrupt();
            return kOk;
        }
        setLastError(kBusyText);
        return kHttpBusy;
    }
    lastError.reset();
    switch (action) {
    case kActionReset:
        // Outside an action a reset stops the last request and waits for its worker to finish.
        if (request_) stopRequest(*request_, false);
        if (workerThread) WaitForSingleObject(workerThread, INFINITE);
        return kOk;
    case kActionClear:
        clearRequestState();
        return kOk;
    case kActionGet:
    case kActionPost:
    case kActionHead:
    case kActionPut:
        return runOnWorker(action);
    default:
        return kOk;
    }
}

int WinInetHttpClient::runOnWorker(int action) {
    int result = checkRequestFields(!ProxyServer.empty());
    if (result) return result;
    // Nonzero while the worker runs: it silences the socket-path hooks, turns other actions away
    // as busy and lets reports through.
    winInetAction = static_cast<unsigned char>(action);
    armDeadline();
    // The previous worker's handle is closed without waiting for that thread.
    if (workerThread) CloseHandle(workerThread);
    workerThread = nullptr;
    TransferredData.reset();
    StatusLine.reset();
    // Each action gets a new record, so an abandoned earlier worker writes only into its own.
    auto request = std::make_shared<WinInetRequest>();
    request->action = action;
    result = takeRequest(*request, *this);
    if (result) {
        winInetAction = 0;
        setLastError(kOutOfMemoryText);
        return result;
    }
    request_ = request;
    // Owned by the new thread once it starts, and deleted here only if the thread cannot be made.
    auto* shared = new std::shared_ptr<WinInetRequest>(request);
    workerThread = CreateThread(nullptr, 0, workerMain, shared, 0, nullptr);
    if (!workerThread) {
        delete shared;
        winInetAction = 0;
        char buffer[48];
        const DWORD code = GetLastError();
        setLastError(winInetErrorText(code, buffer));
        // A code of 0 becomes kOutOfMemory, so the failure never looks like success.
        return code ? static_cast<int>(code) : kOutOfMemory;
    }

    DWORD code = 0;
    bool stopped = false;
    bool abandoned = false;
    for (;;) {
        if (WaitForSingleObject(workerThread, 0) == WAIT_OBJECT_0) {
            GetExitCodeThread(workerThread, &code);
            break;
        }
        // When the wait ends (e.g. by deadline or interrupt), the first time stops the request and
        // keeps waiting; the second time abandons it and ends the thread.
        if (waitCycle(waitSlice)) continue;
        if (!stopped) {
            stopped = true;
            stopRequest(*request, false);
            continue;
        }
        stopRequest(*request, true);
        TerminateThread(workerThread, kWinInetStopped);
        abandoned = true;
        break;
    }
    takeInterrupted();
    // A worker that still finished with 0 after a stop counts as a success, and its texts are
    // copied.
    if (abandoned || (stopped && code != 0)) {
        // The wait's own text ("Timeout.", "Interrupted.") stays the last error.
        result = kWinInetStopped;
    } else {
        result = static_cast<int>(code);
        copyField(lastError, request->lastError);
        copyField(StatusLine, request->StatusLine);
    }
    winInetAction = 0;
    return result;
}

LRESULT WinInetHttpClient::onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kWinInetMessage) return HttpClient::onWindowMessage(message, wParam, lParam);
    auto* values = reinterpret_cast<WinInetReport*>(lParam);
    // A report of an abandoned worker may still be delivered; only the current one counts.
    if (!values || !request_ || values->request != request_.get() || !winInetAction) return 0;
    handleReport(wParam, *values);
    return 0;
}

// The record holds the bytes after bytesSoFar; a hook that stops the request stops the rest.
void WinInetHttpClient::reportBody(const WinInetReport& values) {
    const WinInetRequest& r = *request_;
    for (int offset = 0; offset < values.length && !requestStopped(r); offset += kReportBlock) {
        const char* bytes = values.bytes + offset;
        const int length = std::min(kReportBlock, values.length - offset);
        if (r.LocalFile.empty()) {
            int keep = length;
            if (MaxTransferredData > 0) {
                const int room = MaxTransferredData - TransferredData.length();
                keep = room <= 0 ? 0 : std::min(length, room);
            }
            const int result = TransferredData.append(bytes, static_cast<std::size_t>(keep));
            if (result) onError(result, "Error appending to TransferredData.");
        }
        onTransfer(values.number, values.bytesSoFar + offset + length, bytes, length);
    }
}

void WinInetHttpClient::handleReport(WPARAM kind, WinInetReport& values) {
    // The worker waits for this call to return, so its fields hold still meanwhile.
    copyField(StatusLine, request_->StatusLine);
    switch (kind) {
    case kReportConnected:
        onConnected(values.number, values.text);
        break;
    case kReportDisconnected:
        onDisconnected(values.number, values.text);
        break;
    case kReportEndTransfer:
        onEndTransfer(values.number);
        break;
    case kReportError:
        onError(values.number, values.text);
        break;
    case kReportHeader:
        onHeader(values.text, values.value);
        break;
    case kReportSslStatus:
        fireSSLStatus(values.text);
        break;
    case kReportRedirect: {
        // The hook changes accept by reference; it goes back in number, which announceRedirect
        // reads once SendMessageA returns.
        bool accept = values.number != 0;
        onRedirect(values.text, accept);
        values.number = accept ? 1 : 0;
        break;
    }
    case kReportStartTransfer:
        onStartTransfer(values.number);
        break;
    case kReportTransfer:
        reportBody(values);
        break;
    default:
        break;
    }
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
