// Server certificate checks from 1, 2 and 4 threads: the certificate library's chain and SSL
// policy beside OpenSSL's X509_verify_cert with a store of its own in each thread, on a
// root/intermediate/leaf chain made at run time. Each count is a fresh process; the two sides
// alternate, and the median of the rounds goes beside the best.

#include "crypt32/crypt32.h"

#include "testing/bench_samples.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Samples;

// The scaling figure at the end divides the rate of the last entry by four times the rate of the
// first, so it reads right only while this list starts at 1 and ends at 4.
constexpr int kThreadCounts[] = {1, 2, 4};

// --- the chain ---

X509* issue(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial) {
    X509* x = X509_new();
    // The version is counted from zero, so 2 makes a version 3 certificate, which the extensions
    // below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // The start of validity lies an hour back, so the chain is already valid when the checks run;
    // it stays valid for 30 days.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // With no issuer, the certificate names itself as issuer: the root is self-signed.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : subject);
    X509_set_pubkey(x, key);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    };
    // The root and the intermediate are marked as critical CAs that may sign certificates. The
    // leaf gets the serverAuth usage and the DNS name localhost, which both the SSL policy for
    // "localhost" and OpenSSL's SSL server purpose require.
    add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    add(NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    if (!ca) {
        add(NID_ext_key_usage, "serverAuth");
        add(NID_subject_alt_name, "DNS:localhost");
    }
    // For the root, issuerKey is its own key.
    X509_sign(x, issuerKey, EVP_sha256());
    return x;
}

std::string der(X509* x) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    // A failed encoding gives a negative n and so an empty string.
    std::string bytes(reinterpret_cast<char*>(out), static_cast<std::size_t>(n > 0 ? n : 0));
    OPENSSL_free(out);
    return bytes;
}

void makeChain(const fs::path& dir) {
    // Three 2048-bit RSA keys are made once, before any timed run; each child process only reads
    // the DER files written below.
    EVP_PKEY* rootKey = EVP_RSA_gen(2048);
    EVP_PKEY* interKey = EVP_RSA_gen(2048);
    EVP_PKEY* leafKey = EVP_RSA_gen(2048);
    X509* root = issue("Bench Root", rootKey, nullptr, rootKey, true, 1);
    X509* inter = issue("Bench Intermediate", interKey, root, rootKey, true, 2);
    X509* leaf = issue("localhost", leafKey, inter, interKey, false, 3);
    const std::pair<const char*, X509*> files[] = {{"root.der", root}, {"inter.der", inter}, {"leaf.der", leaf}};
    for (const auto& [name, x] : files) std::ofstream(dir / name, std::ios::binary) << der(x);
    for (X509* x : {root, inter, leaf}) X509_free(x);
    for (EVP_PKEY* k : {rootKey, interKey, leafKey}) EVP_PKEY_free(k);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

X509* parse(const std::string& bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // A malformed input gives nullptr.
    return d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
}

// --- one side in this process ---

// Each thread checks for the given time after all have started; the checks per second of all.
template <class PerThread>
double runThreads(int threads, double seconds, PerThread perThread) {
    // Workers count themselves in with ready and spin on go, so each thread's setup in perThread
    // stays out of the timed span.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false}, failed{false};
    std::vector<long> counts(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // perThread runs on the worker thread itself, so every thread builds its own check
            // state.
            auto check = perThread();
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                // A wrong verdict does not stop the loop; it is reported after all threads are
                // joined.
                if (!check()) failed.store(true);
                ++n;
            }
            // Each thread writes only its own slot, and the counts are read after the joins.
            counts[static_cast<std::size_t>(t)] = n;
        });
    while (ready.load() < threads) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (auto& th : pool) th.join();
    // The span is measured after the joins, so it includes each thread finishing its last check.
    // For example, 3000 and 3100 checks in 1.02 s give 6100 / 1.02, about 5980 per second.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed.load()) {
        std::fprintf(stderr, "a check gave the wrong verdict\n");
        std::exit(1);
    }
    long total = 0;
    for (long n : counts) total += n;
    return static_cast<double>(total) / took;
}

// As a connection has it: the server's certificates in a memory store of their own, the root in
// the user's trusted roots; the chain, then the SSL policy with the server's name.
double runOurs(const fs::path& dir, int threads, double seconds) {
    const std::string root = readFile(dir / "root.der"), inter = readFile(dir / "inter.der"),
                      leaf = readFile(dir / "leaf.der");
    // The root goes into the current user's ROOT system store, under the state directory that
    // freshRun gives each child. With CERT_STORE_ADD_USE_EXISTING, a root that is already there
    // still counts as success.
    HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "ROOT");
    if (!roots || !CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(root.data()),
                                                    static_cast<DWORD>(root.size()), CERT_STORE_ADD_USE_EXISTING,
                                                    nullptr))
        std::exit(2);
    // The root stays in the store's file after the handle is closed; chain building reads it from
    // there.
    CertCloseStore(roots, 0);
    struct Check {
        PCCERT_CONTEXT cert = nullptr;
        bool operator()() const {
            PCCERT_CHAIN_CONTEXT chain = nullptr;
            // The leaf's own memory store is passed as the additional store, and it holds the
            // intermediate.
            if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, nullptr, 0, nullptr, &chain))
                return false;
            WCHAR host[] = u"localhost";
            SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{sizeof extra, AUTHTYPE_SERVER, 0, host};
            CERT_CHAIN_POLICY_PARA para{sizeof para, 0, &extra};
            CERT_CHAIN_POLICY_STATUS status{sizeof status, 0, 0, 0, nullptr};
            // A check passes only if the call succeeds and the policy reports no error.
            const bool ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status) &&
                            status.dwError == 0;
            CertFreeCertificateChain(chain);
            return ok;
        }
    };
    std::vector<PCCERT_CONTEXT> leaves;
    std::mutex made;
    const double rate = runThreads(threads, seconds, [&] {
        // Each thread gets its own memory store with the leaf and the intermediate. Closing the
        // handle leaves the store alive through the leaf context held in cert.
        HCERTSTORE peer = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        PCCERT_CONTEXT cert = nullptr;
        CertAddEncodedCertificateToStore(peer, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(leaf.data()),
                                         static_cast<DWORD>(leaf.size()), CERT_STORE_ADD_NEW, &cert);
        CertAddEncodedCertificateToStore(peer, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(inter.data()),
                                         static_cast<DWORD>(inter.size()), CERT_STORE_ADD_NEW, nullptr);
        CertCloseStore(peer, 0);
        if (!cert) std::exit(2);
        // Threads append their leaves at once, so the shared list is guarded. The leaves are freed
        // only after runThreads has joined every worker.
        std::lock_guard g(made);
        leaves.push_back(cert);
        return Check{cert};
    });
    for (PCCERT_CONTEXT c : leaves) CertFreeCertificateContext(c);
    return rate;
}

// The reference: every thread its own store with the root, its own copies of the certificates.
double runOpenSsl(const fs::path& dir, int threads, double seconds) {
    const std::string root = readFile(dir / "root.der"), inter = readFile(dir / "inter.der"),
                      leaf = readFile(dir / "leaf.der");
    struct Check {
        X509_STORE* store;
        X509* leaf;
        STACK_OF(X509) * untrusted;
        bool operator()() const {
            X509_STORE_CTX* ctx = X509_STORE_CTX_new();
            // Each check uses a new verification context, as each connection would.
            X509_STORE_CTX_init(ctx, store, leaf, untrusted);
            // The SSL server purpose makes OpenSSL check the leaf's serverAuth usage, as the
            // policy does on the other side.
            X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
            const bool ok = X509_verify_cert(ctx) == 1;
            X509_STORE_CTX_free(ctx);
            return ok;
        }
    };
    return runThreads(threads, seconds, [&] {
        X509_STORE* store = X509_STORE_new();
        X509* r = parse(root);
        // The store takes a reference of its own, so the parsed root can be freed here.
        X509_STORE_add_cert(store, r);
        X509_free(r);
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        // The intermediate is given as untrusted, and the leaf is parsed once per thread.
        sk_X509_push(untrusted, parse(inter));
        return Check{store, parse(leaf), untrusted};
    });
}

// --- the driver ---

double freshRun(const char* side, int threads, const fs::path& dir, double seconds) {
    // Each child gets an empty state directory, removed afterwards, so the ROOT store that runOurs
    // writes starts fresh in every process.
    std::string state = (fs::temp_directory_path() / "chain-bench-state-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's buffer in place.
    if (!mkdtemp(state.data())) std::exit(2);
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    const std::string count = std::to_string(threads), time = std::to_string(seconds);
    const pid_t child = fork();
    if (child == 0) {
        // The child's stdout becomes the pipe, and it runs this same program with --run; if exec
        // fails, _exit leaves the parent's buffers and exit handlers alone.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
        execl("/proc/self/exe", "chain_bench", "--run", side, count.c_str(), dir.c_str(), time.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its write end, so the read loop sees end of file once the child exits.
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ec;
    fs::remove_all(state, ec);
    // A child that exits with 1 (a wrong verdict) or 2 (failed setup), dies on a signal or prints
    // nothing ends the whole benchmark.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
        std::fprintf(stderr, "the %s run with %d threads failed\n", side, threads);
        std::exit(1);
    }
    // The child prints one number, such as "5980.4\n".
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

// "chain_bench" runs everything (REPEATS rounds, default 5; SECONDS per run, default 1);
// "chain_bench --run ours|openssl THREADS DIR SECONDS" is one run, for a profiler too.
int main(int argc, char** argv) {
    // The argument order is --run, side, threads, directory, seconds.
    if (argc == 6 && std::strcmp(argv[1], "--run") == 0) {
        const fs::path dir = argv[4];
        const int threads = std::atoi(argv[3]);
        const double seconds = std::strtod(argv[5], nullptr);
        // Any side name other than "ours" runs the OpenSSL side.
        const double rate =
            std::strcmp(argv[2], "ours") == 0 ? runOurs(dir, threads, seconds) : runOpenSsl(dir, threads, seconds);
        std::printf("%.1f\n", rate);
        return 0;
    }
    // A REPEATS value that atoi reads as 0 or less still gives one round.
    const int rounds = std::max(1, std::getenv("REPEATS") ? std::atoi(std::getenv("REPEATS")) : 5);
    // The run length is taken from SECONDS_PER_RUN.
    const double seconds = std::getenv("SECONDS_PER_RUN") ? std::strtod(std::getenv("SECONDS_PER_RUN"), nullptr) : 1.0;
    std::string dirTemplate = (fs::temp_directory_path() / "chain-bench-XXXXXX").string();
    if (!mkdtemp(dirTemplate.data())) return 2;
    const fs::path dir = dirTemplate;
    makeChain(dir);
    const char* sides[2] = {"ours", "openssl"};
    // Rates are indexed by side, then by position in kThreadCounts.
    Samples rates[2][std::size(kThreadCounts)];
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < std::size(kThreadCounts); ++i)
            for (int k = 0; k < 2; ++k) {
                // The side that goes first alternates with each round: round 0 runs ours then
                // OpenSSL, round 1 runs OpenSSL then ours.
                const int side = (round + k) % 2;
                rates[side][i].add(freshRun(sides[side], kThreadCounts[i], dir, seconds));
            }
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf("chain checks per second, %d fresh processes each, median (highest)\n", rounds);
    std::printf("%-8s %22s %22s %8s\n", "threads", "certificate library", "OpenSSL", "ratio");
    for (std::size_t i = 0; i < std::size(kThreadCounts); ++i)
        std::printf("%-8d %13.0f (%6.0f) %13.0f (%6.0f) %8.2f\n", kThreadCounts[i], rates[0][i].median(),
                    rates[0][i].worst(), rates[1][i].median(), rates[1][i].worst(),
                    rates[0][i].median() / rates[1][i].median());
    const std::size_t last = std::size(kThreadCounts) - 1;
    // For example, 10000 checks per second with 1 thread and 34000 with 4 threads give 34000 /
    // 40000 = 0.85, which just meets the goal.
    const double ours = rates[0][last].median() / (4 * rates[0][0].median());
    const double theirs = rates[1][last].median() / (4 * rates[1][0].median());
    std::printf("scaling efficiency rate(4)/(4 x rate(1)): certificate library %.2f, OpenSSL %.2f, ratio %.2f "
                "(goal >= 0.85)\n",
                ours, theirs, ours / theirs);
    return 0;
}
