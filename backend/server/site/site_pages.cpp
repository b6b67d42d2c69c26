/*
 * Serves the local web site under /site/ and a POST endpoint that mails notices about join
 * requests. A page request either gets the password panel, whose script then calls the auth
 * endpoints from the browser, or an escaped placeholder for any other path. A notice request goes
 * through body checks, caller authentication and a database lookup, in that order, and only then
 * is a mail composed and handed to a second database call. The recipient and the names come from
 * the row the lookup returns; the body supplies only the notice type, the address to look up and
 * the free text.
 */
#include "site/site_pages.h"

#include "core/backend.h"
#include "core/caller.h"
#include "site/html_text.h"
#include "site/staff_pages.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace kelmar::backend {

namespace {

// The form and script that finish a mailed link: they read the session the verify redirect
// put into the fragment (never sent to any server), drop it from the address bar, and set the
// new password with it. A staff invitation carries token_hash in the query instead; it is
// exchanged for a session when the form is sent.
constexpr char kPasswordPanel[] = R"HTML(
<div class="card">
  <div id="intro"></div>
  <form id="form" hidden>
    <label for="password">New password</label>
    <input id="password" type="password" autocomplete="new-password">
    <label for="confirm">Confirm password</label>
    <input id="confirm" type="password" autocomplete="new-password">
    <button id="save" type="submit">Set password</button>
  </form>
  <div id="message" role="status"></div>
</div>
<script>
(function () {
  const backend = @BACKEND@, key = @KEY@, mode = @MODE@;
  const fragment = new URLSearchParams(location.hash.slice(1));
  const query = new URLSearchParams(location.search);
  if (location.hash)
    history.replaceState(null, '', location.pathname + location.search);
  const intro = document.getElementById('intro');
  const form = document.getElementById('form');
  const message = document.getElementById('message');
  const save = document.getElementById('save');
  let token = fragment.get('access_token');
  const type = fragment.get('type') || (query.get('type') || '').trim().toLowerCase();
  const tokenHash = (query.get('token_hash') || '').trim();

  function show(text, ok) { message.textContent = text; message.className = ok ? 'ok' : 'error'; }
  async function call(method, path, body, bearer) {
    const headers = { 'apikey': key, 'Content-Type': 'application/json' };
    if (bearer) headers['Authorization'] = 'Bearer ' + bearer;
    const reply = await fetch(backend + path, { method: method, headers: headers,
      body: body ? JSON.stringify(body) : undefined });
    let data = {};
    try { data = await reply.json(); } catch (e) {}
    return { ok: reply.ok, data: data };
  }
  function signOut() {
    if (token) call('POST', '/auth/v1/logout', null, token).catch(function () {});
    token = null;
  }

  if (fragment.get('error')) {
    intro.textContent = 'This link cannot be used.';
    show(fragment.get('error_description') || fragment.get('error'), false);
    return;
  }
  const wantsPassword = mode === 'reset' ? (token || tokenHash) :
    ((token && (type === 'invite' || type === 'recovery')) || (tokenHash && type));
  if (!wantsPassword) {
    if (token && type === 'signup') {
      intro.textContent = 'Your e-mail address is confirmed. You can now sign in to Kelmar.';
      signOut();
    } else if (token && type === 'email_change') {
      intro.textContent = 'Your new e-mail address is confirmed.';
      signOut();
    } else if (token) {
      intro.textContent = 'You are signed in. Return to the Kelmar app to continue.';
    } else {
      intro.textContent = mode === 'reset'
        ? 'Open this page from the link in your password-reset e-mail.'
        : 'This is the local stand-in for the Kelmar web site.';
    }
    return;
  }
  intro.textContent = type === 'invite' ? 'Choose a password for your new account.'
                                        : 'Choose a new password for your account.';
  form.hidden = false;
  form.addEventListener('submit', async function (event) {
    event.preventDefault();
    const password = document.getElementById('password').value;
    const confirm = document.getElementById('confirm').value;
    if (Array.from(password).length < 8) { show('Password must be at least 8 characters', false); return; }
    if (password !== confirm) { show('Passwords do not match', false); return; }
    save.disabled = true;
    try {
      if (!token && tokenHash) {
        const verified = await call('POST', '/auth/v1/verify',
          { type: type === 'recovery' ? 'recovery' : 'invite', token_hash: tokenHash });
        if (!verified.ok) { show(verified.data.msg || 'This link has expired.', false); return; }
        token = verified.data.access_token;
      }
      const result = await call('PUT', '/auth/v1/user', { password: password }, token);
      if (result.ok) {
        form.hidden = true;
        show('Your password has been set. You can now sign in to Kelmar with it.', true);
        signOut();
      } else {
        show(result.data.msg || result.data.message || 'The password could not be set.', false);
      }
    } catch (e) {
      show('The backend cannot be reached. Please try again.', false);
    } finally {
      save.disabled = false;
    }
  });
})();
</script>
)HTML";

// The panel's script branches on `mode`. With "reset", any access token or token_hash opens the
// form; otherwise an access token needs the type invite or recovery, and a token_hash needs some
// type. Without a match the script only shows a message, and it signs out after a signup or e-mail
// change confirmation.
QString passwordPanel(const Backend &backend, const QString &mode) {
    QString html = QString::fromUtf8(kPasswordPanel);
    // The placeholders stand unquoted in the script because scriptString brings the quotes: mode
    // becomes "reset" with its quotation marks. A placeholder renamed in the panel must be renamed
    // here too.
    html.replace(QLatin1String("@BACKEND@"), scriptString(backend.url()));
    // The script sends this key as the apikey header, and anyone who opens the page can read it,
    // so no secret key may take its place.
    html.replace(QLatin1String("@KEY@"), scriptString(QString::fromLatin1(backend.anonKey())));
    html.replace(QLatin1String("@MODE@"), scriptString(mode));
    return html;
}

// Expects a finished body, as only the title is escaped further down.
HttpResponse page(const QString &title, const QString &body) {
    HttpResponse r = HttpResponse::text(200, htmlPage(title, body), "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    // The page address may carry a token_hash in its query, which must not travel on as a
    // referrer; the next header keeps other sites from framing the password form.
    r.setHeader("Referrer-Policy", "no-referrer");
    r.setHeader("X-Frame-Options", "DENY");
    return r;
}

// Sections without a fixed title derive one from the URL: "join-us" gives "Join us". The result is
// therefore request text and must be escaped before it enters HTML.
QString titleFor(const QString &section) {
    if (section == QLatin1String("terms"))
        return QStringLiteral("Terms of Service");
    if (section == QLatin1String("privacy"))
        return QStringLiteral("Privacy Policy");
    if (section == QLatin1String("blog"))
        return QStringLiteral("Learning Lab");
    if (section == QLatin1String("staff"))
        return QStringLiteral("Staff");
    QString t = section;
    t.replace('-', ' ');
    // Indexing the first character of an empty string would be out of range.
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

// The path is taken by value so that the coroutine owns its copy once the route lambda has
// returned.
QCoro::Task<HttpResponse> sitePage(const Backend *backend, QString path) {
    // Cuts the five characters of the prefix, then all outer slashes: "/site//terms/" becomes
    // "//terms/" and then "terms".
    QString rest = path.mid(int(qstrlen("/site")));
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    while (rest.endsWith('/'))
        rest.chop(1);

    // Both "/site/" and "/site//" end up here. The script compares the mode only with "reset", so
    // "index" selects its general behaviour.
    if (rest.isEmpty()) {
        co_return page(QStringLiteral("Kelmar"),
                       QStringLiteral("<h1>Kelmar</h1>") + passwordPanel(*backend, "index"));
    }
    // The whole remainder must match, so "reset-password/x" gets the placeholder instead.
    if (rest == QLatin1String("reset-password")) {
        co_return page(QStringLiteral("Reset password"), QStringLiteral("<h1>Reset password</h1>") +
                                                             passwordPanel(*backend, "reset"));
    }
    // Only the first segment decides the title: "blog/some/post" is titled "Learning Lab". Unknown
    // sections also answer 200.
    const QString section = rest.section('/', 0, 0);
    const QString title = titleFor(section);
    co_return page(title, QStringLiteral("<h1>%1</h1><div class=\"card\"><p>This is a placeholder "
                                         "page of the local backend for <code>%2</code>.</p>"
                                         "<p class=\"muted\">The real web site is not part of "
                                         "the local set-up.</p></div>")
                              .arg(htmlEscape(title), htmlEscape(path)));
}

// The site's e-mail endpoint for join-request notices ({to, type, data}). Only a signed-in
// active administrator or secretary sends them (the app's access token as bearer), only to an
// address with a pending request at the sender's own association, within a limit per sender;
// the names and the association in the mail come from the request's rows, never from the body.
constexpr qint64 kMaxNoticeBody = 16 * 1024;
// Counted in UTF-16 units. Even if each one is written as a six-byte JSON escape, 2000 units take
// 12000 bytes and fit the 16384-byte body limit.
constexpr int kMaxNoticeText = 2000;

// An empty error text selects the success shape whatever the status is, so a failure must always
// pass a text.
HttpResponse noticeReply(int status, const QString &error = {}) {
    if (error.isEmpty())
        return HttpResponse::json(status, QJsonObject{{"success", true}});
    return HttpResponse::json(status, QJsonObject{{"success", false}, {"error", error}});
}

// A text value of `data`, trimmed and cut; line breaks only where `multiLine`.
QString noticeText(const QJsonObject &data, const char *key, int maxLen, bool multiLine = false) {
    // A missing key or a value that is not a string reads as empty.
    QString s = data.value(QLatin1String(key)).toString();
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    // A whole run of breaks turns into one space, so "a", CR, LF, "b" becomes "a b".
    if (!multiLine)
        s.replace(breaks, QStringLiteral(" "));
    // Trimming comes before the cut, so leading blanks do not use up the limit.
    return s.trimmed().left(maxLen);
}

// The request is held by value because the handler suspends at the database calls and must not
// depend on the route's copy.
QCoro::Task<HttpResponse> sendNotice(Backend *backend, HttpRequest request) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    // An array is valid JSON too, hence the separate test for an object.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        co_return noticeReply(400, QStringLiteral("The body must be a JSON object."));
    const QJsonObject body = doc.object();
    const QString to = body.value(QLatin1String("to")).toString().trimmed();
    const QString type = body.value(QLatin1String("type")).toString();
    const QJsonObject data = body.value(QLatin1String("data")).toObject();
    // Only a rough check of the shape; whether the address may receive a notice is decided by the
    // lookup below.
    if (to.isEmpty() || to.size() > 254 || !to.contains('@'))
        co_return noticeReply(400, QStringLiteral("A recipient is required."));
    // From here on, anything that is not "query" is treated as a rejection, so a third type would
    // need its own branch below as well.
    if (type != QLatin1String("rejection") && type != QLatin1String("query"))
        co_return noticeReply(400, QStringLiteral("Unknown notice type."));

    const std::variant<Caller, HttpResponse> who =
        authenticate(*backend, request, KeyRule::Optional);
    // The order matters: std::get throws if the variant holds a response, so that case is tested
    // first. Whatever response authentication gave, the client gets a 401 in this endpoint's own
    // shape.
    if (std::holds_alternative<HttpResponse>(who) || !std::get<Caller>(who).hasUser())
        co_return noticeReply(401, QStringLiteral("Sign in to send this notice."));
    const bool query = type == QLatin1String("query");
    // The sender's id comes from the authenticated caller, so nothing in the body can name another
    // sender.
    const QList<PgParam> findParams{std::get<Caller>(who).userId, to};
    auto runTask = backend->pool().run(
        serviceIdentity(), "select kelmar.site_notice_request($1::uuid, $2)::text", findParams);
    PgResult found = co_await runTask;
    if (!found.ok()) {
        // The database function signals refusals through its own SQL states. The messages of these
        // two reach the client word for word and must be written for it; other errors are logged
        // and answered with a general text.
        const QString state = found.error->sqlState;
        if (state == QLatin1String("P0403"))
            co_return noticeReply(403, found.error->message);
        if (state == QLatin1String("P0429"))
            co_return noticeReply(429, found.error->message);
        qWarning("notice recipient check failed: %s", qPrintable(found.error->message));
        co_return noticeReply(500, QStringLiteral("The notice could not be sent."));
    }
    // No row and a null result are treated alike: there is no request that this sender may write
    // about.
    if (found.rowCount() == 0 || found.isNull(0, 0))
        co_return noticeReply(403, QStringLiteral("No pending request of this address matches."));
    const QJsonObject stored = QJsonDocument::fromJson(found.value(0, 0)).object();
    const QString name = stored.value(QLatin1String("association_name")).toString();

    const QString firstName = stored.value(QLatin1String("first_name")).toString();
    QString subject;
    QString text;
    // A question without a message is refused, while a rejection may go out without a reason.
    if (query) {
        const QString message = noticeText(data, "query_message", kMaxNoticeText, true);
        if (message.isEmpty())
            co_return noticeReply(400, QStringLiteral("query_message is required."));
        subject = QStringLiteral("A question about your request to join %1").arg(name);
        // One call fills all three places, so a "%1" typed into the message is not mistaken for a
        // placeholder.
        text = QStringLiteral("Hello %1,\n\nthe administrator of %2 has a question about your "
                              "membership request:\n\n%3\n\nPlease answer by replying to the "
                              "association.")
                   .arg(firstName, name, message);
    } else {
        const QString reason = noticeText(data, "reason", kMaxNoticeText, true);
        subject = QStringLiteral("Your request to join %1").arg(name);
        text = QStringLiteral("Hello %1,\n\nyour request to join %2 was not accepted.")
                   .arg(firstName, name);
        // The reason is formatted separately and appended, so an empty one leaves no dangling
        // "Reason:" line.
        if (!reason.isEmpty())
            text += QStringLiteral("\n\nReason: %1").arg(reason);
    }
    // Only the type and the association go into the payload; the free text is stored in the mail
    // text alone.
    const QJsonObject payload{{"type", type}, {"association_name", name}};
    // The list must follow the order $1 to $6 of the call below. The mail goes to the address
    // stored with the request, not to the spelling in the body.
    const QList<PgParam> mailParams{
        stored.value(QLatin1String("email")).toString(),
        subject,
        text,
        QString(),
        QStringLiteral("notice"),
        QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))};
    auto runTask2 = backend->pool().run(
        serviceIdentity(), "select kelmar.send_logged_mail($1, $2, $3, $4, $5, $6::jsonb)",
        mailParams);
    PgResult mailed = co_await runTask2;
    if (!mailed.ok()) {
        qWarning("queueing a notice failed: %s", qPrintable(mailed.error->message));
        co_return noticeReply(500, QStringLiteral("The notice could not be sent."));
    }
    // Success means that the database call went through; it says nothing about delivery.
    co_return noticeReply(200);
}

} // namespace

void installSitePages(Backend &backend) {
    // The pages only read from the backend and get a const pointer; the notice handler needs the
    // writable one taken further down.
    const Backend *b = &backend;
    backend.http().route(
        {"GET", "HEAD"}, QStringLiteral("/site/"),
        [b](HttpRequest r) { return sitePage(b, r.path); }, sameOrigin());
    // Starts from the same options as the pages, then changes the body limit and the error shape
    // for this route only.
    RouteOptions notices = sameOrigin();
    notices.bodyLimit = [](HttpRequest) -> QCoro::Task<qint64> {
        co_return kMaxNoticeBody;
    };
    // Keeps the status of a refused response but replaces its content, so the client can parse it
    // like the handler's own replies.
    notices.errorShape = [](const HttpRequest &, const HttpResponse &refused) {
        return noticeReply(refused.status, QStringLiteral("The request was refused."));
    };
    Backend *writable = &backend;
    // This path also lies under "/site/", but the page route takes only GET and HEAD, so the
    // methods keep the two apart.
    backend.http().route(
        {"POST"}, QStringLiteral("/site/api/send-email.php"),
        [writable](HttpRequest r) { return sendNotice(writable, std::move(r)); }, notices);
    installStaffPages(backend);
}

} // namespace kelmar::backend
