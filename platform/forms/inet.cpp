/*
 * Fetches a URL synchronously with libcurl for the Inet component and turns failures into the
 * control's error numbers, whose texts the runtime looks up through controlErrorText. OpenURL
 * builds a fresh easy handle per call, limits it and its redirects to http and https, gathers the
 * body into a string through collect, and raises on a transport failure or on an HTTP status of
 * 400 or more. The executing_ flag is set only around the blocking transfer, and a call that finds
 * it set raises icErrorStillExecuting.
 */
#include "win32/codepage.h"

#include "forms/inet.h"
#include "forms/internal.h"
#include "forms/winsock_control.h"

#include <curl/curl.h>

#include <map>

namespace forms {

namespace internal {

// Holds texts for both the Inet numbers (ic...) and the Winsock numbers (sck...); any other number
// gives nullptr.
const char* controlErrorText(long number) {
    static const std::map<long, const char*> texts = {
        {icErrorMalformedUrl, "URL is malformed"},
        {icErrorConnect, "Unable to connect to remote host"},
        {icErrorHostNotFound, "Cannot resolve host name"},
        {icErrorHttpStatus, "The server returned an error status"},
        {icErrorTransfer, "The transfer failed"},
        {icErrorTimeout, "Request timed out"},
        {icErrorStillExecuting, "Still executing last request"},
        {sckAddressInUse, "Address in use"},
        {sckAddressNotAvailable, "Address not available from the local machine"},
        {sckConnectAborted, "Connection is aborted due to timeout or other failure"},
        {sckConnectionReset, "Connection is reset by remote side"},
        {sckTimedout, "Connection timed out"},
        {sckConnectionRefused, "Connection is forcefully rejected"},
        {sckHostNotFound, "Authoritative answer: Host not found"},
        {sckBadState, "Wrong protocol or connection state for the requested transaction or request"},
        {sckInvalidOp, "Invalid operation at current state"},
    };
    auto it = texts.find(number);
    return it == texts.end() ? nullptr : it->second;
}

}  // namespace internal

namespace {

// libcurl's write callback: returning size * count tells curl every byte was taken, and the body
// grows across however many chunks arrive.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

long errorFor(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return icErrorTimeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return icErrorMalformedUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return icErrorHostNotFound;
    case CURLE_COULDNT_CONNECT: return icErrorConnect;
    default: return icErrorTransfer;
    }
}

}  // namespace

Inet::Inet(Form& form, std::string name, int index) : Component(form, std::move(name), index) {
    // The static's initialiser runs curl_global_init only once per process, on the first Inet
    // built.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

std::string Inet::OpenURL(const std::string& url, int dataType) {
    if (executing_) raise(icErrorStillExecuting);
    if (dataType != icString && dataType != icByteArray) raise(errInvalidProcedureCall);
    url_ = url;
    // Cleared first so a failed request never reports the previous call's status.
    responseCode_ = 0;
    CURL* curl = curl_easy_init();
    if (!curl) raise(7);
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Zero or negative settings fall back to defaults: connectTimeout_ 0 gives 15 seconds to
    // connect, requestTimeout_ 0 gives 60 seconds for the whole transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_ > 0 ? connectTimeout_ : 15));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(requestTimeout_ > 0 ? requestTimeout_ : 60));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, App().Title.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The call blocks the loop: what the program changed on the screen before it (a window hidden
    // or shown) goes to the display first.
    internal::flushDisplay();
    executing_ = true;
    CURLcode result = curl_easy_perform(curl);
    executing_ = false;
    // Read before cleanup and after redirects, so it is the final response's status; it stays 0
    // when no response came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode_);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) raise(errorFor(result), {}, Name());
    // A 404, for example, raises icErrorHttpStatus with the text "The server returned an error
    // status (404)".
    if (responseCode_ >= 400)
        raise(icErrorHttpStatus, errorText(icErrorHttpStatus) + " (" + std::to_string(responseCode_) + ")", Name());
    // icString converts the body from code page 1252 to UTF-8; icByteArray returns the bytes as
    // received.
    return dataType == icString ? win32::ansiToUtf8(body, 1252) : body;
}

}  // namespace forms
