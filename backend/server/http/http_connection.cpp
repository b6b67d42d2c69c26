/*
 * Reads HTTP/1.x requests from one socket, one at a time, and writes their answers. advance()
 * drives the phases: Idle, Head, Limit when a route works out its own body cap, Body, Handling,
 * then Idle again or Closing. Socket signals and finished coroutines call it again when there may
 * be more to do. m_in holds bytes taken from the socket but not yet used, so what follows one
 * request there begins the next. The coroutines hold the connection through a QPointer and check
 * its phase after waiting, because it may have closed meanwhile.
 */
#include "http/http_connection.h"

#include "db/pg_result.h"
#include "http/text_input.h"

#include <QScopedValueRollback>
#include <QUrl>

#include <sys/socket.h>

namespace kelmar::backend {

namespace {

// Bounds a chunk size line that has not ended yet.
constexpr qint64 kChunkLineMax = 1024;
constexpr qint64 kReadSlice = 256 * 1024;
constexpr qint64 kJoinedBody = 64 * 1024;

bool isTokenChar(char c) {
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.contains(c);
}

bool isToken(const QByteArray &text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

HttpResponse badRequest(const QString &message) {
    return restError(400, QStringLiteral("PGRST000"), message);
}

// Reads the request line and headers. Returns the answer to refuse with, if any.
std::optional<HttpResponse> parseHead(const QByteArray &head, HttpRequest *request,
                                      bool *keepAlive) {
    // The lines are split at the bare newline and a trailing carriage return is cut from each, so
    // both line endings are read alike.
    const QList<QByteArray> lines = head.split('\n');
    QByteArray requestLine = lines.value(0);
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    // Splitting keeps empty parts, so two spaces in a row give four parts and the line is refused.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/'))
        return badRequest(QStringLiteral("Malformed request line"));
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") {
        HttpResponse r = restError(505, QStringLiteral("PGRST000"),
                                   QStringLiteral("HTTP version not supported"));
        return r;
    }
    request->method = parts[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            return badRequest(QStringLiteral("Folded header lines are not accepted"));
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 means an empty name. A space before the colon is refused too,
        // since a space is no token character.
        if (colon <= 0 || !isToken(line.left(colon)))
            return badRequest(QStringLiteral("Malformed header line"));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (request->headers.contains(name)) {
            // One value each for the headers that frame the message or name the host.
            if (name == "content-length" || name == "host" || name == "transfer-encoding")
                return badRequest(
                    QStringLiteral("Repeated %1 header").arg(QString::fromLatin1(name)));
            // Other repeated headers become one list: accept: a and then accept: b is stored as
            // "a, b".
            request->headers[name] += ", " + value;
        } else {
            request->headers.insert(name, value);
        }
    }

    const QByteArray target = parts[1];
    const qsizetype q = target.indexOf('?');
    // Only the part before the question mark is decoded here, and a plus in the path stays a plus.
    request->path = QUrl::fromPercentEncoding(target.left(q < 0 ? target.size() : q));
    if (q >= 0) {
        // '+' is a space, as browsers' URLSearchParams (and so the official JavaScript client)
        // encode one and as the hosted REST, auth and storage layers read it; a literal plus
        // comes as %2B. Percent escapes are decoded once.
        const auto decoded = [](QByteArray part) {
            part.replace('+', ' ');
            return QUrl::fromPercentEncoding(part);
        };
        // Split before decoding, so an escaped %26 or %3D stays part of its key or value. For
        // a&b=1=2 the pairs are a with an empty value and b with 1=2.
        for (const QByteArray &item : target.mid(q + 1).split('&')) {
            if (item.isEmpty())
                continue;
            const qsizetype eq = item.indexOf('=');
            const QByteArray key = eq < 0 ? item : item.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
            request->query.append({decoded(key), decoded(value)});
        }
    }

    // HTTP/1.0 closes unless the client asks to keep the connection; HTTP/1.1 keeps it unless the
    // client asks to close.
    const QByteArray connection = request->header("connection").toLower();
    if (parts[2] == "HTTP/1.0")
        *keepAlive = connection.contains("keep-alive");
    else
        *keepAlive = !connection.contains("close");
    return std::nullopt;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer *server, QString peer)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
    , m_peer(std::move(peer)) {
    socket->setParent(this);
    // Bounded so that the kernel pushes back while we do not read; room for a whole head,
    // which stays buffered until it is known not to be a WebSocket handshake.
    socket->setReadBufferSize(limits().maxHeaderBytes + 8 * 1024);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::close);
    becomeIdle();
    // Bytes may have arrived before readyRead was connected, and no signal would announce them
    // again.
    advance();
}

HttpConnection::~HttpConnection() {
    // Reports the end only if neither close() nor the WebSocket hand-over has done so, so that the
    // server hears of it once.
    if (!m_ended && m_server)
        m_server->connectionEnded(this, m_peer);
}

void HttpConnection::becomeIdle() {
    m_phase = Phase::Idle;
    // The counter is shared by the server's connections, so a smaller value means idle for longer.
    m_idleSince = ++m_server->m_idleCounter;
    armTimer(limits().idleTimeoutMs);
}

bool HttpConnection::isIdle() const {
    // The phase alone is not enough: a request may have begun to arrive, or the last answer may
    // still be on its way out.
    return m_phase == Phase::Idle && m_in.isEmpty() && m_socket &&
           m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesAvailable() == 0 && m_socket->bytesToWrite() == 0;
}

void HttpConnection::closeIdle() {
    if (m_socket)
        m_socket->disconnectFromHost();
    close();
}

void HttpConnection::armTimer(int ms) {
    m_timer.start(ms);
}

void HttpConnection::onReadyRead() {
    if (m_phase == Phase::Closing) {
        // Input is read and dropped while closing, so that a client still sending can finish and
        // get to the answer.
        if (m_socket)
            m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    advance();
}

void HttpConnection::shutdownWhenSent() {
    // Called after send() and again for each bytesWritten, so it acts only once the output is
    // empty, and only the first time.
    if (!m_socket || m_writeShut || m_socket->bytesToWrite() > 0)
        return;
    m_writeShut = true;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_socket->skip(m_socket->bytesAvailable());
}

void HttpConnection::onBytesWritten() {
    // Raised from inside the flush() in send(), whose cleanup has yet to run; advancing now would
    // start on the next request too early.
    if (m_sending)
        return;
    if (m_phase == Phase::Closing) {
        shutdownWhenSent();
        return;
    }
    // Output is moving: the client is alive.
    if (m_phase != Phase::Head)
        armTimer(limits().idleTimeoutMs);
    advance();
}

void HttpConnection::onTimeout() {
    if (m_phase == Phase::Closing)
        return; // the linger time has its own handler
    if (m_phase == Phase::Handling || m_phase == Phase::Limit)
        return; // our own work; the database's statement time-outs bound it
    // With output still unsent the client is not reading, and a 408 would only queue behind it. In
    // that case, and in the Idle and Body phases, the connection is aborted without an answer.
    if (m_phase == Phase::Head && m_socket && m_socket->bytesToWrite() == 0) {
        answerAndClose(
            restError(408, QStringLiteral("PGRST000"), QStringLiteral("Request header timed out")));
        return;
    }
    if (m_socket)
        m_socket->abort();
    close();
}

// Each turn performs one step. readHead() and readBody() return true to be called on again, and
// false when they need more bytes or when another path carries on.
void HttpConnection::advance() {
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        if (m_phase == Phase::Handling || m_phase == Phase::Limit || m_phase == Phase::Closing)
            return;
        // A client that does not read its answers is not read either.
        if (m_socket->bytesToWrite() > limits().maxPendingOutput)
            return;
        if (m_phase == Phase::Idle) {
            if (m_in.isEmpty() && m_socket->bytesAvailable() == 0)
                return;
            m_phase = Phase::Head;
            // Started once per head and not renewed by later bytes, so a head sent in small pieces
            // must still be complete within this time.
            armTimer(limits().headerTimeoutMs);
            // A fresh connection's first head may be a WebSocket handshake, which
            // QWebSocketServer must read from the start.
            if (m_in.isEmpty()) {
                // Only possible while m_in is empty: bytes already taken out of the socket could
                // not be put back by a rollback.
                m_socket->startTransaction();
                m_inTransaction = true;
            }
        }
        if (m_phase == Phase::Head) {
            if (!readHead())
                return;
            continue;
        }
        if (m_phase == Phase::Body) {
            if (!readBody())
                return;
            continue;
        }
    }
}

bool HttpConnection::readHead() {
    // The 4 leaves space for the blank line that ends a head of exactly the permitted size.
    const qint64 room = limits().maxHeaderBytes + 4 - m_in.size();
    if (room > 0)
        m_in += m_socket->read(room);
    // Blank lines before a request line are tolerated.
    while (m_in.startsWith("\r\n"))
        m_in.remove(0, 2);
    qsizetype end = m_in.indexOf("\r\n\r\n");
    qsizetype endSize = 4;
    if (end < 0) {
        end = m_in.indexOf("\n\n");
        endSize = 2;
    }
    if (end < 0) {
        // A head must come complete within the cap.
        if (m_in.size() > limits().maxHeaderBytes) {
            answerAndClose(restError(431, QStringLiteral("PGRST000"),
                                     QStringLiteral("Request header fields too large")));
            return false;
        }
        // True makes advance() read the rest that is already buffered; otherwise the next
        // readyRead continues.
        return m_socket->bytesAvailable() > 0;
    }
    if (end > limits().maxHeaderBytes) {
        answerAndClose(restError(431, QStringLiteral("PGRST000"),
                                 QStringLiteral("Request header fields too large")));
        return false;
    }
    const QByteArray head = m_in.left(end);
    // These bytes are the start of the body or of the next request. They are put back into m_in
    // once the head is known not to be handed over.
    QByteArray rest = m_in.mid(end + endSize);
    m_in.clear();

    m_request = HttpRequest();
    m_request.peer = m_peer;
    const auto refused = parseHead(head, &m_request, &m_keepAlive);

    const bool upgrade =
        !refused && m_request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    if (upgrade && m_inTransaction && m_server->isOwnHost(m_request.header("host"))) {
        // Puts the handshake back into the socket for its next reader. The order below matters:
        // the signals are disconnected and m_socket is cleared before the socket is passed on, so
        // nothing here can read or close it. m_ended keeps the destructor from reporting the end a
        // second time.
        m_socket->rollbackTransaction();
        m_inTransaction = false;
        m_phase = Phase::Closing;
        m_timer.stop();
        m_ended = true;
        QTcpSocket *socket = m_socket;
        disconnect(socket, nullptr, this, nullptr);
        m_socket = nullptr;
        m_server->connectionEnded(this, m_peer);
        // Zero lifts the limit set in the constructor, which was sized for HTTP heads.
        socket->setReadBufferSize(0);
        m_server->upgrade(socket);
        deleteLater();
        return false;
    }
    if (m_inTransaction) {
        m_socket->commitTransaction();
        m_inTransaction = false;
    }
    m_in = rest;
    if (refused) {
        answerAndClose(*refused);
        return false;
    }
    if (!m_server->isOwnHost(m_request.header("host"))) {
        answerAndClose(restError(421, QStringLiteral("PGRST000"),
                                 QStringLiteral("This server answers only its loopback "
                                                "address and localhost")));
        return false;
    }
    if (upgrade) {
        // Reached when this head began with bytes already in m_in, so that no transaction was
        // there to give it back.
        answerAndClose(badRequest(QStringLiteral("A WebSocket upgrade must open its connection")));
        return false;
    }

    const QByteArray te = m_request.header("transfer-encoding").toLower();
    const bool hasLength = m_request.hasHeader("content-length");
    if (!te.isEmpty()) {
        if (te != "chunked") {
            answerAndClose(restError(501, QStringLiteral("PGRST000"),
                                     QStringLiteral("Unsupported transfer encoding")));
            return false;
        }
        // Two framings could disagree on where the body ends, and with it on where the next
        // request starts.
        if (hasLength) {
            answerAndClose(badRequest(QStringLiteral("Content-Length with Transfer-Encoding")));
            return false;
        }
        m_framing = BodyFraming::Chunked;
        m_chunkStep = ChunkStep::Size;
        m_trailerBytes = 0;
        m_expected = 0;
    } else if (hasLength) {
        bool ok = false;
        const QByteArray text = m_request.header("content-length");
        const qint64 length = text.toLongLong(&ok);
        if (!ok || length < 0 || !isToken(text)) {
            answerAndClose(badRequest(QStringLiteral("Malformed Content-Length")));
            return false;
        }
        m_framing = length > 0 ? BodyFraming::Length : BodyFraming::None;
        m_expected = length;
    } else {
        m_framing = BodyFraming::None;
        m_expected = 0;
    }

    // The route is looked up before the checks below, because shaped() uses its error shape for
    // their answers.
    m_route = m_server->findRoute(m_request.method, m_request.path);
    if (requestLineHasNul(m_request)) {
        answerAndClose(shaped(nulInTextRefused()));
        return false;
    }
    m_timer.stop();
    if (m_framing != BodyFraming::None && m_route && m_route->options.bodyLimit) {
        // Set before the call, because the coroutine may finish without suspending and checks for
        // this phase. It goes on to startBody() and advance() itself, hence the false below.
        m_phase = Phase::Limit;
        resolveLimit(QPointer<HttpConnection>(this), m_route->options.bodyLimit, m_request);
        return false;
    }
    startBody(limits().maxBody);
    return m_phase == Phase::Body;
}

QCoro::Task<void> HttpConnection::resolveLimit(QPointer<HttpConnection> self, BodyLimit limit,
                                               HttpRequest head) {
    // Stays 0 if the route's limit throws, so a body of even one byte is then refused with 413.
    qint64 bytes = 0;
    try {
        auto task = limit(std::move(head));
        bytes = co_await task;
    } catch (const std::exception &e) {
        qWarning("kelmar-backend: body limit failed: %s", e.what());
    }
    // The connection may have been deleted or closed during the wait.
    if (!self || self->m_phase != Phase::Limit)
        co_return;
    self->startBody(bytes);
    self->advance();
}

HttpResponse HttpConnection::shaped(const HttpResponse &refusal) const {
    if (m_route && m_route->options.errorShape)
        return m_route->options.errorShape(m_request, refusal);
    return refusal;
}

HttpResponse HttpConnection::tooLarge() const {
    return shaped(restError(413, QStringLiteral("PGRST413"),
                            QStringLiteral("Request body too large"),
                            QStringLiteral("At most %1 bytes are accepted here").arg(m_limit)));
}

void HttpConnection::startBody(qint64 limit) {
    m_limit = limit;
    m_phase = Phase::Body;
    // Only a declared length can be judged here; a chunked body is measured chunk by chunk in
    // readChunked().
    if (m_framing == BodyFraming::Length && m_expected > m_limit) {
        // Refused before a byte of it is read.
        answerAndClose(tooLarge());
        return;
    }
    // Sent after the size check, so a client that waits for permission gets the 413 instead of an
    // invitation to send.
    if (m_framing != BodyFraming::None &&
        m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    armTimer(limits().idleTimeoutMs);
    // A request without a body is complete at once. By the time this returns, the phase may
    // already be Handling, Idle or Closing.
    if (m_framing == BodyFraming::None)
        finishRequest();
}

bool HttpConnection::readBody() {
    if (m_framing == BodyFraming::Chunked)
        return readChunked();
    const qint64 missing = m_expected - m_request.body.size();
    if (!m_in.isEmpty()) {
        // Takes no more than the body still needs. With a length of 10 and 14 bytes in m_in, 10
        // are taken and 4 stay as the start of the next request.
        const QByteArray take = m_in.left(missing);
        m_request.body += take;
        m_in.remove(0, take.size());
    } else {
        // In slices: QIODevice::read allocates all it is asked for before it reads.
        const QByteArray got = m_socket->read(qMin<qint64>(missing, kReadSlice));
        if (got.isEmpty())
            return false;
        m_request.body += got;
        // Renewed with every read, so a long upload may take any time as long as it keeps moving.
        armTimer(limits().idleTimeoutMs);
    }
    if (m_request.body.size() < m_expected)
        return true;
    finishRequest();
    // True when the request was answered at once and the connection is idle again, so that
    // advance() can look for the next one.
    return m_phase != Phase::Handling && m_phase != Phase::Closing;
}

bool HttpConnection::readChunked() {
    const QByteArray got = m_socket->readAll();
    if (!got.isEmpty()) {
        m_in += got;
        armTimer(limits().idleTimeoutMs);
    }
    // Runs until the bytes run out or the body ends. The step and the count of missing bytes are
    // members, so a chunk may be split at any point between two calls.
    while (true) {
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            const qsizetype eol = m_in.indexOf("\r\n");
            if (eol < 0) {
                if (m_in.size() > kChunkLineMax) {
                    answerAndClose(badRequest(QStringLiteral("Malformed chunk")));
                    return false;
                }
                return false;
            }
            // Anything after a semicolon is an extension and is ignored: "1a;x=y" is a chunk of 26
            // bytes.
            const QByteArray sizeText = m_in.left(eol).split(';').value(0).trimmed();
            bool ok = false;
            const qint64 size = sizeText.toLongLong(&ok, 16);
            // Fifteen hex digits stay below 2^60, so adding the size to the body read so far
            // cannot overflow.
            if (!ok || size < 0 || sizeText.size() > 15) {
                answerAndClose(badRequest(QStringLiteral("Malformed chunk")));
                return false;
            }
            m_in.remove(0, eol + 2);
            if (size == 0) {
                m_chunkStep = ChunkStep::Trailers;
            } else if (m_request.body.size() + size > m_limit) {
                // Decided from the announced size, before the chunk's data is taken. With a limit
                // of 100 and 90 bytes read, a chunk of b (11) is refused.
                answerAndClose(tooLarge());
                return false;
            } else {
                // In this framing the field counts what is missing from the current chunk, not
                // from the whole body.
                m_expected = size;
                m_chunkStep = ChunkStep::Data;
            }
            break;
        }
        case ChunkStep::Data: {
            if (m_in.isEmpty())
                return false;
            const QByteArray take = m_in.left(m_expected);
            m_request.body += take;
            m_in.remove(0, take.size());
            m_expected -= take.size();
            if (m_expected == 0)
                m_chunkStep = ChunkStep::DataEnd;
            break;
        }
        case ChunkStep::DataEnd:
            if (m_in.size() < 2)
                return false;
            if (!m_in.startsWith("\r\n")) {
                answerAndClose(badRequest(QStringLiteral("Malformed chunk")));
                return false;
            }
            m_in.remove(0, 2);
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailers: {
            const qsizetype eol = m_in.indexOf("\r\n");
            if (eol < 0) {
                // The total covers the trailer lines already dropped, so an unfinished line is
                // measured together with them.
                if (m_trailerBytes + m_in.size() > limits().maxHeaderBytes) {
                    answerAndClose(restError(431, QStringLiteral("PGRST000"),
                                             QStringLiteral("Request header fields too large")));
                }
                return false;
            }
            m_trailerBytes += eol + 2;
            m_in.remove(0, eol + 2);
            // An empty line ends the body. Trailers before it are discarded and do not reach the
            // request's headers.
            if (eol == 0) {
                finishRequest();
                return m_phase != Phase::Handling && m_phase != Phase::Closing;
            }
            break;
        }
        }
    }
}

void HttpConnection::finishRequest() {
    m_server->countHandled();
    // Without a route, or without a rule of its own, a body counts as text and is checked for NUL.
    const bool textBody =
        !m_route || !m_route->options.textBody || m_route->options.textBody(m_request);
    if (!m_request.body.isEmpty() && textBody && jsonHasNul(m_request.body)) {
        send(shaped(nulInJsonRefused()), !m_keepAlive);
        return;
    }
    // Answered before the check for a missing route, so a preflight for an unknown path gets 204
    // and not 404.
    if (m_request.method == "OPTIONS") {
        HttpResponse r = HttpResponse::empty(204);
        if (!m_route || m_route->options.crossOrigin) {
            r.setHeader("Access-Control-Allow-Methods",
                        "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
            r.setHeader("Access-Control-Allow-Headers",
                        "authorization, apikey, content-type, prefer, range, accept, x-upsert, "
                        "x-client-info, accept-profile, content-profile, cache-control");
        }
        send(r, !m_keepAlive);
        return;
    }
    if (!m_route) {
        send(restError(404, QStringLiteral("PGRST000"),
                       QStringLiteral("Not found: %1").arg(m_request.path)),
             !m_keepAlive);
        return;
    }
    // Must come before dispatch(), which may run to its end within the call and sends only in this
    // phase.
    m_phase = Phase::Handling;
    dispatch(QPointer<HttpConnection>(this), m_route->handler, m_request);
}

QCoro::Task<void> HttpConnection::dispatch(QPointer<HttpConnection> self, HttpHandler handler,
                                           HttpRequest request) {
    HttpResponse response;
    try {
        // The handler and the request are parameters held in the coroutine's frame, so both
        // outlive the connection if it goes away while the task runs.
        auto task = handler(request);
        response = co_await task;
    } catch (const std::exception &e) {
        qWarning("kelmar-backend: handler for %s failed: %s", qPrintable(request.path), e.what());
        response = restError(500, "XX000", QStringLiteral("Internal server error"));
    }
    if (!self || self->m_phase != Phase::Handling)
        co_return;
    // A handler's 500 is turned into a 503 when the server's own check says the database is down,
    // so the client learns that it may try again. Other statuses pass unchanged.
    if (response.status == 500 && self->m_server->m_databaseDown &&
        self->m_server->m_databaseDown())
        response = self->shaped(
            restError(503, QStringLiteral("08006"), QString::fromLatin1(kDatabaseUnavailableText)));
    self->send(response, !self->m_keepAlive);
}

void HttpConnection::send(const HttpResponse &response, bool close) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        // The parameter named close hides the method, hence this->.
        this->close();
        return;
    }
    const bool crossOrigin = !m_route || m_route->options.crossOrigin;
    // A body up to kJoinedBody goes out behind its head in one write; a larger one is written
    // apart, so that the socket keeps a reference to it instead of a copy. Either way the socket
    // is written now, not on the event loop's next turn.
    QByteArray head = serializeResponseHead(response, crossOrigin, close);
    const bool body = responseCarriesBody(m_request, response) && !response.body.isEmpty();
    if (body && response.body.size() <= kJoinedBody) {
        head += response.body;
        m_socket->write(head);
    } else {
        m_socket->write(head);
        if (body)
            m_socket->write(response.body);
    }
    {
        // bytesWritten comes from inside flush(): the next request waits for this one's end.
        const QScopedValueRollback sending(m_sending, true);
        m_socket->flush();
    }
    if (!m_socket || m_phase == Phase::Closing)
        return; // the client went away meanwhile
    // Cleared only now, because the head and the choice to send a body depend on the request and
    // its route.
    m_request = HttpRequest();
    m_route.reset();
    if (close) {
        m_phase = Phase::Closing;
        m_timer.stop();
        // The client may still be sending what was refused: closing now would reset the
        // connection before it reads the answer. Close our side once the answer is out, drop
        // what still arrives, and let go when the client closes or the linger time is over.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_socket)
                m_socket->abort();
            this->close();
        });
        // onTimeout() ignores the Closing phase, so the handler connected above is what ends the
        // linger time.
        m_timer.start(limits().lingerMs);
        shutdownWhenSent();
        return;
    }
    // Comes before the queued advance(), which would return at once in the Handling phase.
    becomeIdle();
    // Continue with a request that is already waiting, on a fresh turn of the event loop; one
    // yet to come announces itself.
    if (!m_in.isEmpty() || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::advance, Qt::QueuedConnection);
}

void HttpConnection::answerAndClose(const HttpResponse &response) {
    if (m_inTransaction) {
        // Ends the peek at a possible handshake, so the bytes read so far count as consumed.
        m_socket->commitTransaction();
        m_inTransaction = false;
    }
    // Refusals made here do not pass through finishRequest(), which counts the other requests.
    m_server->countHandled();
    send(response, true);
}

void HttpConnection::close() {
    m_phase = Phase::Closing;
    m_timer.stop();
    if (!m_ended && m_server) {
        m_ended = true;
        m_server->connectionEnded(this, m_peer);
    }
    // Deferred, because close() is also called from the socket's own signals and from methods that
    // are still running.
    deleteLater();
}

} // namespace kelmar::backend
