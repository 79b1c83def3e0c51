#include <string>

#include "payment_core/http_auth.h"
#include "payment_core/http_url.h"
#include "payment_core/tests/core_test.h"

using namespace payment_core;

CORE_TEST(SplitUrl, Table) {
    struct Case {
        const char* url;
        const char* pathIn;
        const char* scheme;
        const char* host;
        const char* path;
        int port;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://example.org", "/", "http", "example.org", "/", 80, "", ""},
        {"https://example.org/a/b?x=1", "/", "https", "example.org", "/a/b?x=1", 443, "", ""},
        {"http://example.org:8080/p", "/", "http", "example.org", "/p", 8080, "", ""},
        {"http://example.org?q=1", "/", "http", "example.org", "?q=1", 80, "", ""},
        {"http://joe:secret@example.org:81/p", "/", "http", "example.org", "/p", 81, "joe", "secret"},
        {"http://joe@example.org/p", "/", "http", "example.org", "/p", 80, "joe", ""},
        {"http://a:b:c@example.org:82/", "/", "http", "example.org", "/", 82, "a", "b:c"},
        {"HTTPS://host/", "/", "HTTPS", "host", "/", 443, "", ""},
        {"ftp://host/x", "/", "ftp", "host", "/x", 7, "", ""},
        {"/only/path", "/old/file", "dflt", "", "/only/path", 7, "", ""},
        {"other", "/dir/file", "dflt", "", "/dir/other", 7, "", ""},
        {"./other?x", "/dir/sub/file", "dflt", "", "/dir/sub/other?x", 7, "", ""},
        {"word", "nofolder", "dflt", "", "/word", 7, "", ""},
        {"", "/dir/file", "dflt", "", "/dir/", 7, "", ""},
        // A fragment is the client's alone.
        {"http://example.org/p?x=1#frag", "/", "http", "example.org", "/p?x=1", 80, "", ""},
        {"http://example.org#a@b:1/c", "/", "http", "example.org", "/", 80, "", ""},
        {"other#frag", "/dir/file", "dflt", "", "/dir/other", 7, "", ""},
        {"#frag", "/dir/file", "dflt", "", "/dir/file", 7, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        InlineString20 scheme;
        InlineString20 host;
        InlineString99 path;
        InlineString20 user;
        InlineString20 password;
        scheme.assignCString("dflt");
        path.assignCString(c.pathIn);
        int port = 7;
        ASSERT_EQ(splitUrl(c.url, scheme, host, path, port, user, password), 0);
        EXPECT_EQ(str(scheme), c.scheme);
        EXPECT_EQ(str(host), c.host);
        EXPECT_EQ(str(path), c.path);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(str(user), c.user);
        EXPECT_EQ(str(password), c.password);
    }
}

CORE_TEST(SplitUrl, PortsOutsideTheRangeAreBadUrls) {
    for (const char* url : {"http://h.example:99999999999/x", "http://h.example:70000/x", "http://h.example:65536/",
                            "http://h.example:0/", "http://h.example:000080/", "http://h.example:80x/",
                            "http://u:p@h.example:4294967377/"}) {
        SCOPED_TRACE(url);
        InlineString20 scheme;
        InlineString20 host;
        InlineString99 path;
        InlineString20 user;
        InlineString20 password;
        int port = 7;
        EXPECT_EQ(splitUrl(url, scheme, host, path, port, user, password), kHttpBadUrl);
    }
    InlineString20 scheme;
    InlineString20 host;
    InlineString99 path;
    InlineString20 user;
    InlineString20 password;
    int port = 7;
    ASSERT_EQ(splitUrl("http://h.example:65535/", scheme, host, path, port, user, password), 0);
    EXPECT_EQ(port, 65535);
}

namespace {
std::uint32_t rfcClientNonce() { return 0x3b114f0au; }

struct NonceFixed {
    NonceFixed() { setClientNonceSource(&rfcClientNonce); }
    ~NonceFixed() { setClientNonceSource(nullptr); }
};

struct DigestCase {
    DigestState state;
    InlineString20 user, password, method;
    InlineString99 uri, body, error;
    InlineString20 header;
    DigestCase() {
        resetDigestState(state);
        user.assignCString("Mufasa");
        password.assignCString("Circle Of Life");
        method.assignCString("GET");
        uri.assignCString("/dir/index.html");
    }
    int build() { return buildDigestAuthorization(state, DigestRequest{user, password, method, uri, body}, header, error); }
};
}  // namespace

CORE_TEST(Digest, Rfc2617WorkedExample) {
    NonceFixed nonce;
    DigestCase d;
    ASSERT_EQ(readChallenge(d.state, "Digest realm=\"testrealm@host.com\", qop=\"auth\", "
                                     "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                     "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""),
              0);
    EXPECT_EQ(str(d.state.digestCnonce), "0a4f113b");
    ASSERT_EQ(d.build(), 0);
    EXPECT_EQ(str(d.header),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", algorithm=\"md5\", "
              "qop=\"auth\", nc=\"00000001\", cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    ASSERT_EQ(d.build(), 0);
    EXPECT_NE(str(d.header).find("nc=\"00000002\""), std::string::npos);
    readChallenge(d.state, "Digest realm=\"r\", qop=\"auth\", nonce=\"n2\"");
    ASSERT_EQ(d.build(), 0);
    EXPECT_NE(str(d.header).find("nc=\"00000001\""), std::string::npos);
}

CORE_TEST(Digest, QopChoiceAndForms) {
    NonceFixed nonce;
    {
        DigestCase d;
        d.body.assignCString("payload");
        readChallenge(d.state, "Digest realm=\"r\", qop=\"auth,auth-int\", nonce=\"abc\"");
        EXPECT_EQ(str(d.state.digestQop), "auth-int");
        ASSERT_EQ(d.build(), 0);
        InlineString20 expected;
        DigestState copy;
        resetDigestState(copy);
        copy.digestRealm.assignCString("r");
        copy.digestQop.assignCString("auth-int");
        copy.digestNonce.assignCString("abc");
        copy.digestCnonce.assignCString("0a4f113b");
        copy.digestNonceCount = 1;
        computeDigestResponse(copy, DigestRequest{d.user, d.password, d.method, d.uri, d.body}, expected);
        EXPECT_NE(str(d.header).find("response=\"" + str(expected) + "\""), std::string::npos);
        d.body.assignCString("other");
        InlineString20 changed;
        computeDigestResponse(copy, DigestRequest{d.user, d.password, d.method, d.uri, d.body}, changed);
        EXPECT_NE(str(changed), str(expected));
    }
    {
        // Without qop the response covers the nonce and the hashed A2 only: MD5(HA1 ":" nonce ":" HA2).
        DigestCase d;
        readChallenge(d.state, "Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"");
        EXPECT_TRUE(d.state.digestCnonce.empty());
        ASSERT_EQ(d.build(), 0);
        EXPECT_EQ(str(d.header).find("qop="), std::string::npos);
        EXPECT_EQ(str(d.header).find("cnonce="), std::string::npos);
        EXPECT_NE(str(d.header).find("response=\"670fd8c2df070c60b045671b8b24ff02\""), std::string::npos);
    }
    {
        DigestCase d;
        readChallenge(d.state, "Digest realm=\"r\", qop=\"token\", nonce=\"abc\"");
        EXPECT_EQ(d.build(), 151);
        EXPECT_EQ(str(d.error), "Digest authentication error: unknown qop value.");
    }
    {
        DigestCase d;
        readChallenge(d.state, "Basic realm=\"r\"");
        EXPECT_TRUE(d.state.digestNonce.empty());
        ASSERT_EQ(d.build(), 0);
        EXPECT_TRUE(d.header.empty());
    }
}

CORE_TEST(Digest, Md5SessHashesTheSessionKey) {
    NonceFixed nonce;
    DigestCase d;
    readChallenge(d.state, "Digest realm=\"r\", qop=auth, algorithm=MD5-sess, nonce=\"n\"");
    EXPECT_EQ(str(d.state.digestAlgorithm), "MD5-sess");
    ASSERT_EQ(d.build(), 0);
    // MD5(MD5("Mufasa:r:Circle Of Life") ":n:0a4f113b") as A1, by the RFC's rules.
    DigestState plain;
    resetDigestState(plain);
    plain.digestRealm.assignCString("r");
    plain.digestQop.assignCString("auth");
    plain.digestNonce.assignCString("n");
    plain.digestCnonce.assignCString("0a4f113b");
    plain.digestNonceCount = 1;
    InlineString20 md5Only;
    computeDigestResponse(plain, DigestRequest{d.user, d.password, d.method, d.uri, d.body}, md5Only);
    EXPECT_EQ(str(d.header).find(str(md5Only)), std::string::npos);
}

CORE_TEST(Basic, Credentials) {
    InlineString20 user, password, out;
    user.assignCString("Aladdin");
    password.assignCString("open sesame");
    ASSERT_EQ(buildBasicAuthorization(user, password, out), 0);
    EXPECT_EQ(str(out), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    user.reset();
    password.reset();
    buildBasicAuthorization(user, password, out);
    EXPECT_TRUE(out.empty());
}

CORE_TEST(SetCookieHeader, Attributes) {
    SetCookie a;
    ASSERT_EQ(parseSetCookie("id=42; path=/shop; domain=example.org; secure", a), 0);
    EXPECT_EQ(str(a.name), "id");
    EXPECT_EQ(str(a.value), "42");
    EXPECT_EQ(str(a.path), "/shop");
    EXPECT_EQ(str(a.domain), "example.org");
    EXPECT_TRUE(a.secure);

    SetCookie b;
    parseSetCookie("id=42; secure; path=/shop", b);
    EXPECT_FALSE(b.secure);
    EXPECT_TRUE(b.path.empty());

    SetCookie c;
    parseSetCookie("s=v;\tEXPIRES=Wed, 09 Jun 2021 10:18:14 GMT", c);
    EXPECT_EQ(str(c.value), "v");
    EXPECT_EQ(str(c.expires), "Wed, 09 Jun 2021 10:18:14 GMT");
}
