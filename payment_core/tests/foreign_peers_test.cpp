// The HTTP client against servers written by others: a web server with Basic and Digest
// authentication, an HTTP proxy that wants credentials for CONNECT, and a SOCKS server. Each is
// skipped when its program is not installed.

#include <string>

#include "payment_core/http_client.h"
#include "payment_core/tests/core_test.h"
#include "payment_core/tests/daemon_peer.h"
#include "testing/http_server.h"

using namespace payment_core;
using daemon_peer::Daemon;
using fixtures::Answer;
using fixtures::HttpServer;

namespace {

class Client : public HttpClient {
public:
    Client() { setTimeoutMs(15000); }
};

std::string get(Client& client, const std::string& url) {
    client.setUrl(url.c_str(), false);
    const int result = client.performAction(kActionGet);
    return std::to_string(result) + " " + str(client.lastError);
}

}  // namespace

CORE_TEST(ForeignPeers, WebServerWithBasicAndDigest) {
    REQUIRE_PROGRAM(apache, "apache2");
    Daemon server;
    const std::string root = server.folder();
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string conf;
    for (const char* module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                               "auth_digest", "alias"}) {
        conf += std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
    }
    conf += "User nobody\nGroup nogroup\nServerName 127.0.0.1\nPidFile " + root + "/httpd.pid\nErrorLog " + root +
            "/error.log\nDocumentRoot " + root + "/htdocs\n<Directory " + root +
            "/htdocs>\n  Require all granted\n</Directory>\n"
            "Alias /basic " + root + "/htdocs/page.txt\nAlias /digest " + root + "/htdocs/page.txt\n"
            "<Location /basic>\n  AuthType Basic\n  AuthName \"basic\"\n  AuthUserFile " + root +
            "/basic.pw\n  Require valid-user\n</Location>\n"
            "<Location /digest>\n  AuthType Digest\n  AuthName \"realm@test\"\n  AuthUserFile " + root +
            "/digest.pw\n  Require valid-user\n</Location>\n";
    server.writeFile("htdocs/page.txt", "behind the door\n");
    // "joe:secret" as a SHA-1 entry, and the MD5 of "mufasa:realm@test:Circle Of Life".
    server.writeFile("basic.pw", "joe:{SHA}5en6G6MezRroT3XKqkdPOmY/BfQ=\n");
    server.writeFile("digest.pw", "mufasa:realm@test:0846c665fba29118b0835ce70907503e\n");
    const int port = daemon_peer::startOnFreePort([&](int p) {
        server.writeFile("httpd.conf", "ServerRoot " + root + "\nListen 127.0.0.1:" + std::to_string(p) + "\n" + conf);
        return server.start({apache, "-X", "-f", root + "/httpd.conf"}, p);
    });
    ASSERT_NE(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    Client basic;
    EXPECT_EQ(get(basic, "http://joe:secret@127.0.0.1:" + std::to_string(port) + "/basic"), "0 ");
    EXPECT_EQ(str(basic.TransferredData), "behind the door\n");
    Client wrong;
    EXPECT_EQ(get(wrong, "http://joe:wrong@127.0.0.1:" + std::to_string(port) + "/basic"), "151 Unauthorized");

    Client digest;
    digest.AuthScheme = kAuthDigest;
    digest.setUrl((base + "/digest").c_str(), false);
    digest.User.assignCString("mufasa");
    digest.Password.assignCString("Circle Of Life");
    EXPECT_EQ(digest.performAction(kActionGet), 0) << str(digest.lastError);
    EXPECT_EQ(str(digest.TransferredData), "behind the door\n");
    // A kept connection takes the next Digest request with the next nonce count.
    digest.KeepAlive = true;
    EXPECT_EQ(digest.performAction(kActionGet), 0) << str(digest.lastError);
}

CORE_TEST(ForeignPeers, ProxyThatWantsCredentialsForTheTunnel) {
    REQUIRE_PROGRAM(tinyproxy, "tinyproxy");
    HttpServer origin;
    origin.enqueue(Answer::ok("through the tunnel"));
    Daemon proxy;
    const int port = daemon_peer::freePort();
    proxy.writeFile("tinyproxy.conf", "Port " + std::to_string(port) +
                                          "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nBasicAuth pu pp\n"
                                          "LogLevel Info\n");
    ASSERT_TRUE(proxy.start({tinyproxy, "-d", "-c", proxy.folder() + "/tinyproxy.conf"}, port));

    Client refused;
    refused.ProxyServer.assignCString("127.0.0.1");
    refused.ProxyPort = port;
    refused.ProxySSL = psTunnel;
    const std::string answer = get(refused, origin.url("/t"));
    EXPECT_EQ(answer.substr(0, 4), "118 ");
    EXPECT_NE(answer.find("407"), std::string::npos) << answer;

    Client client;
    client.ProxyServer.assignCString("127.0.0.1");
    client.ProxyPort = port;
    client.ProxySSL = psTunnel;
    client.setProxyUser("pu");
    client.setProxyPassword("pp");
    EXPECT_EQ(get(client, origin.url("/t")), "0 ");
    EXPECT_EQ(str(client.TransferredData), "through the tunnel");
    EXPECT_FALSE(origin.request(0).hasHeader("Proxy-Authorization"));
}

CORE_TEST(ForeignPeers, SocksServer) {
    REQUIRE_PROGRAM(danted, "danted");
    HttpServer origin;
    origin.enqueue(Answer::ok("via socks 5"));
    origin.enqueue(Answer::ok("via socks 4"));
    Daemon socks;
    const int port = daemon_peer::freePort();
    socks.writeFile("danted.conf", "logoutput: " + socks.folder() + "/danted.log\ninternal: 127.0.0.1 port = " +
                                       std::to_string(port) +
                                       "\nexternal: 127.0.0.1\nsocksmethod: none\nuser.privileged: root\n"
                                       "user.unprivileged: nobody\nclient pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                                       "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n");
    ASSERT_TRUE(socks.start({danted, "-f", socks.folder() + "/danted.conf", "-N", "1"}, port));

    for (const unsigned char type : {fwSOCKS5, fwSOCKS4}) {
        SCOPED_TRACE(static_cast<int>(type));
        Client client;
        client.firewall.FirewallType = type;
        client.firewall.FirewallPort = port;
        ASSERT_EQ(client.firewall.setFirewallHost("127.0.0.1"), 0);
        EXPECT_EQ(get(client, origin.url("/s")), "0 ");
        EXPECT_EQ(str(client.TransferredData), type == fwSOCKS5 ? "via socks 5" : "via socks 4");
    }
}
