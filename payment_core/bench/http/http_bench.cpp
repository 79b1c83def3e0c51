// Form POSTs on loopback, the core's client against libcurl's easy interface, both against the
// same small server in this process: a new connection for each request, then one kept
// connection. Prints requests per second (median of the runs) and the ratios.
//     http_bench [requests] [runs]

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "payment_core/bench/http/loopback_server.h"
#include "payment_core/web_form_client.h"
#include "testing/bench_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both clients send these same nine pairs on every request, so each request carries identical form
// data on either side.
const char* kFields[][2] = {{"x_login", "merchant01"}, {"x_tran_key", "0123456789abcdef"}, {"x_type", "AUTH_CAPTURE"},
                            {"x_amount", "12.34"},     {"x_card_num", "4111111111111111"}, {"x_exp_date", "1230"},
                            {"x_first_name", "Ada"},   {"x_last_name", "Lovelace"},        {"x_address", "12 Main St"}};

// Times `requests` POSTs through one reused client and returns requests per second. For example,
// 1000 requests in 0.5 s gives 2000. Any failed request ends the process with status 1, so a
// returned rate always covers the full count.
double oursRate(int port, int requests, bool keepAlive) {
    payment_core::WebFormClient client;
    client.setTimeoutMs(10000);
    client.KeepAlive = keepAlive;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gw/transact";
    client.setUrl(url.c_str(), false);
    client.setPostContentType(payment_core::kFormUrlEncoded);
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i) {
        // Cleared at the start of each turn, so the lists hold only the nine pairs added below.
        client.clearFormVariables(0);
        for (const auto& field : kFields) {
            client.formNames.add(field[0]);
            client.formValues.add(field[1]);
        }
        const int result = client.postFormVariables(1);
        // Both rate functions require the same 21-byte answer, so a request counts only if it got
        // the loopback server's full reply.
        if (result != 0 || client.TransferredData.length() != 21) {
            std::fprintf(stderr, "ours: request %d failed with %d: %s\n", i, result, client.lastError.data());
            std::exit(1);
        }
    }
    return requests / std::chrono::duration<double>(Clock::now() - start).count();
}

// libcurl write callback that appends each chunk to the std::string given as CURLOPT_WRITEDATA.
// Returning size * count tells libcurl every byte was taken; any other value makes the transfer
// fail.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One easy handle is reused across all requests, so libcurl can keep its connection when keepAlive
// is set. Without keepAlive, the Connection: close header and CURLOPT_FORBID_REUSE make every
// request open a new connection.
double curlRate(int port, int requests, bool keepAlive) {
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gw/transact";
    std::string answer;
    curl_slist* headers = nullptr;
    // When keepAlive is set, headers stays null, and passing null to CURLOPT_HTTPHEADER sends no
    // custom headers.
    if (!keepAlive) headers = curl_slist_append(headers, "Connection: close");
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i) {
        std::string body;
        for (const auto& field : kFields) {
            char* name = curl_easy_escape(curl, field[0], 0);
            char* value = curl_easy_escape(curl, field[1], 0);
            // Pairs are joined with & and percent-encoded by curl_easy_escape. Length 0 makes it
            // use strlen, so "12 Main St" becomes 12%20Main%20St.
            body += (body.empty() ? "" : "&") + std::string(name) + "=" + value;
            curl_free(name);
            curl_free(value);
        }
        answer.clear();
        // Set again each turn because body is a new string each time, and libcurl keeps only the
        // pointer given to CURLOPT_POSTFIELDS.
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, keepAlive ? 0L : 1L);
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK || answer.size() != 21) {
            std::fprintf(stderr, "libcurl: request %d failed: %s\n", i, curl_easy_strerror(rc));
            std::exit(1);
        }
    }
    // The rate is taken before the handle is freed, so cleanup stays outside the timing.
    const double rate = requests / std::chrono::duration<double>(Clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    // The defaults are 1000 requests and 5 runs.
    const int requests = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    namespace fs = std::filesystem;
    std::string state = (fs::temp_directory_path() / "http-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place through the writable string buffer. On failure the
    // benchmark exits with 2 before anything is timed.
    if (!mkdtemp(state.data())) return 2;
    // Points this variable at the private directory, which is removed at the end.
    setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
    // Must come before any easy handle is created.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    bench::LoopbackServer server;

    std::printf("%d form POSTs per run, median of %d runs, requests/s\n", requests, runs);
    std::printf("%-22s %10s %10s %8s\n", "connection", "ours", "libcurl", "ratio");
    // Measures the new-connection case first, then the kept one, each getting its own median and
    // row.
    for (const bool keepAlive : {false, true}) {
        bench::Samples ours;
        bench::Samples curl;
        // Turn about, so that neither side always runs on the machine the other one left.
        for (int run = 0; run < runs; ++run) {
            // Even runs time ours first and odd runs time libcurl first. With 5 runs, libcurl
            // leads on runs 1 and 3, and each side gets exactly one sample per run.
            if (run % 2) curl.add(curlRate(server.port(), requests, keepAlive));
            ours.add(oursRate(server.port(), requests, keepAlive));
            if (run % 2 == 0) curl.add(curlRate(server.port(), requests, keepAlive));
        }
        const double a = ours.median();
        const double b = curl.median();
        // A ratio above 1 means the core's client did more requests per second than libcurl.
        std::printf("%-22s %10.0f %10.0f %8.2f\n", keepAlive ? "kept" : "new for each request", a, b, a / b);
    }
    curl_global_cleanup();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at exit.
    fs::remove_all(state, ec);
    return 0;
}
