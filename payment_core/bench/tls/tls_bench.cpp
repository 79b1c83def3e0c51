// The core's HTTPS client against libcurl's easy interface, side by side against one loopback
// server in a process of its own: 100 GETs with a full handshake each (fresh connections, no
// session reuse), 100 GETs on one kept connection, 100 MiB over one connection, and POSTs of
// 4 MiB and 64 MiB bodies. Then the 100 MiB download again, each run a fresh process with a fresh
// state folder, the two clients interleaved: a slow mode that only some processes fall into
// (their heap's layout decides) shows in the median, the slowest run and the page faults, where a
// best of rounds in one process hides it.

#include "crypt32/crypt32.h"
#include "payment_core/http_client.h"
#include "testing/bench_samples.h"
#include "testing/certificates.h"
#include "testing/trusted_ca.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// After the core's headers: the socket stand-in has names that the system's macros would take.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

using payment_core::HttpClient;
using payment_core::kActionGet;
using payment_core::kActionPost;
using bench::Samples;
using fixtures::CertKind;
using fixtures::TestCertificates;

// Each of the handshakes and kept steps times this many GETs as one sample.
constexpr int kRequests = 100;
// The small answer is 12 's' bytes plus a newline, and every client checks for exactly this count.
constexpr std::size_t kSmallSize = 13;
// 100 MiB is 104,857,600 bytes. This is the size for both GET /bulk and the fresh-process
// downloads.
constexpr std::size_t kBulkSize = std::size_t{100} << 20;
constexpr std::size_t kUploadSizes[] = {std::size_t{4} << 20, std::size_t{64} << 20};

// --- the server ---

bool writeAll(SSL* ssl, const char* data, std::size_t length) {
    // Each SSL_write gets at most 16384 bytes. A short write moves the pointer on by what was
    // accepted, and the first write that returns 0 or less gives up.
    while (length) {
        const int n = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(length, 16384)));
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The copy is lowercased so the header matches in any case. The leading CRLF means only a header
// line can match, never the request line, and a close token that follows another value in the same
// header is not found.
bool hasConnectionClose(std::string head) {
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.find("\r\nconnection: close") != std::string::npos;
}

// A POST's body is read whole and dropped; false when the connection ends first.
bool readBody(SSL* ssl, const std::string& head, std::string& in) {
    // The body length comes from a lowercased copy, but bytes are dropped from in, which is the
    // caller's real buffer.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    // The offset 17 is the length of "\r\ncontent-length:", and strtoull skips the spaces after
    // the colon. With no such header the body is taken as 0 bytes.
    std::size_t left = at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    // Bytes already read past the head count toward the body first. For example, with 40,000 bytes
    // buffered of a 4 MiB POST, those are erased and 4,154,304 more are read and thrown away.
    // Anything past the body stays in in for the next request.
    const std::size_t buffered = std::min(left, in.size());
    in.erase(0, buffered);
    left -= buffered;
    char buffer[65536];
    while (left) {
        const int n = SSL_read(ssl, buffer, static_cast<int>(std::min(left, sizeof buffer)));
        if (n <= 0) return false;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// This runs on its own thread for each connection. Its loop reads one request head, skips that
// request's body, answers, and then goes on to the next request unless the client asked to close
// or the connection ended.
void serveConnection(int fd, SSL_CTX* ctx) {
    // This static block is built once and only read, so every connection thread shares it.
    static const std::string block(16384, 'b');
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string in;
        char buffer[16384];
        for (bool open = true; open;) {
            std::size_t end;
            // SSL_read can return more than the head. The surplus stays in in, for readBody or the
            // next request.
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) {
                    open = false;
                    break;
                }
                in.append(buffer, static_cast<std::size_t>(n));
            }
            if (!open) break;
            const std::string head = in.substr(0, end);
            in.erase(0, end + 4);
            const bool close = hasConnectionClose(head);
            if (!readBody(ssl, head, in)) break;
            // Only a request line starting with "GET /bulk " gets the 100 MiB body. Every other
            // request, including the POSTs to /upload, gets the 13-byte answer.
            const bool bulk = head.rfind("GET /bulk ", 0) == 0;
            const std::size_t size = bulk ? kBulkSize : kSmallSize;
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(size) + "\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
            // 12 's' bytes plus '\n' make the 13 bytes that Content-Length promises.
            if (!bulk) answer += std::string(kSmallSize - 1, 's') + "\n";
            if (!writeAll(ssl, answer.data(), answer.size())) break;
            // The bulk body goes out in 6400 blocks of 16384 bytes. A failed write marks the
            // connection to end after this loop.
            for (std::size_t sent = 0; bulk && sent < size; sent += block.size())
                if (!writeAll(ssl, block.data(), std::min(block.size(), size - sent))) open = false;
            if (close) open = false;
        }
        // Shutdown runs only after a completed handshake. SSL_free and close run either way.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
}

// This runs in the forked child and never returns, so it ends only when it is killed.
[[noreturn]] void runServer(int listener, const std::string& certPem, const std::string& keyPem) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a client that gives up takes the server with it
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // The certificate and key are parsed from PEM text in memory, so the server reads no files.
    BIO* cert = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
    BIO* key = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    SSL_CTX_use_certificate(ctx, PEM_read_bio_X509(cert, nullptr, nullptr, nullptr));
    SSL_CTX_use_PrivateKey(ctx, PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr));
    BIO_free(cert);
    BIO_free(key);
    // Every handshake is a full one, for both clients.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
    // A failed accept is simply retried. Each connection gets a detached thread that shares the
    // one context.
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread(serveConnection, fd, ctx).detach();
    }
}

// --- the clients ---

class CoreClient : public HttpClient {
public:
    // The defaults are HTTPS with a two-minute timeout. KeepAlive stays at its default unless a
    // step sets it.
    CoreClient() {
        initHttpsDefaults();
        setTimeoutMs(120000);
    }
    // The whole body, whether kept or not.
    bool get(const std::string& url, std::size_t size) {
        setUrl(url.c_str(), false);
        const int result = performAction(kActionGet);
        // Success needs a zero result, status 200 and exactly size bytes received.
        if (result || StatusCode != 200 || static_cast<std::size_t>(bytesReceived) != size) {
            std::fprintf(stderr, "core client: %s gave %d, status %d, %d bytes: %s\n", url.c_str(), result, StatusCode,
                         bytesReceived, lastError.data());
            return false;
        }
        return true;
    }
};

// The body is built in the constructor, before any timing starts. Only the result and status are
// checked, because the server always answers a POST with the 13-byte body.
class CoreUploader : public CoreClient {
public:
    explicit CoreUploader(std::size_t size) {
        PostData.assign(size, nullptr);
        // The body is size bytes of 'u', the same byte libcurl's upload sends.
        std::memset(PostData.data(), 'u', size);
    }
    bool post(const std::string& url) {
        setUrl(url.c_str(), false);
        const int result = performAction(kActionPost);
        if (result || StatusCode != 200) {
            std::fprintf(stderr, "core client: POST %s gave %d, status %d: %s\n", url.c_str(), result, StatusCode,
                         lastError.data());
            return false;
        }
        return true;
    }
};

// This libcurl write callback adds each chunk's size × count to the size_t at total and discards
// the data. Returning the full count lets the transfer go on, since libcurl aborts when the
// returned count differs.
std::size_t countBytes(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

// One easy handle is reused for every call. Without fresh, libcurl may keep the connection between
// gets.
class CurlClient {
public:
    CurlClient(const std::string& caFile, bool fresh) : curl_(curl_easy_init()) {
        // libcurl checks the server against the test CA's PEM file.
        curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, countBytes);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received_);
        // Fresh means a new connection for each transfer, no reuse after it, and no cached TLS
        // session, so every request does a full handshake like the server requires.
        if (fresh) {
            curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(curl_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }
    }
    ~CurlClient() { curl_easy_cleanup(curl_); }
    bool get(const std::string& url, std::size_t size) {
        // This is reset so that a count from an earlier transfer cannot pass the size check.
        received_ = 0;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        const CURLcode rc = curl_easy_perform(curl_);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 200 || received_ != size) {
            std::fprintf(stderr, "libcurl: %s gave %s, status %ld, %zu bytes\n", url.c_str(), curl_easy_strerror(rc),
                         status, received_);
            return false;
        }
        return true;
    }

    // The body goes at once: no interim answer is awaited.
    bool post(const std::string& url, const std::string& body) {
        // "Expect:" with no value removes the header libcurl would otherwise add for large bodies.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        // libcurl does not copy POSTFIELDS, so body must outlive the perform inside get().
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // With POSTFIELDS set, the perform sends a POST. The answer is the server's 13-byte body,
        // so kSmallSize is expected.
        const bool ok = get(url, kSmallSize);
        // The header option is cleared before the list is freed, so the handle keeps no pointer to
        // freed memory.
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return ok;
    }

private:
    CURL* curl_;
    std::size_t received_ = 0;
};

// Any failed run ends the whole process with status 1, so no sample ever includes a failure.
double seconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) std::exit(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This stops at the first failed step, and that failure reaches seconds(), which exits.
bool repeat(int times, const std::function<bool()>& step) {
    for (int i = 0; i < times; ++i)
        if (!step()) return false;
    return true;
}

// The ratio is core time over libcurl time. For example, core 1.1 s and libcurl 1.0 s give 1.10. A
// step filtered out on both sides prints nothing.
void printTimes(const char* step, const Samples& core, const Samples& curl, const char* goal) {
    if (core.empty() && curl.empty()) return;
    std::printf("%-34s %9.3fs %9.3fs %8.2f %9.3fs %9.3fs %8.2f %s\n", step, core.best(), curl.best(),
                core.best() / curl.best(), core.median(), curl.median(), core.median() / curl.median(), goal);
}

// The ratio is libcurl time over core time, which equals core throughput over libcurl throughput.
// For example, core 0.5 s and libcurl 0.25 s on 100 MiB give 200 and 400 MiB/s and a ratio of
// 0.50.
void printThroughput(const char* step, double mib, const Samples& core, const Samples& curl, const char* goal) {
    if (core.empty() && curl.empty()) return;
    std::printf("%-34s %7.0fMiB/s %6.0fMiB/s %8.2f %7.0fMiB/s %6.0fMiB/s %8.2f %s\n", step, mib / core.best(),
                mib / curl.best(), curl.best() / core.best(), mib / core.median(), mib / curl.median(),
                curl.median() / core.median(), goal);
}

// The "upload" step: one POST of each size per round, ours and libcurl's, each on a fresh
// connection.
struct Uploads {
    // The first index is the upload size; the second is 0 for the core and 1 for libcurl.
    Samples times[std::size(kUploadSizes)][2];

    void round(const std::string& url, const std::string& caFile, bool core, bool curl) {
        for (std::size_t i = 0; i < std::size(kUploadSizes); ++i) {
            if (core) {
                // Building the uploader fills its body before timing starts, and the libcurl body
                // string below is likewise built outside the timed call.
                CoreUploader ours(kUploadSizes[i]);
                times[i][0].add(seconds([&] { return ours.post(url); }));
            }
            if (curl) {
                const std::string body(kUploadSizes[i], 'u');
                CurlClient theirs(caFile, true);
                times[i][1].add(seconds([&] { return theirs.post(url, body); }));
            }
        }
    }
    void print() const {
        for (std::size_t i = 0; i < std::size(kUploadSizes); ++i) {
            // Shifting right by 20 turns the byte counts into 4 and 64 MiB.
            const std::string step = "POST of " + std::to_string(kUploadSizes[i] >> 20) + " MiB";
            printTimes(step.c_str(), times[i][0], times[i][1], "<= 1.5 (time)");
        }
    }
};

// This reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This is user plus system time of the whole process. The microsecond fields are summed before
// dividing, so a carry past one second still adds up correctly.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "tls_bench --download core|curl URL CA-PEM CA-DER": one download of the bulk body in this fresh
// process; its time and the processor time it took, in seconds, on standard output. The state
// folder is the caller's.
int downloadOnce(const std::string& client, const std::string& url, const std::string& caPem,
                 const std::string& caDer) {
    double took;
    double cpu;
    if (client == "core") {
        // Only the core child needs the CA among the user roots, taken from the DER file. If that
        // fails, the child exits with 2 and the parent counts the run as failed.
        if (!fixtures::trustInUserRoots(readFile(caDer))) return 2;
        CoreClient ours;
        // The CPU clock is read after the client is built, so setup costs are left out of the
        // processor time printed below.
        cpu = cpuSeconds();
        took = seconds([&] { return ours.get(url, kBulkSize); });
    } else {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CurlClient theirs(caPem, true);
        cpu = cpuSeconds();
        took = seconds([&] { return theirs.get(url, kBulkSize); });
        curl_global_cleanup();
    }
    // This prints two numbers separated by a space, which freshDownload parses with strtod.
    std::printf("%.6f %.6f\n", took, cpuSeconds() - cpu);
    return 0;
}

// This holds one child's results: its wall time and processor time as the child printed them, and
// its minor faults as reported by wait4.
struct FreshRun {
    double seconds = 0;
    double cpuSeconds = 0;
    long minorFaults = 0;
};

// One download in a new process of this program with a new state folder: its time, the processor
// time it took and the process's minor page faults.
bool freshDownload(const char* client, const std::string& url, const TestCertificates& certs, FreshRun& run) {
    namespace fs = std::filesystem;
    // Each child gets its own state folder, and it is removed whether or not the run succeeded.
    std::string stateTemplate = (fs::temp_directory_path() / "tls-bench-run-XXXXXX").string();
    if (!mkdtemp(stateTemplate.data())) return false;
    int out[2];
    if (pipe(out) != 0) return false;
    const std::string caPem = certs.files(CertKind::Ca).certPem.string();
    const std::string caDer = certs.files(CertKind::Ca).certDer.string();
    // The child sends its standard output into the pipe and re-executes this same program through
    // /proc/self/exe. Passing exactly six arguments makes main dispatch to downloadOnce.
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        setenv("PLATFORM_STATE_DIR", stateTemplate.c_str(), 1);
        execl("/proc/self/exe", "tls_bench", "--download", client, url.c_str(), caPem.c_str(), caDer.c_str(),
              static_cast<char*>(nullptr));
        // This is reached only if execl fails. _exit leaves the parent's copied exit handlers and
        // buffers alone.
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    // A failed fork (child -1) fails here. wait4 also collects the child's rusage, whose ru_minflt
    // is the child's minor fault count.
    const bool ok = child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0 && !text.empty();
    std::error_code ec;
    fs::remove_all(stateTemplate, ec);
    if (!ok) return false;
    char* rest = nullptr;
    // rest points just past the first number, where the processor time starts.
    run.seconds = std::strtod(text.c_str(), &rest);
    run.cpuSeconds = std::strtod(rest, nullptr);
    run.minorFaults = usage.ru_minflt;
    return true;
}

void printFreshRuns(int runs, double mib, const Samples (&times)[2], const Samples (&cpu)[2],
                    const Samples (&faults)[2]) {
    // A run is slow when it takes more than twice libcurl's median. For example, a median of 0.4 s
    // sets the limit at 0.8 s, so a 1.1 s core run counts.
    const double limit = 2 * times[1].median();
    int slow[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
        for (double t : times[side].values) slow[side] += t > limit ? 1 : 0;
    std::printf("\n100 MiB over one connection, %d fresh processes each, interleaved\n", runs);
    std::printf("%-10s %10s %10s %12s %10s %14s %28s\n", "client", "median", "slowest", "median", "cpu median",
                "runs over 2x", "minor faults: least/median/most");
    const char* names[2] = {"core", "libcurl"};
    for (int side = 0; side < 2; ++side)
        std::printf("%-10s %9.3fs %9.3fs %7.0fMiB/s %9.3fs %10d/%-3d %10.0f/%.0f/%.0f\n", names[side],
                    times[side].median(), times[side].worst(), mib / times[side].median(), cpu[side].median(),
                    slow[side], runs, faults[side].best(), faults[side].median(), faults[side].worst());
    // The throughput ratio is libcurl median time over core median time. The fault and processor
    // ratios compare core with libcurl directly.
    std::printf("median throughput core/libcurl %.2f (goal >= 0.9); slowest core run %.2fx libcurl's median (goal <= "
                "2); most faults core/libcurl %.2f (goal <= 3); processor time core/libcurl %.2f\n",
                times[1].median() / times[0].median(), times[0].worst() / times[1].median(),
                faults[0].worst() / faults[1].worst(), cpu[0].median() / cpu[1].median());
}

}  // namespace

// Prints each step's best and median time over REPEATS rounds (default 5) for both clients and the
// ratios, then the fresh-process downloads (FRESH_RUNS of each, default 20).
// "tls_bench STEP CLIENT" (handshakes, kept, bulk, upload or fresh; core or curl) runs one side of
// one step, for a profiler.
int main(int argc, char** argv) {
    // This is the child mode started by freshDownload; it needs exactly this argument count.
    if (argc == 6 && std::strcmp(argv[1], "--download") == 0) return downloadOnce(argv[2], argv[3], argv[4], argv[5]);
    // An optional step and client limit what runs; empty means all.
    const std::string onlyStep = argc > 1 ? argv[1] : "", onlyClient = argc > 2 ? argv[2] : "";
    auto wanted = [&](const char* step, const char* client) {
        return (onlyStep.empty() || onlyStep == step) && (onlyClient.empty() || onlyClient == client);
    };
    namespace fs = std::filesystem;
    const int rounds = std::max(1, std::getenv("REPEATS") ? std::atoi(std::getenv("REPEATS")) : 5);
    const int freshRuns = std::max(1, std::getenv("FRESH_RUNS") ? std::atoi(std::getenv("FRESH_RUNS")) : 20);
    std::string stateTemplate = (fs::temp_directory_path() / "tls-bench-XXXXXX").string();
    const char* state = mkdtemp(stateTemplate.data());
    if (!state) return 2;
    setenv("PLATFORM_STATE_DIR", state, 1);

    const TestCertificates& certs = TestCertificates::instance();
    const std::string caFile = certs.files(CertKind::Ca).certPem.string();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 2;
    // The server child inherits the listening socket and never returns from runServer. The parent
    // closes its own copy.
    const pid_t server = fork();
    if (server == 0) runServer(listener, certs.pem(CertKind::Server), certs.keyPem(CertKind::Server));
    ::close(listener);

    // The CA must be among the user roots before any core request; libcurl uses caFile instead.
    fixtures::trustInUserRoots(certs.der(CertKind::Ca));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string base = "https://localhost:" + std::to_string(ntohs(address.sin_port));
    const std::string small = base + "/small", bulk = base + "/bulk", upload = base + "/upload";
    Uploads uploads;

    // The first index is the step: handshakes, kept and bulk. The second is 0 for the core and 1
    // for libcurl.
    Samples times[3][2];
    auto time = [](Samples& samples, const std::function<bool()>& run) { samples.add(seconds(run)); };
    // Every step builds new clients in each round, so a kept connection is reused only within one
    // step's 100 requests.
    for (int round = 0; round < rounds; ++round) {
        if (wanted("handshakes", "core")) {
            CoreClient ours;
            time(times[0][0], [&] { return repeat(kRequests, [&] { return ours.get(small, kSmallSize); }); });
        }
        if (wanted("handshakes", "curl")) {
            CurlClient curl(caFile, true);
            time(times[0][1], [&] { return repeat(kRequests, [&] { return curl.get(small, kSmallSize); }); });
        }
        if (wanted("kept", "core")) {
            CoreClient ours;
            // Only this step keeps the connection open on the core side; the other core steps
            // leave KeepAlive unset.
            ours.KeepAlive = true;
            time(times[1][0], [&] { return repeat(kRequests, [&] { return ours.get(small, kSmallSize); }); });
        }
        if (wanted("kept", "curl")) {
            // With fresh false, the easy handle can carry one connection across all 100 gets.
            CurlClient curl(caFile, false);
            time(times[1][1], [&] { return repeat(kRequests, [&] { return curl.get(small, kSmallSize); }); });
        }
        if (wanted("bulk", "core")) {
            CoreClient ours;
            time(times[2][0], [&] { return ours.get(bulk, kBulkSize); });
        }
        if (wanted("bulk", "curl")) {
            CurlClient curl(caFile, true);
            time(times[2][1], [&] { return curl.get(bulk, kBulkSize); });
        }
        uploads.round(upload, caFile, wanted("upload", "core"), wanted("upload", "curl"));
    }
    Samples freshTimes[2], freshCpu[2], freshFaults[2];
    const char* freshClients[2] = {"core", "curl"};
    // Fresh runs happen only when no step, or the step "fresh", is named. Within each run the core
    // goes first and libcurl second, so the two sides alternate.
    for (int run = 0; run < freshRuns && (onlyStep.empty() || onlyStep == "fresh"); ++run) {
        for (int side = 0; side < 2; ++side) {
            if (!wanted("fresh", freshClients[side])) continue;
            FreshRun result;
            if (!freshDownload(freshClients[side], bulk, certs, result)) {
                std::fprintf(stderr, "a fresh %s download failed\n", freshClients[side]);
                // Returning early leaves the server child to die through its parent-death signal.
                return 1;
            }
            freshTimes[side].add(result.seconds);
            freshCpu[side].add(result.cpuSeconds);
            freshFaults[side].add(static_cast<double>(result.minorFaults));
        }
    }
    // The server is stopped and reaped before the tables are printed.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    curl_global_cleanup();
    std::error_code ec;
    fs::remove_all(state, ec);

    // mib is 100, so throughput is 100 divided by seconds.
    const double mib = static_cast<double>(kBulkSize) / (1 << 20);
    std::printf("%-34s %10s %10s %8s %10s %10s %8s %s\n", "step", "core best", "libcurl", "ratio", "median", "libcurl",
                "ratio", "goal");
    printTimes("100 GETs, a handshake each", times[0][0], times[0][1], "<= 1.1 (time)");
    printTimes("100 GETs on one kept connection", times[1][0], times[1][1], "<= 1.2 (time)");
    printThroughput("100 MiB over one connection", mib, times[2][0], times[2][1], ">= 0.5 (throughput)");
    uploads.print();
    // The fresh-process table appears only when at least one fresh run took place.
    if (!freshTimes[0].empty() || !freshTimes[1].empty())
        printFreshRuns(freshRuns, mib, freshTimes, freshCpu, freshFaults);
    return 0;
}
