// A shop's back-end at its pace: N threads, each an apartment of its own with its own control,
// created and driven as a host does (by name through IDispatch, its messages pumped), against
// nginx over TLS on loopback; beside it libcurl easy handles (one per thread) posting the same
// bytes to the same URL. Each side runs in a fresh process of its own, the order alternated, and
// the median of the rounds is printed beside the best, with the connections nginx saw, the CPU
// per call, what each further control (or handle) adds to the peak RSS and page faults, and for
// the kept works the system calls per call that strace counts.

#include "com/activation.h"
#include "com/errorinfo.h"
#include "com/oleauto.h"
#include "payment_core/tests/daemon_peer.h"
#include "testing/bench_samples.h"
#include "testing/http_server.h"
#include "testing/trusted_ca.h"
#include "windows/windows.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two class ids the controls are created from: Control takes the first for the card work and
// the second for the checkout work.
constexpr CLSID kCorvisk = com::guid("{24441240-F789-11CE-86F8-0020AFD8C6DB}");
constexpr CLSID kExpressCheckout = com::guid("{14448200-F789-11CE-86F8-0020AFD8C6DB}");

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream then yields no characters.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates the file and rewrites it. A failed open is not reported to the caller.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What each call sends: the card post for gateway row 1 or the SetCheckout envelope; every call
// carries its own id in the query, which the answer names again.
struct Work {
    // True for the card post and false for the checkout envelope. Both path() and the answer
    // checks in transact and curlTransact branch on it.
    bool card;
    std::string path() const { return card ? "/gateway/transact.dll" : "/2.0/"; }
};

// Builds a measured call's id: thread 2, call 17 gives "t2c17". Warm-up calls use "w" plus the
// thread number instead, so no warm-up id equals a measured one.
std::string callId(int thread, int call) { return "t" + std::to_string(thread) + "c" + std::to_string(call); }

// ---- our side: the controls through COM ----

class Control {
public:
    // Creates the control in-process and asks for IDispatch directly, as a script host would. If
    // creation fails, dispatch_ stays empty and ok() returns false; callers check that before
    // using the control.
    explicit Control(bool card) {
        CoCreateInstance(card ? kCorvisk : kExpressCheckout, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                         dispatch_.putVoid());
    }
    bool ok() const { return static_cast<bool>(dispatch_); }
    // Resolves a member name to its DISPID once per control and caches it, so the timed loop skips
    // GetIDsOfNames. A failed lookup caches DISPID_UNKNOWN in the same way, and every later Invoke
    // then uses that id.
    DISPID id(const char* name) {
        auto found = ids_.find(name);
        if (found != ids_.end()) return found->second;
        std::u16string wide = com::toUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID dispid = DISPID_UNKNOWN;
        dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
        return ids_[name] = dispid;
    }
    HRESULT put(const char* name, com::Variant value) {
        // A property put must name its single argument DISPID_PROPERTYPUT. The DISPPARAMS below
        // carries one argument and one named argument.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return dispatch_->Invoke(id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                 nullptr, nullptr);
    }
    HRESULT call(const char* name, std::vector<com::Variant> args = {}, com::Variant* result = nullptr) {
        // Invoke expects positional arguments last-first, so the list is reversed. With Config's
        // single argument the order makes no difference, but a two-argument call would otherwise
        // arrive swapped.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO info{};
        const HRESULT hr = dispatch_->Invoke(id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                                             &info, nullptr);
        // Only the first exception description over the control's life is kept; later ones are
        // dropped, so the report shows where the failures began.
        if (hr == DISP_E_EXCEPTION && lastError_.empty()) lastError_ = com::toUtf8(com::view(info.bstrDescription));
        // Frees whatever strings Invoke filled into info, on every outcome, so repeated calls do
        // not leave them behind.
        com::clearExcepInfo(&info);
        return hr;
    }
    // Reads a property as UTF-8 text. Any non-BSTR result, including a failed get that leaves v
    // empty, comes back as "", and "" never equals a call id.
    std::string text(const char* name) {
        com::Variant v;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        dispatch_->Invoke(id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
        return v.vt == VT_BSTR ? com::toUtf8(com::view(v.bstrVal)) : "";
    }
    const std::string& firstError() const { return lastError_; }

private:
    com::ComPtr<IDispatch> dispatch_;
    std::map<std::string, DISPID> ids_;
    std::string lastError_;
};

// Drains every message waiting in this thread's queue without blocking, as a host's loop would
// between calls. Messages an apartment-threaded control posts to its thread would otherwise pile
// up.
void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Sets a control up once before its calls. In kept mode Config asks it to keep its connection,
// then come a 30 timeout and the fixed fields of the chosen work. Only the URL changes per call,
// in transact.
void prepare(Control& control, const Work& work, bool kept) {
    if (kept) control.call("Config", {com::Variant::text("KeepAlive=true")});
    control.put("Timeout", com::Variant::i4(30));
    if (work.card) {
        control.put("Gateway", com::Variant::i4(1));
        control.put("CardNumber", com::Variant::text("4111111111111111"));
        control.put("CardExpMonth", com::Variant::text("12"));
        control.put("CardExpYear", com::Variant::text("2030"));
        control.put("MerchantLogin", com::Variant::text("merchant"));
        control.put("TransactionAmount", com::Variant::text("10.00"));
    } else {
        control.put("Username", com::Variant::text("api_user"));
        control.put("Password", com::Variant::text("secret"));
        control.put("OrderTotal", com::Variant::text("25.00"));
        control.put("ReturnURL", com::Variant::text("https://shop.test/return"));
        control.put("CancelURL", com::Variant::text("https://shop.test/cancel"));
    }
}

// One call: the id goes out in the URL and must come back as the answer's transaction id or token.
bool transact(Control& control, const Work& work, const std::string& base, const std::string& id) {
    // The id travels in query parameter c. nginx echoes $arg_c into the transaction id field or
    // the Token element, so id "t0c3" must come back as exactly "t0c3".
    const std::string url = base + work.path() + "?c=" + id;
    HRESULT hr;
    std::string answered;
    if (work.card) {
        control.put("GatewayURL", com::Variant::text(url));
        hr = control.call("Authorize");
        answered = control.text("ResponseTransactionId");
    } else {
        control.put("URL", com::Variant::text(url));
        hr = control.call("SetCheckout");
        answered = control.text("ResponseToken");
    }
    // Runs after the call and after the answer has been read, so any messages the call posted are
    // handled before the next call starts.
    pumpMessages();
    // A call succeeds only if Invoke returned S_OK and the echoed id matches. A DISP_E_EXCEPTION
    // or any other failure counts even when the text happens to match.
    return hr == S_OK && answered == id;
}

// ---- libcurl's side ----

size_t collect(char* data, size_t size, size_t count, void* out) {
    // The libcurl write callback appends each chunk to the string given as CURLOPT_WRITEDATA. It
    // returns the full byte count, because returning less makes libcurl abort the transfer with a
    // write error.
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Holds the request as the controls sent it, read back from the files captureRequests wrote: the
// body, the Content-Type value and the SOAPAction value.
struct Captured {
    std::string body;
    std::string contentType;
    std::string soapAction;
};

// Reuses the thread's handle and changes only the URL and the answer buffer per call. When reuse
// is allowed, libcurl therefore keeps its connection from one call to the next.
bool curlTransact(CURL* curl, const Work& work, const std::string& base, const std::string& id) {
    std::string answer;
    const std::string url = base + work.path() + "?c=" + id;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Checks the same echo as transact, but in the raw text. For card the id must sit between
    // pipes, as in "|t0c3|"; for the checkout it must sit inside the Token element. Any status
    // other than 200 fails even if the text matches.
    const std::string expected = work.card ? "|" + id + "|" : "<Token>" + id + "</Token>";
    return code == CURLE_OK && status == 200 && answer.find(expected) != std::string::npos;
}

// ---- one side in a process of its own ----

double cpuSeconds() {
    // Sums user and system CPU time of the whole process, across all threads, in seconds. For
    // example, 1 s 200000 us of user time plus 0 s 300000 us of system time gives 1.5.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every thread gets ready (its control made and set, or its handle, and one call made that loads
// what a process loads once: libraries, trust roots, in kept mode the connection), then all start
// together.
class StartLine {
public:
    // waiting_ must equal the number of threads that will call arriveAndWait; if fewer arrive, the
    // wait never ends.
    explicit StartLine(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The last thread to arrive takes the time, CPU and rusage snapshot under the lock, before
        // any thread is released. This keeps every warm-up call outside the measured span.
        if (--waiting_ == 0) {
            start_ = std::chrono::steady_clock::now();
            cpu_ = cpuSeconds();
            getrusage(RUSAGE_SELF, &usage_);
            go_.notify_all();
        }
        // The predicate guards against spurious wakeups. Threads that arrived earlier sleep here
        // until the count reaches zero.
        go_.wait(lock, [&] { return waiting_ == 0; });
    }
    std::chrono::steady_clock::time_point start() const { return start_; }
    double cpu() const { return cpu_; }
    const rusage& usage() const { return usage_; }

private:
    std::mutex mutex_;
    std::condition_variable go_;
    int waiting_;
    std::chrono::steady_clock::time_point start_;
    double cpu_ = 0;
    rusage usage_{};
};

// Runs one side in its own process and prints a single stdout line of five numbers, which runSide
// parses with fscanf. Diagnostics go to stderr so that line stays the only stdout output.
int runChild(bool ours, const Work& work, int threads, bool kept, int calls, const std::string& base,
             const std::string& caFile, const std::string& captureDir) {
    Captured request;
    // Only the libcurl side reads the captured request files. It also needs curl_global_init,
    // which runs here before any thread creates a handle. checkout.action is read even for the
    // card work, where it goes unused.
    if (!ours) {
        request.body = readFile(captureDir + (work.card ? "/card.body" : "/checkout.body"));
        request.contentType = readFile(captureDir + (work.card ? "/card.type" : "/checkout.type"));
        request.soapAction = readFile(captureDir + "/checkout.action");
        curl_global_init(CURL_GLOBAL_ALL);
    }
    StartLine line(threads);
    // Each thread writes only its own slot t, so no lock is needed. The slots are read only after
    // every thread has been joined.
    std::vector<int> failed(static_cast<std::size_t>(threads), 0);
    std::vector<std::string> errors(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            if (ours) {
                // Each thread enters its own single-threaded apartment, so each control is created
                // and called on one thread only.
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                {
                    Control control(work.card);
                    if (control.ok()) prepare(control, work, kept);
                    // The warm-up call loads what a process loads once, and in kept mode it opens
                    // the connection. A failed warm-up still adds to this thread's failed count.
                    if (control.ok() && !transact(control, work, base, "w" + std::to_string(t))) ++failed[static_cast<std::size_t>(t)];
                    // Every thread reaches the start line even when its control was not created,
                    // so the other threads are never left waiting.
                    line.arriveAndWait();
                    // A missing control makes every measured call count as failed instead of
                    // touching an empty pointer.
                    for (int i = 0; i < calls; ++i) {
                        if (!control.ok() || !transact(control, work, base, callId(t, i))) ++failed[static_cast<std::size_t>(t)];
                    }
                    if (control.ok()) errors[static_cast<std::size_t>(t)] = control.firstError();
                }
                // The inner block has already destroyed the control, so the COM object is released
                // while the apartment is still initialised.
                CoUninitialize();
                return;
            }
            CURL* curl = curl_easy_init();
            // Sends the headers the controls sent. The empty "Expect:" stops libcurl from adding
            // an Expect header to the POST and waiting for the server's interim answer.
            curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + request.contentType).c_str());
            headers = curl_slist_append(headers, "Expect:");
            if (!work.card) headers = curl_slist_append(headers, ("SOAPAction: " + request.soapAction).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            // libcurl uses the body through this pointer without copying it. request lives in
            // runChild, which joins every thread before returning.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
            // Stops libcurl from using signals for its timeouts, which matters when handles run on
            // several threads of one process.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            // Sets TLS 1.2 as both minimum and maximum, matching the nginx server, which is
            // configured for TLSv1.2 only.
            curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
            // In the new-connection mode every call opens a connection and closes it after the
            // answer, as the controls do without KeepAlive.
            if (!kept) {
                curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
                curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
            }
            if (!curlTransact(curl, work, base, "w" + std::to_string(t))) ++failed[static_cast<std::size_t>(t)];
            line.arriveAndWait();
            for (int i = 0; i < calls; ++i) {
                if (!curlTransact(curl, work, base, callId(t, i))) ++failed[static_cast<std::size_t>(t)];
            }
            curl_easy_cleanup(curl);
            // The header list is freed only after the handle is cleaned up, because the handle
            // refers to it until then.
            curl_slist_free_all(headers);
        });
    }
    for (std::thread& t : pool) t.join();
    // Wall time runs from the release at the start line to the last join, so warm-up calls are
    // excluded from it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - line.start()).count();
    const double cpu = cpuSeconds() - line.cpu();
    int allFailed = 0;
    for (int f : failed) allFailed += f;
    for (const std::string& e : errors) {
        if (!e.empty()) std::fprintf(stderr, "first error: %s\n", e.c_str());
    }
    const int total = threads * calls;
    // SPLIT writes a per-call breakdown of user time, system time, minor faults and context
    // switches to stderr. The stdout line the parent parses stays unchanged.
    if (std::getenv("SPLIT")) {
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        const rusage& start = line.usage();
        const auto us = [](const timeval& to, const timeval& from) {
            return static_cast<double>(to.tv_sec - from.tv_sec) * 1e6 + static_cast<double>(to.tv_usec - from.tv_usec);
        };
        std::fprintf(stderr, "%s: user %.1f us, system %.1f us, %.2f page faults, %.2f context switches per call\n",
                     ours ? "ours" : "libcurl", us(end.ru_utime, start.ru_utime) / total, us(end.ru_stime, start.ru_stime) / total,
                     static_cast<double>(end.ru_minflt - start.ru_minflt) / total,
                     static_cast<double>(end.ru_nvcsw + end.ru_nivcsw - start.ru_nvcsw - start.ru_nivcsw) / total);
    }
    rusage whole{};
    getrusage(RUSAGE_SELF, &whole);
    // Prints calls per second, CPU milliseconds per call, the failure count, peak RSS (ru_maxrss)
    // and the process's minor faults. For example, 600 calls in 2 s using 0.9 s of CPU print
    // 300.000 and 1.50000.
    std::printf("%.3f %.5f %d %ld %ld\n", total / seconds, cpu * 1000 / total, allFailed, whole.ru_maxrss,
                whole.ru_minflt);
    return 0;
}

// ---- the driver ----

// The bytes the controls send, taken from a recording server, so that libcurl posts the same.
bool captureRequests(const std::string& dir) {
    // The recording server answers every request the same way. transact's result is not checked
    // here, because only the recorded request bytes are used.
    fixtures::HttpsServer server;
    server.setHandler([](const fixtures::HttpRequest&) { return fixtures::Answer::ok("1|1|1|ok|A|Y|x"); });
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const bool card : {true, false}) {
        Control control(card);
        if (!control.ok()) return false;
        const Work work{card};
        prepare(control, work, false);
        transact(control, work, "https://localhost:" + std::to_string(server.port()), "capture");
    }
    CoUninitialize();
    // Exactly two recorded requests are required. Card is taken as request 0 and checkout as
    // request 1, following the order of the loop above.
    if (server.requestCount() != 2) return false;
    const fixtures::HttpRequest card = server.request(0);
    const fixtures::HttpRequest checkout = server.request(1);
    writeFile(dir + "/card.body", card.body);
    writeFile(dir + "/card.type", card.header("Content-Type"));
    writeFile(dir + "/checkout.body", checkout.body);
    writeFile(dir + "/checkout.type", checkout.header("Content-Type"));
    writeFile(dir + "/checkout.action", checkout.header("SOAPAction"));
    return true;
}

std::string nginxConf(const std::string& root, int port, const std::string& cert, const std::string& key) {
    // The card answer is pipe-separated, with the echoed id as the seventh field. The loop then
    // appends 32 empty fields, making 39 in all.
    std::string answer = "1|1|1|This transaction has been approved.|A1|Y|$arg_c";
    for (int field = 7; field < 39; ++field) answer += "|";
    // The quotes are escaped as \" because the envelope goes inside an nginx double-quoted return
    // string.
    const std::string envelope =
        "<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\\\"http://schemas.xmlsoap.org/soap/envelope/\\\"><SOAP-ENV:Body>"
        "<SetExpressCheckoutResponse xmlns=\\\"urn:ebay:api:PayPalAPI\\\"><Ack>Success</Ack><Token>$arg_c</Token>"
        "</SetExpressCheckoutResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The log line holds only the worker pid and that worker's connection number. Together they
    // identify one connection, and one line is written per request. The large keepalive limits
    // keep nginx from closing kept connections during a run.
    std::string conf = "daemon off;\nworker_processes 4;\npid " + root + "/nginx.pid;\nerror_log " + root +
                       "/error.log;\nevents { worker_connections 1024; }\nhttp {\n"
                       "  log_format conn '$pid-$connection';\n  access_log " + root + "/access.log conn;\n"
                       "  keepalive_requests 100000;\n  keepalive_timeout 300s;\n";
    // Puts every temp path under root, so nginx writes nothing outside the daemon folder.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += std::string("  ") + temp + "_temp_path " + root + "/" + temp + ";\n";
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n    ssl_protocols TLSv1.2;\n"
            "    ssl_certificate " + cert + ";\n    ssl_certificate_key " + key + ";\n"
            "    location /gateway/ { default_type text/plain; return 200 \"" + answer + "\"; }\n"
            "    location /2.0/ { default_type text/xml; return 200 \"" + envelope + "\"; }\n  }\n}\n";
    return conf;
}

// Distinct connections among the log lines written since `from`.
std::size_t connectionsSince(const std::string& log, std::size_t& from) {
    // Reads the whole log, takes only the text past from, and moves from to the end for the next
    // caller. from is clamped in case the log became shorter. Lines "12-1", "12-1" and "13-4"
    // count as 2.
    const std::string all = readFile(log);
    std::istringstream lines(all.substr(std::min(from, all.size())));
    from = all.size();
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.insert(line);
    return seen.size();
}

struct Measured {
    bench::Samples tps, cpuMs, connections, peakKb, faults;
    int failed = 0;
};

bool runSide(const std::string& self, const std::vector<std::string>& args, Measured& into, const std::string& log,
             std::size_t& logOffset) {
    std::string command = self;
    // Wraps each argument in single quotes for the shell started by popen; the arguments built in
    // main contain no quotes.
    for (const std::string& a : args) command += " '" + a + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    double tps = 0, cpu = 0;
    int failed = 0;
    long peakKb = 0, faults = 0;
    const int read = std::fscanf(pipe, "%lf %lf %d %ld %ld", &tps, &cpu, &failed, &peakKb, &faults);
    const int status = pclose(pipe);
    // A round counts only if all five numbers were parsed and the child exited with status 0.
    // Otherwise nothing is added to into.
    if (read != 5 || status != 0) return false;
    // nginx writes its log line as each answer goes; give the last ones a moment.
    usleep(100000);
    into.tps.add(tps);
    into.cpuMs.add(cpu);
    // Each child's log lines are counted separately, because the children run one after another
    // and the offset moves past each child's lines.
    into.connections.add(static_cast<double>(connectionsSince(log, logOffset)));
    into.peakKb.add(static_cast<double>(peakKb));
    into.faults.add(static_cast<double>(faults));
    into.failed += failed;
    return true;
}

// The system calls of one child run under strace, all threads counted, by name.
std::map<std::string, long> countSyscalls(const std::string& strace, const std::string& self,
                                          const std::vector<std::string>& args, const std::string& dir) {
    const std::string out = dir + "/strace.txt";
    // -f follows every thread and -c writes a per-name summary to the file. The child's own stdout
    // line is discarded, and a nonzero exit gives an empty map.
    std::string command = strace + " -f -c -o '" + out + "' " + self;
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >/dev/null";
    std::map<std::string, long> counts;
    if (std::system(command.c_str()) != 0) return counts;
    // Rows: % time, seconds, usecs/call, calls, [errors,] name; the last row is the total.
    std::istringstream lines(readFile(out));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        // Header and separator lines are skipped because they lack five words or a leading digit.
        // The name is the last word and calls are the fourth, whether or not the errors column is
        // filled. The total row is stored under "total".
        if (words.size() < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
        counts[words.back()] = std::atol(words[3].c_str());
    }
    return counts;
}

// What one kept call costs in system calls: two runs of n and 2n calls, so that what a process
// does once (loading, the handshake) drops out.
std::string syscallsPerCall(const std::string& strace, const std::string& self, std::vector<std::string> args,
                            int calls, const std::string& dir, double& total) {
    // args[5] is the calls slot of the child argument list built in main.
    args[5] = std::to_string(calls);
    const std::map<std::string, long> once = countSyscalls(strace, self, args, dir);
    args[5] = std::to_string(2 * calls);
    const std::map<std::string, long> twice = countSyscalls(strace, self, args, dir);
    total = -1;
    if (once.empty() || twice.empty()) return "not counted";
    std::vector<std::pair<double, std::string>> rates;
    for (const auto& [name, count] : twice) {
        const auto before = once.find(name);
        // Names absent from the shorter run count from zero. For example, write at 950 for n=300
        // and 1550 for 600 gives (1550-950)/300 = 2.00 per call.
        const double rate = static_cast<double>(count - (before == once.end() ? 0 : before->second)) / calls;
        // The total row goes to total and stays out of the list. total remains -1 when either run
        // could not be counted.
        if (name == "total") total = rate;
        else if (rate >= 0.05) rates.emplace_back(rate, name);
    }
    // Sorting through reverse iterators lists the highest rates first. Names below 0.05 per call
    // have already been left out.
    std::sort(rates.rbegin(), rates.rend());
    std::string text;
    for (const auto& [rate, name] : rates) {
        char item[64];
        std::snprintf(item, sizeof item, "%s%s %.2f", text.empty() ? "" : ", ", name.c_str(), rate);
        text += item;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode takes exactly ten argv entries, in the order of the argument list main builds:
    // side, work, thread count, mode, calls, base URL, CA file and capture directory.
    if (argc == 10 && std::string(argv[1]) == "child") {
        const Work work{std::string(argv[3]) == "card"};
        return runChild(std::string(argv[2]) == "ours", work, std::atoi(argv[4]), std::string(argv[5]) == "kept",
                        std::atoi(argv[6]), argv[7], argv[8], argv[9]);
    }
    const std::string nginx = daemon_peer::findProgram("nginx");
    // Without strace the system calls go uncounted; STRACE=0 leaves them out.
    const std::string strace =
        std::getenv("STRACE") && std::string(std::getenv("STRACE")) == "0" ? "" : daemon_peer::findProgram("strace");
    if (nginx.empty()) {
        std::printf("nginx is not installed: nothing measured\n");
        return 0;
    }
    // The defaults are 300 calls and 3 rounds. A value that is not a number parses as 0 and is
    // raised to 1.
    const int calls = std::max(1, std::getenv("CALLS") ? std::atoi(std::getenv("CALLS")) : 300);
    const int rounds = std::max(1, std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 3);
    // A part of a work's name ("card, kept") runs that work alone.
    const char* only = std::getenv("ONLY");
    // THREADS="1" runs one thread count alone.
    const int onlyThreads = std::getenv("THREADS") ? std::atoi(std::getenv("THREADS")) : 0;
    // Line buffering makes each table row appear when it is finished, even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string stateTemplate = (fs::temp_directory_path() / "threads-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place. The directory holds the captured requests and the strace
    // output, and is removed at the end.
    const char* state = mkdtemp(stateTemplate.data());
    if (!state) return 2;
    // Set before any child starts, so every child inherits it.
    setenv("PLATFORM_STATE_DIR", state, 1);
    // The children re-run this same binary, found through its resolved path.
    const std::string self = fs::canonical("/proc/self/exe").string();
    for (const char* library : {CORVISK_PATH, PELLORAN_PATH}) {
        // Registers both libraries; if either registration fails, nothing is measured and 2 is
        // returned.
        if (std::system((std::string(REGSVR_PATH) + " " + library + " >/dev/null").c_str()) != 0) return 2;
    }
    const fixtures::TestCertificates& certs = fixtures::TestCertificates::instance();
    // Adds the test CA to the user roots so the controls accept nginx's certificate. libcurl is
    // given the CA file instead.
    fixtures::trustInUserRoots(certs.der(fixtures::CertKind::Ca));
    if (!captureRequests(state)) {
        std::fprintf(stderr, "the controls' requests could not be recorded\n");
        return 2;
    }
    const fixtures::CertificateFiles& server = certs.files(fixtures::CertKind::Server);
    // libcurl reads its CA file for every new connection: given the system's bundle it would
    // spend 30 ms on each, so it gets the test CA alone, its best case.
    const std::string caFile = certs.files(fixtures::CertKind::Ca).certPem.string();

    int code = 0;
    {
        daemon_peer::Daemon daemon;
        const std::string root = daemon.folder();
        const std::string log = root + "/access.log";
        const int port = daemon_peer::startOnFreePort([&](int p) {
            // The configuration is written for each port the callback is given, before nginx is
            // started on that port.
            daemon.writeFile("nginx.conf", nginxConf(root, p, server.certPem.string(), server.keyPem.string()));
            return daemon.start({nginx, "-p", root, "-c", root + "/nginx.conf", "-e", root + "/error.log"}, p);
        });
        if (!port) {
            std::fprintf(stderr, "nginx did not start\n");
            return 2;
        }
        const std::string base = "https://localhost:" + std::to_string(port);
        std::size_t logOffset = 0;
        std::printf("%d calls per thread, median of %d fresh processes per side, TLS 1.2 to nginx on loopback\n", calls,
                    rounds);
        std::printf("connections: what nginx saw per process, the warm-up call's included; failed: answers "
                    "missing, failed or not the caller's own, over all rounds\n");
        std::printf("ours/s and libcurl/s: median (best); ratio: of the medians; peak: the process's peak RSS\n");
        std::printf("%-34s %2s %16s %16s %6s %6s %6s %11s %7s %8s %8s %6s %6s\n", "work", "N", "ours/s", "libcurl/s",
                    "ratio", "conns", "curl's", "CPU ms ours", "libcurl", "peak kB", "curl's", "failed", "curl's");
        // The per-control and scaling lines read the results at 1 and 4 threads.
        const int threadCounts[] = {1, 2, 4};
        for (const bool card : {true, false}) {
            for (const bool kept : {false, true}) {
                std::map<int, double> oursTps, curlTps;
                std::map<int, Measured> oursAt, curlAt;
                const std::string name = std::string(card ? "card" : "express checkout") + (kept ? ", kept" : ", new connection");
                if (only && name.find(only) == std::string::npos) continue;
                for (const int n : threadCounts) {
                    if (onlyThreads && n != onlyThreads) continue;
                    Measured ours, curl;
                    for (int round = 0; round < rounds && !code; ++round) {
                        for (int k = 0; k < 2 && !code; ++k) {
                            // Alternates which side goes first: round 0 runs ours then libcurl,
                            // round 1 runs libcurl then ours, and so on.
                            const bool oursNow = (round % 2 == 0) == (k == 0);
                            const std::vector<std::string> args = {
                                "child", oursNow ? "ours" : "curl", card ? "card" : "checkout", std::to_string(n),
                                kept ? "kept" : "new", std::to_string(calls), base, caFile, state};
                            // The first failed run sets code, which ends the round loops and then,
                            // through the breaks, the work loops.
                            if (!runSide(self, args, oursNow ? ours : curl, log, logOffset)) {
                                std::fprintf(stderr, "a %s run failed\n", oursNow ? "control" : "libcurl");
                                code = 1;
                            }
                        }
                    }
                    if (code) break;
                    oursTps[n] = ours.tps.median();
                    curlTps[n] = curl.tps.median();
                    oursAt[n] = ours;
                    curlAt[n] = curl;
                    char oursText[32], curlText[32];
                    // For a rate the best round is the highest.
                    std::snprintf(oursText, sizeof oursText, "%.0f (%.0f)", ours.tps.median(), ours.tps.worst());
                    std::snprintf(curlText, sizeof curlText, "%.0f (%.0f)", curl.tps.median(), curl.tps.worst());
                    std::printf("%-34s %2d %16s %16s %6.2f %6.0f %6.0f %11.3f %7.3f %8.0f %8.0f %6d %6d\n", name.c_str(),
                                n, oursText, curlText, ours.tps.median() / curl.tps.median(), ours.connections.median(),
                                curl.connections.median(), ours.cpuMs.median(), curl.cpuMs.median(),
                                ours.peakKb.median(), curl.peakKb.median(), ours.failed, curl.failed);
                }
                if (code) break;
                // The strace counts run only for kept works and only when one thread is among the
                // counts run. The "0" calls placeholder is replaced inside syscallsPerCall.
                if (kept && !strace.empty() && (!onlyThreads || onlyThreads == 1)) {
                    std::vector<std::string> args = {"child", "ours", card ? "card" : "checkout", "1", "kept",
                                                     "0", base, caFile, state};
                    double oursCalls = 0, curlCalls = 0;
                    // Capped at 1000, so each strace run makes at most 2000 calls.
                    const int counted = std::min(calls, 1000);
                    const std::string oursText = syscallsPerCall(strace, self, args, counted, state, oursCalls);
                    args[1] = "curl";
                    const std::string curlText = syscallsPerCall(strace, self, args, counted, state, curlCalls);
                    // Skips the log lines of the strace runs, so they are not counted toward the
                    // next row's connections.
                    connectionsSince(log, logOffset);
                    std::printf("  system calls per call (strace -f -c, 1 thread): ours %.2f (%s); libcurl %.2f (%s)\n",
                                oursCalls, oursText.c_str(), curlCalls, curlText.c_str());
                }
                // With a single thread count selected, the lines below are skipped because they
                // need the results at both 1 and 4 threads.
                if (onlyThreads) continue;
                // Each further thread brings a control of its own (or a libcurl handle).
                const auto further = [&](std::map<int, Measured>& at, bench::Samples Measured::*what) {
                    // Divides the change from 1 to 4 threads by the three added threads. A peak of
                    // 12000 kB at 1 and 15000 kB at 4 gives +1000 kB each.
                    return ((at[4].*what).median() - (at[1].*what).median()) / 3;
                };
                std::printf("  each further control: peak RSS %+.0f kB, %+.0f page faults; each further libcurl handle: "
                            "%+.0f kB, %+.0f page faults\n",
                            further(oursAt, &Measured::peakKb), further(oursAt, &Measured::faults),
                            further(curlAt, &Measured::peakKb), further(curlAt, &Measured::faults));
                // A value of 1.00 means four threads do four times the work of one. 900 calls/s at
                // 4 threads against 300 at 1 gives 0.75.
                std::printf("  scaling tps(4)/(4 tps(1)): ours %.2f, libcurl %.2f\n", oursTps[4] / (4 * oursTps[1]),
                            curlTps[4] / (4 * curlTps[1]));
            }
        }
    }
    std::error_code ec;
    // The error_code overload reports a removal failure through ec instead of throwing.
    fs::remove_all(state, ec);
    return code;
}
