// The Internet library path against servers written by others: apache asking for Basic and
// Digest credentials over http and https, and nginx over TLS redirecting to plain http and to
// another host. Each is skipped when its program is not installed.

#include <string>
#include <vector>

#include "crypt32/crypt32.h"
#include "payment_core/tests/core_test.h"
#include "payment_core/tests/daemon_peer.h"
#include "payment_core/wininet_http_client.h"
#include "testing/certificates.h"
#include "testing/http_server.h"
#include "testing/trusted_ca.h"

using namespace payment_core;
using daemon_peer::Daemon;
using daemon_peer::WebSite;
using fixtures::Answer;
using fixtures::CertKind;

namespace {

// Client subclass for these tests: its constructor sets the HTTPS defaults, a 15000 ms timeout and
// the WinInet path, and it records every redirect location the library hands to onRedirect.
class Client : public WinInetHttpClient {
public:
    Client() {
        initHttpsDefaults();
        setTimeoutMs(15000);
        UseWinInet = true;
    }
    // Each offered location is appended before the answer is given, so a test can check which
    // redirects reached the hook and in what order. The answer comes from acceptRedirects, which
    // defaults to true, so a fresh Client follows redirects unless a test clears the flag.
    void onRedirect(const char* location, bool& accept) override {
        redirects.push_back(location);
        accept = acceptRedirects;
    }
    std::vector<std::string> redirects;
    bool acceptRedirects = true;
};

// Sets the URL, performs one action and joins the result code and lastError with a single space.
// With an empty lastError the string ends in that space, which is why every success is expected as
// "0 ".
std::string run(Client& client, const std::string& url, int action) {
    client.setUrl(url.c_str(), false);
    const int result = client.performActionWinInet(action);
    return std::to_string(result) + " " + str(client.lastError);
}

}  // namespace

// The same table runs twice, over http and then over https with the server certificate. Each pass
// gets its own apache instance in a fresh folder, so nothing carries over from the first pass to
// the second.
CORE_TEST(WinInetForeignPeers, WebServerWithBasicAndDigest) {
    REQUIRE_PROGRAM(apache, "apache2");
    // The test CA must be trusted before the https pass; if that fails, the assertion stops the
    // test here.
    ASSERT_TRUE(fixtures::trustTestCa());
    const fixtures::CertificateFiles& files = fixtures::TestCertificates::instance().files(CertKind::Server);
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        Daemon server;
        const std::string root = server.folder();
        WebSite site;
        if (secure) {
            site.certFile = files.certPem.string();
            site.keyFile = files.keyPem.string();
        }
        // Both aliases serve the same page, so every request that gets through either door returns
        // the same text.
        site.extra = "Alias /basic " + root + "/htdocs/page.txt\nAlias /digest " + root +
                     "/htdocs/page.txt\n"
                     "<Location /basic>\n  AuthType Basic\n  AuthName \"basic\"\n  AuthUserFile " + root +
                     "/basic.pw\n  Require valid-user\n</Location>\n"
                     "<Location /digest>\n  AuthType Digest\n  AuthName \"realm@test\"\n  AuthUserFile " + root +
                     "/digest.pw\n  Require valid-user\n</Location>\n"
                     // Redirects to the Basic door: one open, one from behind a Digest door of its
                     // own (a rewrite in a folder runs after the credentials passed there).
                     "Redirect 302 /open /basic\n"
                     "<Directory " + root + "/htdocs/sealed>\n  AuthType Digest\n  AuthName \"realm@test\"\n"
                     "  AuthUserFile " + root + "/digest.pw\n  Require valid-user\n  RewriteEngine On\n"
                     "  RewriteRule .* /basic [R=302,L]\n</Directory>\n";
        server.writeFile("htdocs/page.txt", "behind the door\n");
        server.writeFile("htdocs/sealed/page.txt", "");
        // "joe:secret" as a SHA-1 entry, and the MD5 of "mufasa:realm@test:Circle Of Life".
        server.writeFile("basic.pw", "joe:{SHA}5en6G6MezRroT3XKqkdPOmY/BfQ=\n");
        server.writeFile("digest.pw", "mufasa:realm@test:0846c665fba29118b0835ce70907503e\n"
                                      "joe:realm@test:d5ebcee147f5fb67453ed37d032250b3\n");
        // The lambda is called with a candidate port, writes a config for that port and starts
        // apache on it. The chosen port is stored in site.port, and the check below treats 0 as a
        // failure to start.
        site.port = daemon_peer::startOnFreePort([&](int port) {
            // The port must be in site before apacheConfig runs, because the config is built from
            // site.
            site.port = port;
            server.writeFile("httpd.conf", daemon_peer::apacheConfig(root, site, {"authn_core", "authn_file",
                                                                                  "authz_user", "auth_basic",
                                                                                  "auth_digest", "alias", "rewrite"}));
            // -X keeps apache in one foreground process, so the Daemon can watch it and stop it.
            return server.start({apache, "-X", "-f", root + "/httpd.conf"}, port);
        });
        ASSERT_NE(site.port, 0);

        struct Case {
            const char* path;
            unsigned char scheme;
            const char* user;
            const char* password;
            const char* result;
            const char* data;
        };
        // Each refusal expects result 151 with the server's status line in lastError, and its body
        // is left unchecked. The second Digest password differs from the stored one only in letter
        // case, and an empty user and password is also refused. /open passes an open 302 before
        // the Basic door. /sealed/page.txt asks for Digest credentials from joe and then redirects
        // to /basic, where the same pair must pass Basic as well.
        const Case cases[] = {
            {"/basic", kAuthBasic, "joe", "secret", "0 ", "behind the door\n"},
            {"/basic", kAuthBasic, "joe", "wrong", "151 401 Unauthorized", nullptr},
            {"/digest", kAuthDigest, "mufasa", "Circle Of Life", "0 ", "behind the door\n"},
            {"/digest", kAuthDigest, "mufasa", "Circle of life", "151 401 Unauthorized", nullptr},
            {"/digest", kAuthDigest, "", "", "151 401 Unauthorized", nullptr},
            {"/open", kAuthBasic, "joe", "secret", "0 ", "behind the door\n"},
            {"/sealed/page.txt", kAuthDigest, "joe", "secret", "0 ", "behind the door\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " " + c.user + ":" + c.password);
            // A fresh client for each case, so no credentials, redirects or data from an earlier
            // case can leak into this one.
            Client client;
            client.AuthScheme = c.scheme;
            const std::string url = std::string(secure ? "https" : "http") + "://localhost:" +
                                    std::to_string(site.port) + c.path;
            client.setUrl(url.c_str(), false);
            client.User.assignCString(c.user);
            client.Password.assignCString(c.password);
            const int result = client.performActionWinInet(kActionGet);
            EXPECT_EQ(std::to_string(result) + " " + str(client.lastError), c.result);
            // Only the accepted cases name a body to compare.
            if (c.data) {
                EXPECT_EQ(str(client.TransferredData), c.data);
            }
        }
    }
}

// The request is never repeated in clear: a redirect from https to http fails with the
// library's code before anything reaches the plain server. Every other redirect passes the
// hook, whose refusal keeps the request from the other host.
CORE_TEST(WinInetForeignPeers, RedirectsFromAServerOverTls) {
    REQUIRE_PROGRAM(nginx, "nginx");
    ASSERT_TRUE(fixtures::trustTestCa());
    fixtures::HttpServer plain;
    fixtures::HttpsServer other;
    other.enqueue(Answer::ok("other host"));
    Daemon server;
    const std::string root = server.folder();
    const fixtures::CertificateFiles& files = fixtures::TestCertificates::instance().files(CertKind::Server);
    WebSite site;
    site.certFile = files.certPem.string();
    site.keyFile = files.keyPem.string();
    // /post answers 307, which keeps the method and body, while /get answers 302; both point at
    // the plain server. /other sends the client to a second https host.
    site.extra = "    location = /post { return 307 " + plain.url("/landing") + "; }\n" +
                 "    location = /get { return 302 " + plain.url("/landing") + "; }\n" +
                 "    location = /other { return 302 " + other.url("/landing") + "; }\n";
    site.port = daemon_peer::startOnFreePort([&](int port) {
        site.port = port;
        server.writeFile("nginx.conf", daemon_peer::nginxConfig(root, {site}));
        return server.start({nginx, "-p", root, "-c", root + "/nginx.conf"}, port);
    });
    ASSERT_NE(site.port, 0);
    const std::string base = "https://localhost:" + std::to_string(site.port);
    // lastError text the library reports when it refuses a redirect from https to http.
    const std::string refused = "12040 HTTPS to HTTP redirection not allowed (check the security flags).";

    Client client;
    // The body is sent only with the POST and then reset, so the GET that follows carries none.
    client.PostData.assignCString("card=4111111111111111");
    EXPECT_EQ(run(client, base + "/post", kActionPost), refused);
    client.PostData.reset();
    EXPECT_EQ(run(client, base + "/get", kActionGet), refused);
    // Neither refused redirect reached the hook, and the plain server never saw a connection, so
    // the card data never travelled in clear.
    EXPECT_TRUE(client.redirects.empty());
    EXPECT_TRUE(plain.connections().empty());

    // With the hook refusing, the 302 itself becomes the answer. The hook saw exactly the other
    // host's URL, and that host received no connection.
    client.acceptRedirects = false;
    EXPECT_EQ(run(client, base + "/other", kActionGet), "151 302 Moved Temporarily");
    EXPECT_EQ(client.redirects, std::vector<std::string>{other.url("/landing")});
    EXPECT_TRUE(other.connections().empty());
    client.acceptRedirects = true;
    // The single answer queued for the other host is used up here. client.redirects now holds a
    // second entry, which is left unchecked.
    EXPECT_EQ(run(client, base + "/other", kActionGet), "0 ");
    EXPECT_EQ(str(client.TransferredData), "other host");
}

// A proxy that refuses the credentials for the tunnel: its status is the answer, for a named
// proxy and for the system's one; with the right ones the payment goes through the tunnel.
CORE_TEST(WinInetForeignPeers, ProxyThatRefusesTheCredentials) {
    REQUIRE_PROGRAM(tinyproxy, "tinyproxy");
    ASSERT_TRUE(fixtures::trustTestCa());
    fixtures::HttpsServer origin;
    origin.setHandler([](const fixtures::HttpRequest&) { return Answer::ok("approved"); });
    Daemon proxy;
    // tinyproxy requires user pu with password pp, and ConnectPort limits tunnels to the origin's
    // port.
    const int port = daemon_peer::startOnFreePort([&](int port) {
        proxy.writeFile("tinyproxy.conf", "Port " + std::to_string(port) +
                                              "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nBasicAuth pu pp\n"
                                              "ConnectPort " + std::to_string(origin.port()) + "\nLogLevel Info\n");
        return proxy.start({tinyproxy, "-d", "-c", proxy.folder() + "/tinyproxy.conf"}, port);
    });
    ASSERT_NE(port, 0);
    // The no_proxy variables are cleared so localhost is not exempted, and https_proxy points at
    // tinyproxy for the cases that do not name the proxy with a password.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    struct Case {
        const char* proxyServer;
        const char* password;
        bool through;
    };
    const Case cases[] = {
        {"127.0.0.1", "wrong", false},
        {"*pu*wrong", nullptr, false},
        {"127.0.0.1", "pp", true},
        {"*pu*pp", nullptr, true},
    };
    // Running count of cases expected to reach the origin. After the four cases, requestCount must
    // read 0, 0, 1 and 2, so a refused tunnel never delivers the payment.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.proxyServer) + " " + (c.password ? c.password : ""));
        Client client;
        client.ProxyServer.assignCString(c.proxyServer);
        client.ProxyPort = port;
        if (c.password) {
            client.ProxyUser.assignCString("pu");
            client.ProxyPassword.assignCString(c.password);
        }
        client.PostData.assignCString("invoice=1&amount=5.00");
        const std::string result = run(client, origin.url("/pay"), kActionPost);
        if (c.through) {
            ++sent;
            EXPECT_EQ(result, "0 ");
            EXPECT_EQ(str(client.TransferredData), "approved");
        } else {
            // tinyproxy refuses with 401 where others say 407: the proxy's own status line counts.
            EXPECT_EQ(result, "151 401 Unauthorized");
            // StatusLine holds the proxy's own line, HTTP/1.0 as tinyproxy sends it, not anything
            // from the origin.
            EXPECT_EQ(str(client.StatusLine), "HTTP/1.0 401 Unauthorized");
        }
        EXPECT_EQ(origin.requestCount(), sent);
    }
    // The variable is cleared so later tests do not inherit the proxy.
    unsetenv("https_proxy");
    // Credentials meant for the proxy must never reach the origin in any request it received.
    for (const fixtures::HttpRequest& r : origin.requests()) EXPECT_FALSE(r.hasHeader("Proxy-Authorization"));
}
