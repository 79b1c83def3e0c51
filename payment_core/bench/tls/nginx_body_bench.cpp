// One 200 MiB body from nginx, over HTTP and over HTTPS, through the core's own connection and
// through the Internet library path (UseWinInet), each in bounded memory (the default
// MaxTransferredData keeps only the start of the body).

#include "crypt32/crypt32.h"
#include "payment_core/tests/daemon_peer.h"
#include "payment_core/wininet_http_client.h"
#include "testing/bench_samples.h"
#include "testing/certificates.h"
#include "testing/trusted_ca.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using payment_core::kActionGet;
using payment_core::WinInetHttpClient;
using fixtures::CertKind;
using fixtures::TestCertificates;

// 200 MiB is 200 × 1,048,576 = 209,715,200 bytes, and get() counts a run as failed unless the last
// incoming byte count equals this exactly.
constexpr long long kBodySize = 200LL << 20;

// Each Client handles one request, so a connection never carries over from one measured request to
// the next. The constructor sets HTTPS defaults and a two-minute timeout, and the flag it sets is
// the only difference between the two paths.
class Client : public WinInetHttpClient {
public:
    explicit Client(bool winInet) {
        initHttpsDefaults();
        setTimeoutMs(120000);
        UseWinInet = winInet;
    }
    // Direction 1 is taken as incoming. bytesSoFar is a running total, so the last call leaves the
    // whole count in received.
    void onTransfer(int direction, int bytesSoFar, const char*, int) override {
        if (direction == 1) received = bytesSoFar;
    }
    // Seconds for the whole body, or a negative value when it did not arrive whole.
    double get(const std::string& url) {
        // This is reset so that a count from an earlier call cannot pass the size check.
        received = 0;
        setUrl(url.c_str(), false);
        const auto start = std::chrono::steady_clock::now();
        // Both paths make this same call, and only the flag set in the constructor differs. Timing
        // starts after setUrl, so only the transfer itself is measured.
        const int result = performActionWinInet(kActionGet);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A nonzero result or a short count both fail. For example, a body cut off after 100 MiB
        // leaves received at 104,857,600, which is not kBodySize.
        if (result || received != kBodySize) {
            std::fprintf(stderr, "%s over %s gave %d after %lld bytes: %s\n", url.c_str(),
                         UseWinInet ? "the Internet library" : "the own connection", result, received,
                         lastError.data());
            return -1;
        }
        return seconds;
    }
    long long received = 0;
};

}  // namespace

// Prints the best and the median of REPEATS rounds (default 3) for each scheme and path, and the
// Internet library path's throughput as a share of the own connection's.
int main() {
    namespace fs = std::filesystem;
    // With no nginx, the program exits with 0, so the run passes with nothing measured.
    const std::string nginx = daemon_peer::findProgram("nginx");
    if (nginx.empty()) {
        std::printf("nginx is not installed: nothing measured\n");
        return 0;
    }
    // atoi turns text that is not a number into 0. That value and any negative one are raised to
    // 1, so REPEATS=0 gives one round.
    const int rounds = std::max(1, std::getenv("REPEATS") ? std::atoi(std::getenv("REPEATS")) : 3);
    std::string stateTemplate = (fs::temp_directory_path() / "nginx-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of stateTemplate in place, so state points into that string,
    // which must stay alive until remove_all.
    const char* state = mkdtemp(stateTemplate.data());
    if (!state) return 2;
    setenv("PLATFORM_STATE_DIR", state, 1);

    const TestCertificates& certs = TestCertificates::instance();
    const fixtures::CertificateFiles& server = certs.files(CertKind::Server);
    // The test CA goes into the user's roots before any client connects.
    fixtures::trustInUserRoots(certs.der(CertKind::Ca));

    int code = 0;
    {
        // The inner block ends the daemon's lifetime before the state folder is removed below.
        daemon_peer::Daemon daemon;
        const std::string root = daemon.folder();
        fs::create_directories(root + "/htdocs");
        {
            // 200 writes of one 1,048,576-byte block give exactly kBodySize, because it is a whole
            // number of MiB. The block scope closes the file before nginx starts.
            std::ofstream body(root + "/htdocs/body", std::ios::binary);
            const std::string block(1 << 20, 'b');
            for (long long written = 0; written < kBodySize; written += static_cast<long long>(block.size()))
                body.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        daemon_peer::WebSite plain, secure;
        secure.certFile = server.certPem.string();
        secure.keyFile = server.keyPem.string();
        // Again on new ports when one was taken before nginx bound it.
        bool started = false;
        // Each attempt asks for new ports and rewrites the config, because a port reported free
        // can be taken before nginx binds it. There are at most four tries.
        for (int attempt = 0; attempt < 4 && !started; ++attempt) {
            const std::vector<int> ports = daemon_peer::freePorts(2);
            plain.port = ports[0];
            secure.port = ports[1];
            daemon.writeFile("nginx.conf", daemon_peer::nginxConfig(root, {plain, secure}));
            started = daemon.start({nginx, "-p", root, "-c", root + "/nginx.conf"}, secure.port);
        }
        // A nonzero code makes the measuring loops below run zero times, and nothing is printed.
        if (!started) {
            std::fprintf(stderr, "nginx did not start\n");
            code = 2;
        }
        const std::string urls[2] = {"http://localhost:" + std::to_string(plain.port) + "/body",
                                     "https://localhost:" + std::to_string(secure.port) + "/body"};
        // The first index is the scheme (0 for HTTP, 1 for HTTPS). The second is the path (0 for
        // the own connection, 1 for the Internet library).
        bench::Samples times[2][2];
        // Within one round the order is HTTP own, HTTP library, HTTPS own, HTTPS library. The
        // first failure sets code 1 and stops every loop; its -1 is added to the samples but never
        // printed.
        for (int round = 0; !code && round < rounds; ++round) {
            for (int scheme = 0; scheme < 2 && !code; ++scheme) {
                for (int path = 0; path < 2 && !code; ++path) {
                    Client client(path == 1);
                    const double seconds = client.get(urls[scheme]);
                    if (seconds < 0) code = 1;
                    times[scheme][path].add(seconds);
                }
            }
        }
        if (!code) {
            // mib is 200. The ratio columns are own time over library time, which equals library
            // throughput over own throughput. For example, own 1 s and library 2 s give 0.50,
            // which meets the goal.
            const double mib = static_cast<double>(kBodySize) / (1 << 20);
            std::printf("%-34s %12s %12s %8s %12s %12s %8s %s\n", "200 MiB from nginx", "own best", "WinInet",
                        "ratio", "own median", "WinInet", "ratio", "goal");
            for (int scheme = 0; scheme < 2; ++scheme) {
                const bench::Samples& own = times[scheme][0];
                const bench::Samples& wininet = times[scheme][1];
                std::printf("%-34s %8.0fMiB/s %8.0fMiB/s %8.2f %8.0fMiB/s %8.0fMiB/s %8.2f %s\n",
                            scheme ? "  over HTTPS" : "  over HTTP", mib / own.best(), mib / wininet.best(),
                            own.best() / wininet.best(), mib / own.median(), mib / wininet.median(),
                            own.median() / wininet.median(), ">= 0.5 (throughput)");
            }
        }
    }
    // The error_code overload keeps a failed cleanup from throwing, so code is still returned.
    std::error_code ec;
    fs::remove_all(state, ec);
    return code;
}
