/*
 * Adds a TLS layer over the base TCP client through the platform's SSPI/Schannel security
 * provider, and routes every call back to the plain TcpClient paths whenever tlsOn is off.
 * connectSecure acquires outbound credentials and opens the socket; onTcpConnected then starts the
 * handshake. Each received chunk lands in tlsInput, and openInput runs handshake steps or record
 * decryption until no step can make progress. Outgoing plaintext is sealed one record at a time in
 * recordBuffer, whose size comes from the stream sizes queried when the handshake completes, and
 * flushEncrypted keeps unsent ciphertext in tlsOutput so the byte stream stays in order. Decrypted
 * plaintext reaches the host through deliverPlain, using plainQueue and plainOverflow when EOL
 * splitting or back-pressure applies. The member state goes from 0 to 1 when a secure connect
 * starts, and to 2 only in completeHandshake.
 */
#include "payment_core/secure_tcp_client.h"

#include <cstdio>
#include <cstring>

#include "payment_core/core_memory.h"
#include "payment_core/security_library.h"
#include "payment_core/text_utils.h"
#include "payment_core/winsock_binding.h"

namespace payment_core {
inline namespace PAYMENT_CORE_VARIANT {

namespace {

// Passed to every InitializeSecurityContextA call: the first one, each later step and the
// shutdown. Because ISC_REQ_ALLOCATE_MEMORY is requested, the provider allocates each output
// token, so every token pvBuffer is later released with FreeContextBuffer.
constexpr ULONG kContextRequirements = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                       ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM;
// Fixed capacity of plainQueue, set in the constructor. deliverPlain treats fewer than 256 free
// bytes here as no room left to wait for an EOL.
constexpr int kPlainQueueSize = 2048;
constexpr const char* kNoSecurityLibraryText = "The security library could not be loaded";

// Pairs an identifier reported in the connection info with the text printed for it. Each text ends
// in a space, so several texts can be appended one after another.
struct AlgorithmName {
    unsigned id;
    const char* text;
};

// Lookup matches the exact identifier, so the same text can stand under several identifiers.
const AlgorithmName kProtocols[] = {{1, "Protocol: PCT1 "},  {2, "Protocol: PCT1 "},  {4, "Protocol: SSL2 "},
                                    {8, "Protocol: SSL2 "},  {16, "Protocol: SSL3 "}, {32, "Protocol: SSL3 "},
                                    {64, "Protocol: TLS1 "}, {128, "Protocol: TLS1 "}};
const AlgorithmName kCiphers[] = {{0x6601, "Cipher: DES "},      {0x660C, "Cipher: DES "},
                                  {0x6602, "Cipher: RC2 "},      {0x6603, "Cipher: Triple DES "},
                                  {0x660A, "Cipher: Skipjack "}, {0x6801, "Cipher: RC4 "}};
const AlgorithmName kHashes[] = {{0x8003, "Hash: MD5 "}, {0x8004, "Hash: SHA "}};
const AlgorithmName kExchanges[] = {{0x2400, "Key exchange: RSA "},
                                    {0xA400, "Key exchange: RSA "},
                                    {0xAA02, "Key exchange: DH Ephemeral "},
                                    {0xAA04, "Key exchange: KEA "}};

// Linear search that returns the first matching entry, or nullptr so that the caller falls back to
// printing the number.
template <std::size_t N>
const char* algorithmText(const AlgorithmName (&names)[N], unsigned id) {
    for (const AlgorithmName& name : names) {
        if (name.id == id) return name.text;
    }
    return nullptr;
}

// The known name, or the prefix and the identifier in hexadecimal.
template <std::size_t N>
int appendAlgorithm(InlineString99& text, const AlgorithmName (&names)[N], unsigned id, const char* prefix) {
    // For example, an id of 0x1234 that is absent from the table, with prefix "Cipher: ", appends
    // "Cipher: 0x1234 ".
    if (const char* known = algorithmText(names, id)) return text.appendCString(known);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s0x%x ", prefix, id);
    return text.appendCString(buffer);
}

// The strength is printed as an int through the caller's format. A nonzero result from
// appendCString stops the chain in negotiatedParameters.
int appendStrength(InlineString99& text, const char* format, unsigned strength) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(strength));
    return text.appendCString(buffer);
}

// DecryptMessage rewrites buffer types in place, so the buffers are found by type afterwards
// rather than by position. Returns the first buffer of that type, or nullptr.
SecBuffer* findBuffer(SecBuffer* buffers, int count, ULONG type) {
    for (int i = 0; i < count; ++i) {
        if (buffers[i].BufferType == type) return &buffers[i];
    }
    return nullptr;
}

}  // namespace

// Sets the TLS defaults and gives plainQueue its fixed 2048-byte capacity once, for the object's
// whole life.
SecureTcpClient::SecureTcpClient() {
    loadSecurityInterface();
    tls.setDefaults();
    plainQueue.allocate(kPlainQueueSize);
}

// The context is deleted before the record buffer and the TLS state are released.
SecureTcpClient::~SecureTcpClient() {
    deleteContext();
    freeRecordBuffer();
    tls.release();
}

const SecurityFunctionTableA* SecureTcpClient::provider() const { return securityFunctions(); }

void SecureTcpClient::sslStatus(const char* text) { fireSSLStatus(text); }

void SecureTcpClient::sslStatusCount(const char* format, int count) {
    char text[64];
    std::snprintf(text, sizeof text, format, count);
    fireSSLStatus(text);
}

// A second call does nothing, because haveContext is cleared and the handle is zeroed.
void SecureTcpClient::deleteContext() {
    if (!haveContext) return;
    if (const SecurityFunctionTableA* sspi = provider()) sspi->DeleteSecurityContext(&context);
    context = {};
    haveContext = false;
}

// Nulling the pointer lets completeHandshake check whether its allocation succeeded, and keeps a
// later call from freeing the same block twice.
void SecureTcpClient::freeRecordBuffer() {
    coreFree(recordBuffer);
    recordBuffer = nullptr;
}

// Any previous credential is released first, so a reconnect always acquires fresh credentials.
// SCH_CRED_MANUAL_CRED_VALIDATION leaves the server certificate check to completeHandshake. On the
// outbound side SCH_CRED_NO_DEFAULT_CREDS keeps the provider from choosing a client certificate on
// its own. On failure the provider status appears in lastError in decimal.
int SecureTcpClient::acquireTlsCredentials(ULONG direction) {
    const SecurityFunctionTableA* sspi = provider();
    if (!sspi || !sspi->AcquireCredentialsHandleA) {
        lastError.assignCString(kNoSecurityLibraryText);
        return kNoSecurityLibrary;
    }
    tls.releaseCredential();
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    PCCERT_CONTEXT certificate = tls.clientCertificate;
    if (certificate) {
        credentials.cCreds = 1;
        // paCred points at the local copy of the certificate pointer, which only has to live for
        // the duration of the acquire call.
        credentials.paCred = &certificate;
    }
    credentials.grbitEnabledProtocols = static_cast<DWORD>(SSLEnabledProtocols);
    credentials.dwMinimumCipherStrength = static_cast<DWORD>(tls.minimumCipherStrength);
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION;
    if (direction == SECPKG_CRED_OUTBOUND) credentials.dwFlags |= SCH_CRED_NO_DEFAULT_CREDS;
    const SECURITY_STATUS status =
        sspi->AcquireCredentialsHandleA(nullptr, tls.providerName.data(), direction, nullptr, &credentials, nullptr,
                                        nullptr, &tls.credential, nullptr);
    if (status != SEC_E_OK) {
        char text[96];
        std::snprintf(text, sizeof text, "Could not acquire security credentials: error %d.", static_cast<int>(status));
        lastError.assignCString(text);
        return kCredentialsFailed;
    }
    tls.haveCredential = true;
    return kOk;
}

// Moves the EOL setting to the queue that will split incoming data in the new mode: turning TLS on
// carries receiveQueue's EOL over to plainQueue. The source keeps its EOL if the copy fails.
void SecureTcpClient::setSslMode(bool on) {
    if (on == (tlsOn != 0)) return;
    ByteQueue& from = on ? receiveQueue : plainQueue;
    ByteQueue& to = on ? plainQueue : receiveQueue;
    if (to.setEol(from.eol, from.eolLength) == kOk) from.setEol(nullptr, 0);
    tlsOn = on ? 1 : 0;
}

// In TLS mode the wish is stored in acceptDataWanted, which deliverPlain obeys. The socket itself
// only follows it once state is 2; before that, completeHandshake applies the stored wish.
void SecureTcpClient::setAcceptData(bool on) {
    if (!tlsOn) {
        TcpClient::setAcceptData(on);
        return;
    }
    acceptDataWanted = on ? 1 : 0;
    if (state != 2) return;
    TcpClient::setAcceptData(on);
    // Plaintext decrypted while the host held data back goes up now.
    if (on) deliverPlain(nullptr, 0, false);
}

// The length is reduced modulo 65536, so 65537 becomes 1. Any failure from setEol is reported as
// kOutOfMemory. When established, the queued plaintext is re-split right away with the new EOL.
int SecureTcpClient::setEol(const char* bytes, int length) {
    if (!tlsOn) return TcpClient::setEol(bytes, length);
    lastError.reset();
    if (plainQueue.setEol(bytes, length % 65536)) return kOutOfMemory;
    if (state == 2) deliverPlain(nullptr, 0, false);
    return kOk;
}

// Handles both directions. Connecting needs state 0, else it returns 104. It sets state 1 before
// the socket opens so that handshake failures report correctly, and every failure puts state back
// to 0.
int SecureTcpClient::connectSecure(bool connect, int code) {
    // An inherited session is dropped before anything, above all before a close_notify.
    dropInheritedSocket();
    if (!tlsOn) return connect ? setConnected(true) : disconnectSocket(code);
    if (connect) {
        if (state != 0) {
            lastError.assignCString("Already connected. If you want to reconnect, close the current connection first.");
            return 104;
        }
        const int acquired = acquireTlsCredentials(SECPKG_CRED_OUTBOUND);
        if (acquired) return acquired;
        handshakeResult = -1;
        state = 1;
        closeReported_ = false;
        sslStatus("Attempting to connect to server.");
        // A "*name" host names the server itself; the "*" only selects the tunnel's name form.
        const char* host = RemoteHost.data();
        if (*host == '*') ++host;
        if (targetName.assignCString(host)) {
            state = 0;
            return kOutOfMemory;
        }
        const int started = setConnected(true);
        if (started) {
            state = 0;
            tls.releaseCredential();
            return started;
        }
        // Every send is a whole record: held back for an acknowledgement, the handshake's last
        // flight and the first request would wait out the peer's delayed ACK. TcpNoDelay keeps
        // what the host set.
        const int noDelay = 1;
        winsockTable().setsockopt(socket, IPPROTO_TCP_WS, TCP_NODELAY_WS, reinterpret_cast<const char*>(&noDelay),
                                  sizeof noDelay);
        return kOk;
    }
    // Before establishment no close_notify is possible. A nonzero code is reported as a failed
    // handshake through onConnected, then the socket closes.
    if (state != 2) {
        state = 0;
        if (code) {
            onTcpStatus("SSL handshake failed.", code);
            onConnected(code);
        }
        return disconnectSocket(code);
    }
    // With Linger, pending records are flushed first. If any still remain, the close is refused
    // with WSAEWOULDBLOCK so that the caller can retry.
    if (!tlsOutput.empty() && Linger) flushEncrypted(nullptr, 0);
    if (!tlsOutput.empty() && Linger) {
        setLastError("Operation would block. (To force disconnection, set Linger false).", WSAEWOULDBLOCK);
        return WSAEWOULDBLOCK;
    }
    // The close is still reported as the end of an established connection, even when the
    // socket goes later because this runs inside the read handler.
    closeReported_ = true;
    // Only a clean close (code 0) sends close_notify. A nonzero code is moved into the upper 16
    // bits, so 3 becomes 0x30000.
    if (!code) shutdownChannel();
    const int result = disconnectSocket(code ? static_cast<int>(static_cast<DWORD>(code) << 16) : 0);
    state = 0;
    return result;
}

// The parent may still use the session: nothing of it goes on the wire from here.
void SecureTcpClient::forgetInherited() {
    // Clears all TLS state without calling shutdownChannel, so that no close_notify is written;
    // deleteContext only drops the local handle.
    state = 0;
    handshaking = 0;
    renegotiating_ = false;
    closeReported_ = false;
    deleteContext();
    freeRecordBuffer();
    tlsInput.clear();
    tlsOutput.reset();
    plainQueue.clear();
    plainOverflow.reset();
}

// Always takes the disconnect path of connectSecure with an error code, which skips close_notify.
void SecureTcpClient::tearDown(int code) { connectSecure(false, code); }

// A close_notify is answered with ours and ends the connection as the peer's FIN would: a peer
// that waits for the answer before it closes would otherwise hold a body that ends with the
// connection open until the Timeout.
void SecureTcpClient::answerPeerClose() {
    // Setting closeReported_ makes onTcpDisconnected still report "SSL connection terminated" even
    // though state is already 0 by then.
    closeReported_ = true;
    shutdownChannel();
    disconnectSocket(0);
    state = 0;
}

// The backlog goes first. On WSAEWOULDBLOCK only the bytesSent prefix is dropped: a 100-byte
// backlog that sends 40 keeps 60, and any new record is appended after them. New bytes are sent
// directly only when the backlog has fully gone.
int SecureTcpClient::flushEncrypted(const char* bytes, int length) {
    if (!tlsOutput.empty()) {
        const int result = sendBytes(tlsOutput.data(), tlsOutput.length(), 0, true);
        if (result == kOk) {
            tlsOutput.reset();
        } else {
            if (result == WSAEWOULDBLOCK) tlsOutput.removePrefix(bytesSent);
            // New records queue behind the backlog so that the stream stays in order.
            if (bytes && length > 0 && tlsOutput.append(bytes, static_cast<std::size_t>(length))) return kOutOfMemory;
            return result;
        }
    }
    if (!bytes || length <= 0) return kOk;
    const int result = sendBytes(bytes, length, 0, true);
    if (result == kOk) return kOk;
    // A 500-byte record that blocks after 300 bytes leaves 200 bytes queued. Any other error
    // queues the whole record and returns that error.
    const int taken = result == WSAEWOULDBLOCK ? bytesSent : 0;
    if (tlsOutput.append(bytes + taken, static_cast<std::size_t>(length - taken))) return kOutOfMemory;
    return result;
}

int SecureTcpClient::sendData(const void* bytes, int length) {
    // Length 0 is a flush request. It reports WSAEWOULDBLOCK while ciphertext remains, so the
    // caller can tell when the backlog has drained.
    if (!tlsOn) return sendBytes(bytes, length, 0, true);
    bytesSentTls = 0;
    WinsockTable& ws = winsockTable();
    if (length == 0) {
        const int result = flushEncrypted(nullptr, 0);
        if (result) return result;
        if (!tlsOutput.empty()) {
            ws.WSASetLastError(WSAEWOULDBLOCK);
            return WSAEWOULDBLOCK;
        }
        return kOk;
    }
    // No plaintext is sealed before state 2 or during a handshake or renegotiation, since the
    // context cannot encrypt application data then.
    if (state != 2) {
        ws.WSASetLastError(WSAENOTCONN);
        return WSAENOTCONN;
    }
    if (handshaking) {
        ws.WSASetLastError(WSAEWOULDBLOCK);
        return WSAEWOULDBLOCK;
    }
    // New plaintext is not sealed while any encrypted bytes wait. Together with the partial-send
    // handling in flushEncrypted, this keeps records in stream order.
    if (!tlsOutput.empty()) {
        const int result = flushEncrypted(nullptr, 0);
        if (result && result != WSAEWOULDBLOCK) return result;
        ws.WSASetLastError(WSAEWOULDBLOCK);
        return WSAEWOULDBLOCK;
    }
    const SecurityFunctionTableA* sspi = provider();
    const int maximum = static_cast<int>(streamSizes.cbMaximumMessage);
    // One call seals at most cbMaximumMessage bytes, and bytesSentTls tells the caller how many
    // were taken. With a maximum of 16384 and 20000 bytes offered, 16384 are sent and
    // WSAEWOULDBLOCK asks for the remaining 3616.
    const int take = length < maximum ? length : maximum;
    bytesSentTls = take;
    // Header, data and trailer lie back to back in recordBuffer, which completeHandshake sized as
    // header plus maximum message plus trailer. EncryptMessage seals the record in place.
    char* data = recordBuffer + streamSizes.cbHeader;
    std::memcpy(data, bytes, static_cast<std::size_t>(take));
    SecBuffer buffers[4] = {{streamSizes.cbHeader, SECBUFFER_STREAM_HEADER, recordBuffer},
                            {static_cast<ULONG>(take), SECBUFFER_DATA, data},
                            {streamSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, data + take},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = sspi->EncryptMessage(&context, 0, &message, 0);
    if (status != SEC_E_OK) {
        bytesSentTls = 0;
        char text[64];
        std::snprintf(text, sizeof text, "error encrypting data %d.", static_cast<int>(status));
        lastError.assignCString(text);
        return kEncryptFailed;
    }
    // The record length uses the buffer sizes as EncryptMessage left them, not the sizes passed
    // in.
    const int recordLength = static_cast<int>(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    const int result = flushEncrypted(recordBuffer, recordLength);
    if (result == kOk && take < length) {
        ws.WSASetLastError(WSAEWOULDBLOCK);
        return WSAEWOULDBLOCK;
    }
    return result;
}

// Clears the certificate status from any previous connection. On success the handshake starts; on
// failure the credential is released and the failure is reported through onConnected.
void SecureTcpClient::onTcpConnected(int code) {
    tls.SSLServerCertStatus.reset();
    onTcpStatus(code ? "Remote host connection failed." : "Remote host connection complete.", code);
    if (!tlsOn) {
        onConnected(code);
        return;
    }
    if (code == 0) {
        sslStatus("Socket connection established.");
        startHandshake();
        return;
    }
    tls.releaseCredential();
    state = 0;
    onTcpStatus("Connection to host failed.", code);
    onConnected(code);
}

// The token is always released and nulled, whether it was sent or not. WSAEWOULDBLOCK counts as
// sent, because flushEncrypted has queued the rest of the token.
bool SecureTcpClient::sendToken(SecBuffer& token, const char* format) {
    const SecurityFunctionTableA* sspi = provider();
    bool sent = false;
    if (token.pvBuffer && token.cbBuffer) {
        sslStatusCount(format, static_cast<int>(token.cbBuffer));
        const int result = flushEncrypted(static_cast<const char*>(token.pvBuffer), static_cast<int>(token.cbBuffer));
        sent = result == kOk || result == WSAEWOULDBLOCK;
    }
    if (token.pvBuffer) sspi->FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    return sent;
}

// step tells apart the first call (1) from later steps (2). handshakeResult keeps the status for
// the disconnect report, and tearDown closes through the path for a connection that is not yet
// established.
void SecureTcpClient::failHandshake(int step, SECURITY_STATUS status) {
    deleteContext();
    handshaking = 0;
    handshakeResult = static_cast<int>(status);
    char text[64];
    std::snprintf(text, sizeof text, "error during handshake[%d]: %d", step, static_cast<int>(status));
    lastError.assignCString(text);
    fireError(kHandshakeFailed, text);
    // The event's handler may have left other text behind; the failure's own goes up.
    lastError.assignCString(text);
    tearDown(kHandshakeFailed);
}

// Clears the buffers and context left by any earlier connection, then makes the first
// InitializeSecurityContextA call with no input, which creates the context. haveContext is derived
// from the handle being nonzero.
void SecureTcpClient::startHandshake() {
    tlsInput.clear();
    tlsOutput.reset();
    plainQueue.clear();
    plainOverflow.reset();
    sslStatus("Starting secure channel handshake.");
    handshaking = 1;
    renegotiating_ = false;
    deleteContext();
    const SecurityFunctionTableA* sspi = provider();
    SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
    ULONG attributes = 0;
    context = {};
    const SECURITY_STATUS status = sspi->InitializeSecurityContextA(
        &tls.credential, nullptr, targetName.data(), kContextRequirements, 0, SECURITY_NATIVE_DREP, nullptr, 0,
        &context, &output, &attributes, nullptr);
    haveContext = context.dwLower != 0 || context.dwUpper != 0;
    handshakeResult = static_cast<int>(status);
    if (status == SEC_I_CONTINUE_NEEDED && token.pvBuffer && token.cbBuffer) {
        sendToken(token, "Sending %d bytes of handshake data.");
        return;
    }
    if (token.pvBuffer) sspi->FreeContextBuffer(token.pvBuffer);
    // A first call that cannot start the handshake would leave the connection waiting forever.
    failHandshake(1, status == SEC_I_CONTINUE_NEEDED ? SEC_E_INTERNAL_ERROR : status);
}

void SecureTcpClient::onTcpDataIn(const char* bytes, int length, int eolFound) {
    if (!tlsOn) {
        onDataIn(bytes, length, eolFound);
        return;
    }
    // Bytes are buffered in tlsInput because a handshake message or a record can span several
    // reads. Running out of memory here aborts the connection.
    if (handshaking) sslStatusCount("Receiving %d bytes of handshake data.", length);
    if (tlsInput.append(bytes, length)) {
        lastError.assignCString("Out of memory [ssllb]. Aborting connection.");
        fireError(kOutOfMemory, lastError.data());
        tearDown(kOutOfMemory);
        return;
    }
    openInput();
}

// Records of an established connection are read straight into the input; handshake bytes take
// the delivery, which reports them. Without room the delivery serves too.
char* SecureTcpClient::receiveRoom(int size) {
    // Pairs with onTcpReceived: the caller writes up to size bytes at the returned address and
    // then reports how many it wrote, which commit adds to available.
    if (!tlsOn || handshaking || state != 2 || tlsInput.reserve(size)) return nullptr;
    return tlsInput.unread() + tlsInput.available;
}

void SecureTcpClient::onTcpReceived(int length) {
    tlsInput.commit(length);
    openInput();
}

void SecureTcpClient::openInput() {
    for (;;) {
        bool again = false;
        // Repeats while a step reports more input worth processing. For example, a read that
        // finishes the handshake and also carries the first record makes handshakeStep return
        // true, and decryptStep then runs. The check on state stops the handshake steps after a
        // tearDown.
        if (handshaking && state != 0) {
            again = handshakeStep();
        } else if (state == 2) {
            again = decryptStep();
        }
        if (!again) return;
    }
}

bool SecureTcpClient::handshakeStep() {
    const SecurityFunctionTableA* sspi = provider();
    // All unread bytes go in as one token. The provider marks the second buffer SECBUFFER_EXTRA,
    // with the count of bytes it did not use.
    SecBuffer input[2] = {{static_cast<ULONG>(tlsInput.available), SECBUFFER_TOKEN, tlsInput.unread()},
                          {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inputDesc{SECBUFFER_VERSION, 2, input};
    SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
    ULONG attributes = 0;
    const SECURITY_STATUS status =
        sspi->InitializeSecurityContextA(&tls.credential, &context, targetName.data(), kContextRequirements, 0,
                                         SECURITY_NATIVE_DREP, &inputDesc, 0, &context, &output, &attributes, nullptr);
    // A token is also sent on failures that carry extended error data, so that the peer receives
    // the alert.
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
        (status < 0 && (attributes & ISC_RET_EXTENDED_ERROR))) {
        sendToken(token, "Sending %d handshake bytes.");
    } else if (token.pvBuffer) {
        sspi->FreeContextBuffer(token.pvBuffer);
    }
    // SEC_E_INCOMPLETE_MESSAGE keeps the input as it is and waits for the next read to complete
    // the message.
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED && status != SEC_I_INCOMPLETE_CREDENTIALS) {
        failHandshake(2, status);
        return false;
    }
    handshakeResult = static_cast<int>(status);
    // The unread tail of the input is what the next step or the first record starts with.
    if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer <= static_cast<ULONG>(tlsInput.available)) {
        // With 300 bytes available and 40 extra, 260 are consumed and the next step starts from
        // the remaining 40.
        tlsInput.consume(tlsInput.available - static_cast<int>(input[1].cbBuffer));
    } else {
        tlsInput.clear();
    }
    if (status == SEC_E_OK) {
        completeHandshake();
        // Returns true only when established with bytes left over, so that openInput passes them
        // on to decryptStep.
        return state == 2 && tlsInput.available > 0;
    }
    if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
        sslStatus("Client certificate requested from server.");
        // Returns true so that openInput calls handshakeStep again at once with whatever input
        // remains.
        return true;
    }
    return tlsInput.available > 0;
}

// Reports the certificate, its verdict and its names to the host, which may change accept. Only
// after acceptance are the record buffer and state 2 set up, and only a first handshake reports
// the connection.
void SecureTcpClient::completeHandshake() {
    const SecurityFunctionTableA* sspi = provider();
    const CertificateFunctions& crypt = certificateFunctions();
    PCCERT_CONTEXT server = nullptr;
    const SECURITY_STATUS found = sspi->QueryContextAttributesA(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server);
    char text[64];
    if (found != SEC_E_OK) {
        server = nullptr;
        std::snprintf(text, sizeof text, "can't find server certificate (error 0x%x)", static_cast<unsigned>(found));
        fireError(kNoServerCertificate, text);
    }
    InlineString99 status, subject, issuer;
    const int verdict =
        tls.checkServerCertificate(server, targetName.data(), AUTHTYPE_SERVER, SSLSecurityFlags, status, subject, issuer);
    tls.SSLServerCertStatus.assign(static_cast<std::size_t>(status.length()), status.data());
    if (verdict) {
        std::snprintf(text, sizeof text, "error verifying server certificate: 0x%x", static_cast<unsigned>(verdict));
        fireError(kCertificateRejected, text);
    }
    // accept starts at 1 when the verdict is 0 or the certificate is on the accepted list. The
    // SSLServerAuthentication handler may still change it.
    int accept = verdict == 0 || tls.isAcceptedServerCert(server) ? 1 : 0;
    InlineString99 encoded;
    if (server) base64Encode(encoded, server->pbCertEncoded, server->cbCertEncoded, true);
    tls.SSLServerCert.assign(static_cast<std::size_t>(encoded.length()), encoded.data());
    fireSSLServerAuthentication(server ? reinterpret_cast<const char*>(server->pbCertEncoded) : "",
                                server ? static_cast<int>(server->cbCertEncoded) : 0, subject.data(), issuer.data(),
                                status.data(), &accept);
    if (server) crypt.CertFreeCertificateContext(server);
    if (!accept) {
        sslStatus("Server certificate verification failed. Aborting connection...");
        lastError.assignCString("Server certificate verification failed. Connection aborted.");
        handshaking = 0;
        tearDown(kHandshakeFailed);
        return;
    }
    freeRecordBuffer();
    streamSizes = {};
    // The buffer holds one full record. With a 5-byte header, a 16384-byte maximum and a 36-byte
    // trailer, it takes 16425 bytes.
    if (sspi->QueryContextAttributesA(&context, SECPKG_ATTR_STREAM_SIZES, &streamSizes) == SEC_E_OK) {
        recordBuffer = static_cast<char*>(
            coreAllocate(streamSizes.cbHeader + streamSizes.cbMaximumMessage + streamSizes.cbTrailer));
    }
    if (!recordBuffer) {
        deleteContext();
        handshaking = 0;
        lastError.assignCString("Out of memory. Aborting connection...");
        fireError(kOutOfMemory, "Out of memory. Aborting connection...");
        tearDown(kOutOfMemory);
        return;
    }
    const bool renegotiated = renegotiating_;
    renegotiating_ = false;
    handshaking = 0;
    state = 2;
    InlineString99 parameters;
    if (negotiatedParameters(parameters) == kOk) sslStatus(parameters.data());
    // A renegotiation only renews the keys: the connection was reported long ago.
    if (renegotiated) return;
    // Applies the AcceptData wish that setAcceptData stored while the handshake ran.
    TcpClient::setAcceptData(acceptDataWanted != 0);
    onTcpStatus("SSL handshake complete.", 0);
    onConnected(0);
    fireReadyToSend();
}

// Unknown identifiers are printed in hexadecimal. The chain stops at the first append that fails
// and returns that code.
int SecureTcpClient::negotiatedParameters(InlineString99& text) {
    SecPkgContext_ConnectionInfo info{};
    if (provider()->QueryContextAttributesA(&context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK)
        return text.assignCString("Connection info not available.");
    int result = text.assignCString("Negotiated SSL parameters: ");
    if (!result) result = appendAlgorithm(text, kProtocols, info.dwProtocol, "Protocol: ");
    if (!result) result = appendAlgorithm(text, kCiphers, info.aiCipher, "Cipher: ");
    if (!result) result = appendStrength(text, "Cipher strength: %d ", info.dwCipherStrength);
    if (!result) result = appendAlgorithm(text, kHashes, info.aiHash, "Hash: ");
    if (!result) result = appendStrength(text, "Hash strength: %d ", info.dwHashStrength);
    if (!result) result = appendAlgorithm(text, kExchanges, info.aiExch, "Key exchange: ");
    if (!result) result = appendStrength(text, "Key exchange strength: %d ", info.dwExchStrength);
    return result;
}

bool SecureTcpClient::decryptStep() {
    // Records that arrive after a local shutdown have no context left to open them.
    if (!haveContext) {
        tlsInput.clear();
        return false;
    }
    const SecurityFunctionTableA* sspi = provider();
    // Every complete record is opened in place and its plaintext moved down behind the one
    // before, so that all of them go up as one delivery: a large read carries several records.
    char* const base = tlsInput.unread();
    const int length = tlsInput.available;
    int consumed = 0;
    int plainLength = 0;
    SECURITY_STATUS status = SEC_E_INCOMPLETE_MESSAGE;
    // Each DecryptMessage call opens one record, and the EXTRA buffer tells how many bytes follow
    // it. With no EXTRA everything counts as consumed. A trailing partial record ends the loop
    // with SEC_E_INCOMPLETE_MESSAGE, and consumed stays at the end of the last whole record.
    while (consumed < length) {
        SecBuffer buffers[4] = {{static_cast<ULONG>(length - consumed), SECBUFFER_DATA, base + consumed},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        status = sspi->DecryptMessage(&context, &message, 0, nullptr);
        // Any other status leaves consumed where it was, so the bad record stays unread and the
        // error is reported below.
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) break;
        if (const SecBuffer* data = findBuffer(buffers, 4, SECBUFFER_DATA)) {
            std::memmove(base + plainLength, data->pvBuffer, data->cbBuffer);
            plainLength += static_cast<int>(data->cbBuffer);
        }
        const SecBuffer* extra = findBuffer(buffers, 4, SECBUFFER_EXTRA);
        consumed = length - (extra ? static_cast<int>(extra->cbBuffer) : 0);
        // A renegotiation or close stops the loop after its own data has been taken, since the
        // bytes that follow belong to the handshake or are not read.
        if (status != SEC_E_OK) break;
    }
    // The plaintext goes up from a block that the handlers cannot touch, so that they may read
    // again meanwhile: the unread tail moves to the spare block, and the two trade places. A
    // delivery inside a delivery finds the spare taken and uses a block of its own.
    ByteQueue nestedBlock;
    ByteQueue& plain = plainBlockTaken_ ? nestedBlock : plainBlock_;
    if (plainLength > 0) {
        plain.clear();
        // plain receives the unread tail, that is, the partial record. After swapBlocks that tail
        // becomes tlsInput, and plain holds the old block, whose unread start is base, where the
        // compacted plaintext now begins.
        if (plain.append(base + consumed, length - consumed)) {
            lastError.assignCString("Out of memory [ssllb]. Aborting connection.");
            fireError(kOutOfMemory, lastError.data());
            tearDown(kOutOfMemory);
            return false;
        }
        tlsInput.swapBlocks(plain);
    } else {
        // No plaintext came out, so the consumed bytes are simply dropped.
        tlsInput.consume(consumed);
    }
    if (status == SEC_I_RENEGOTIATE) {
        // From now on openInput sends the input to handshakeStep, and completeHandshake sees
        // renegotiating_ and does not report a second connection.
        handshaking = 1;
        renegotiating_ = true;
    }
    // Data that came in front of a close, a renegotiation or a broken record still goes up.
    if (plainLength > 0) {
        const bool spare = &plain == &plainBlock_;
        if (spare) plainBlockTaken_ = true;
        deliverPlain(plain.unread(), plainLength, false);
        if (spare) {
            plainBlockTaken_ = false;
            plainBlock_.clear();
        }
    }
    // Nothing more can be done until more bytes arrive.
    if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_E_OK) return false;
    if (status == SEC_I_CONTEXT_EXPIRED) {
        sslStatus("Server signaled end of session.");
        if (state == 2) answerPeerClose();
        return false;
    }
    if (status == SEC_I_RENEGOTIATE) return state == 2;
    // A handler that closed the connection during the delivery has already ended it, so no decrypt
    // error is reported.
    if (state != 2) return false;
    char text[64];
    std::snprintf(text, sizeof text, "error decrypting data (error 0x%x)", static_cast<unsigned>(status));
    lastError.assignCString(text);
    fireError(kDecryptFailed, text);
    tearDown(kDecryptFailed);
    return false;
}

void SecureTcpClient::deliverPlain(const char* bytes, int length, bool final) {
    // Without an EOL, plaintext that finds nothing queued goes up as it is (the caller's buffer
    // is its own); what the handler lets queue meanwhile follows below.
    if (bytes && length > 0 && plainQueue.eolLength == 0 && plainQueue.available == 0 && plainOverflow.empty() &&
        acceptDataWanted && !interruptRequested && !delivering_) {
        if (!AbsoluteTimeout) armDeadline();
        delivering_ = true;
        onDataIn(bytes, length, 1);
        delivering_ = false;
        bytes = nullptr;
    }
    if (bytes && length > 0) {
        // While overflow holds bytes, new bytes go behind it rather than into the queue, so that
        // the order is kept.
        const int taken = plainOverflow.empty() ? plainQueue.put(bytes, length) : 0;
        if (taken < length && plainOverflow.append(bytes + taken, static_cast<std::size_t>(length - taken))) {
            lastError.assignCString("Out of memory [ssllb]. Aborting connection.");
            fireError(kOutOfMemory, lastError.data());
            tearDown(kOutOfMemory);
            return;
        }
    }
    // Handlers that turn AcceptData back on run this again; the loop already running goes on.
    if (delivering_) return;
    delivering_ = true;
    while (acceptDataWanted && !interruptRequested) {
        // Refills the queue from the overflow as space allows; put returns how many bytes it took.
        if (!plainOverflow.empty()) plainOverflow.removePrefix(plainQueue.put(plainOverflow.data(), plainOverflow.length()));
        const char* item;
        int itemLength;
        int eolFound = 1;
        if (!plainQueue.takeItem(item, itemLength)) {
            if (plainQueue.available == 0) break;
            // With an EOL set, a partial line waits for more bytes only while more than 255 bytes
            // are free, nothing is in overflow, and the call is not final. Otherwise it goes up
            // with eolFound 0. For example, an 1800-byte line with no EOL in a 2048-byte queue
            // leaves 248 free and is delivered.
            const bool room = plainQueue.freeBytes() > 255 && plainOverflow.empty();
            if (plainQueue.eolLength && room && !final) break;
            plainQueue.takeAll(item, itemLength);
            eolFound = 0;
        }
        InlineString99 copy;
        // The item is copied before onDataIn, so a handler that reads again or changes the queue
        // cannot move the bytes it is given.
        if (copy.assign(static_cast<std::size_t>(itemLength), item)) {
            lastError.assignCString("Out of memory [ssllb]. Aborting connection.");
            fireError(kOutOfMemory, lastError.data());
            delivering_ = false;
            tearDown(kOutOfMemory);
            return;
        }
        if (!AbsoluteTimeout) armDeadline();
        onDataIn(copy.data(), itemLength, eolFound);
    }
    delivering_ = false;
}

void SecureTcpClient::onTcpDisconnected(int code) {
    onTcpStatus("Remote host disconnected.", code);
    if (!tlsOn) {
        onDisconnected(code);
        return;
    }
    // Forces delivery on and passes final, so that every queued byte, including a partial line,
    // reaches the host before the close is reported.
    acceptDataWanted = 1;
    deliverPlain(nullptr, 0, true);
    // State 1 means the handshake never finished, so the failure goes out through onConnected. The
    // second text assignment keeps the failure text after the error handler has run.
    if (state == 1) {
        char text[96];
        std::snprintf(text, sizeof text, "Server disconnected before handshake completion [%d].", handshakeResult);
        lastError.assignCString(text);
        fireError(kHandshakeFailed, text);
        onTcpStatus("SSL handshake failed.", handshakeResult);
        lastError.assignCString(text);
        state = 0;
        onConnected(kHandshakeFailed);
    } else if (state == 2 || closeReported_) {
        state = 0;
        onTcpStatus("SSL connection terminated.", code);
        onDisconnected(code);
    }
    state = 0;
    closeReported_ = false;
    handshaking = 0;
    deleteContext();
    freeRecordBuffer();
}

void SecureTcpClient::onTcpError(int code, const char* text) { fireError(code, text); }

void SecureTcpClient::onTcpReadyToSend() {
    if (!tlsOn) {
        fireReadyToSend();
        return;
    }
    // Pushes any backlog first; the host is told it may send only once state is 2.
    flushEncrypted(nullptr, 0);
    if (state == 2) fireReadyToSend();
}

void SecureTcpClient::onTcpStatus(const char* text, int code) { NetComponent::onTcpStatus(text, code); }

// ApplyControlToken with SCHANNEL_SHUTDOWN followed by one more InitializeSecurityContextA call
// produces the close_notify token, which is then flushed. The context is deleted in every case, so
// decryptStep drops any records that arrive afterwards.
void SecureTcpClient::shutdownChannel() {
    const SecurityFunctionTableA* sspi = provider();
    if (haveContext && sspi) {
        DWORD kind = SCHANNEL_SHUTDOWN;
        SecBuffer control{sizeof kind, SECBUFFER_TOKEN, &kind};
        SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
        if (sspi->ApplyControlToken(&context, &controlDesc) == SEC_E_OK) {
            SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
            ULONG attributes = 0;
            sspi->InitializeSecurityContextA(&tls.credential, &context, targetName.data(), kContextRequirements, 0,
                                             SECURITY_NATIVE_DREP, nullptr, 0, &context, &output, &attributes,
                                             nullptr);
            if (token.pvBuffer && token.cbBuffer)
                flushEncrypted(static_cast<const char*>(token.pvBuffer), static_cast<int>(token.cbBuffer));
            if (token.pvBuffer) sspi->FreeContextBuffer(token.pvBuffer);
        }
    }
    deleteContext();
    freeRecordBuffer();
}

}  // namespace PAYMENT_CORE_VARIANT
}  // namespace payment_core
