/*
 * Answers three calls made before a session exists: registering an association, announcing it to
 * platform staff, and checking a staff sign-in. Each handler validates the request first, then
 * runs its SQL under the service identity and turns the result into an HTTP answer. Registration
 * comes before its notice, since the notice is built from the record the backend kept and not from
 * the request. The handlers share one OnboardingFunctions object, whose state is the limiter that
 * counts staff sign-in checks per e-mail address.
 */
#include "functions/onboarding_functions.h"

#include "auth/auth_service.h"
#include "auth/jwt.h"
#include "core/backend.h"
#include "core/caller.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

#include <memory>

namespace kelmar::backend {

namespace {

// Used both when the password query says no and when the trial sign-in fails, so the two refusals
// read the same to the client.
const QString kInvalidLogin = QStringLiteral("Invalid login credentials");

// A text field of the body: present, a string, within `maxLen`, and not blank when required.
// The value is kept as sent (the form sends it untrimmed).
QString textField(const QJsonObject &body, const char *key, int maxLen, bool required,
                  QString *error) {
    const QJsonValue v = body.value(QLatin1String(key));
    // An optional field may be empty but must still be sent as a string: with `required` false, ""
    // passes, while a missing key or a number is reported as required.
    if (!v.isString()) {
        *error = QStringLiteral("%1 is required").arg(QLatin1String(key));
        return {};
    }
    // The blank and over-long cases set the error and still return the text, so callers have to
    // test `error`, not the returned value.
    const QString s = v.toString();
    if (required && s.trimmed().isEmpty())
        *error = QStringLiteral("%1 must not be empty").arg(QLatin1String(key));
    else if (s.size() > maxLen)
        *error = QStringLiteral("%1 is too long").arg(QLatin1String(key));
    return s;
}

// "YYYY-MM-DD", optionally with a time of day and fraction, never an offset: the form sends the
// year's first day at local midnight. Null when absent or null.
QString establishmentDate(const QJsonObject &body, QString *error) {
    // A null string with no error means that no date was given, and registerAssociation turns it
    // into an SQL null. A refused value also returns a null string, but with `error` set.
    const QJsonValue v = body.value(QLatin1String("establishment_date"));
    if (v.isNull() || v.isUndefined())
        return {};
    // Groups 1 to 3 hold year, month and day; 5, 6 and 8 hold hour, minute and second. The others
    // wrap the optional parts, so adding a group shifts the numbers used below.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(T(\d{2}):(\d{2})(:(\d{2})(\.\d{1,6})?)?)?$)"));
    const QRegularExpressionMatch m = shape.match(v.toString());
    const int thisYear = QDate::currentDate().year();
    // The pattern tests only the shape, so QDate has to reject days such as 2023-02-30. Groups
    // missing from a date without a time convert to 0 and pass the range checks. The year may run
    // from 1000 to next year: during 2030, 2031 passes and 2032 is refused.
    if (!v.isString() || !m.hasMatch() ||
        !QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid() ||
        m.captured(1).toInt() < 1000 || m.captured(1).toInt() > thisYear + 1 ||
        m.captured(5).toInt() > 23 || m.captured(6).toInt() > 59 || m.captured(8).toInt() > 59) {
        *error =
            QStringLiteral("establishment_date must be a date such as 1990-01-01T00:00:00.000");
        return {};
    }
    return v.toString();
}

// A failed statement: a fault of the database itself as every route answers it, anything else
// with the database's message.
HttpResponse databaseFailure(const PgError &error) {
    // Database faults keep the status and text shared by the routes; the remaining errors become a
    // 500 that carries the database's message.
    if (const auto fault = databaseFault(error))
        return functionError(fault->status, fault->text);
    return functionError(500, error.message);
}

HttpResponse okReply() {
    return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

} // namespace

OnboardingFunctions::OnboardingFunctions()
    : m_syncAttempts(kMaxSyncAttempts, kSyncWindowMs) {}

QCoro::Task<HttpResponse> OnboardingFunctions::registerAssociation(FunctionCall call) {
    if (call.request.method != "POST")
        co_return functionError(405, QStringLiteral("Method not allowed"));
    QString error;
    const QJsonObject &b = call.body;
    const QString name = textField(b, "name", 200, true, &error);
    // Once a field has failed, the later ones are skipped, so the client is told of the first
    // problem and a later check cannot overwrite its message.
    const QString type = error.isEmpty() ? textField(b, "type", 100, true, &error) : QString();
    const QString phone = error.isEmpty() ? textField(b, "phone", 40, false, &error) : QString();
    const QString state = error.isEmpty() ? textField(b, "state", 100, false, &error) : QString();
    const QString country = error.isEmpty() ? textField(b, "country", 3, false, &error) : QString();
    const QString currency =
        error.isEmpty() ? textField(b, "currency", 3, true, &error) : QString();
    const QString established = error.isEmpty() ? establishmentDate(b, &error) : QString();
    // The whole group is optional, so an empty country passes, as do "DE" and "DEU". The currency
    // has no such option and needs exactly three letters.
    static const QRegularExpression countryCode(QStringLiteral("^([A-Za-z]{2,3})?$"));
    static const QRegularExpression currencyCode(QStringLiteral("^[A-Za-z]{3}$"));
    if (error.isEmpty() && !countryCode.match(country).hasMatch())
        error = QStringLiteral("country must be a country code");
    if (error.isEmpty() && !currencyCode.match(currency).hasMatch())
        error = QStringLiteral("currency must be a currency code");
    if (!error.isEmpty())
        co_return functionError(400, error);

    // There is no session to act for, so the service identity runs the statement, but it carries
    // the caller's time zone. The date has no offset, and PostgreSQL reads such text in the
    // session's zone when casting to timestamptz. Midnight on 1990-01-01 at UTC+2 is 22:00 UTC on
    // 1989-12-31, so the wrong zone could move the founding year.
    DbIdentity identity = serviceIdentity();
    identity.timeZone = call.caller.identity.timeZone;
    const QString window = QStringLiteral("%1 minutes").arg(kRegistrationWindowMinutes);
    // Whoever registers gets the secret that makes their own sign-up the administrator; the
    // association's id alone is public and grants nothing.
    const QByteArray claimSecret = randomToken(32);
    // The order must follow $1 to $11 in the statement below. The database receives the digest of
    // the claim secret, while the plain secret goes back to the client in the reply.
    const QList<PgParam> params{name,
                                type,
                                established.isNull() ? PgParam::nullValue() : PgParam(established),
                                phone,
                                state,
                                country,
                                currency,
                                clientAddress(call.request),
                                kMaxRegistrationsPerAddress,
                                window,
                                AuthService::digest(claimSecret)};
    auto runTask = call.backend->pool().run(
        identity,
        "select kelmar.register_association($1, $2, $3::timestamptz, $4, $5, $6, $7, $8, "
        "$9::integer, $10::interval, $11)",
        params);
    PgResult r = co_await runTask;
    if (!r.ok()) {
        // P0429 is the SQLSTATE by which the procedure reports that the address has used up its
        // registrations: 10 within 60 minutes, as passed in $9 and $10.
        if (r.error->sqlState == QLatin1String("P0429"))
            co_return functionError(
                429, QStringLiteral("Too many registrations from this address. Please try again "
                                    "later."));
        // In PostgreSQL, class 22 covers data exceptions and class 23 constraint violations. Both
        // come from the values sent, so they answer 400 instead of a server error.
        const bool badInput = r.error->sqlState.startsWith(QLatin1String("22")) ||
                              r.error->sqlState.startsWith(QLatin1String("23"));
        if (badInput)
            co_return functionError(400, r.error->message);
        co_return databaseFailure(*r.error);
    }
    // The procedure returns its answer as JSON in a single column. The secret is added here
    // because the database was given only its digest.
    QJsonObject reply = QJsonDocument::fromJson(r.value(0, 0)).object();
    reply.insert(QStringLiteral("claim_secret"), QString::fromLatin1(claimSecret));
    co_return HttpResponse::json(200, reply);
}

QCoro::Task<HttpResponse> OnboardingFunctions::notifySignup(FunctionCall call) {
    if (call.request.method != "POST")
        co_return functionError(405, QStringLiteral("Method not allowed"));
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    // A missing or non-string value becomes an empty string, which fails the pattern and gets the
    // same 400 as a malformed id.
    const QString associationId = call.body.value(QLatin1String("associationId")).toString();
    if (!uuid.match(associationId).hasMatch())
        co_return functionError(400, QStringLiteral("associationId is required"));

    // The notice is told from what the backend recorded, not from the request: one notice per
    // registration, only once its administrator signed up and only shortly after it.
    Backend &backend = *call.backend;
    const QList<PgParam> params{associationId};
    auto runTask = backend.pool().run(
        serviceIdentity(), "select * from kelmar.take_registration_notice($1::uuid)", params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return databaseFailure(*r.error);
    // An empty result is a normal outcome, for example when the notice was already taken, and it
    // ends the call before any mail is built.
    if (r.rowCount() == 0)
        co_return functionError(404, QStringLiteral("No new registration to announce"));

    // Reads a column of the first row by name. It is used only after the empty result has been
    // ruled out, and it refers to `r`, which must stay alive while the lines are built.
    auto field = [&r](const char *column) {
        return r.text(0, r.column(column));
    };
    const QString associationName = field("association_name");
    // Trimming each part and then the joined text leaves no stray space when one name is missing:
    // "Ada" and "" give "Ada".
    const QString adminName =
        (field("admin_first_name").trimmed() + ' ' + field("admin_last_name").trimmed()).trimmed();
    QStringList lines{
        QStringLiteral("A new association has registered on the platform."),
        QString(),
        QStringLiteral("Association: %1").arg(associationName),
        QStringLiteral("Type: %1").arg(field("association_type")),
        QStringLiteral("Established: %1")
            .arg(r.isNull(0, r.column("establishment_year")) ? QStringLiteral("not given")
                                                             : field("establishment_year")),
        QStringLiteral("Phone: %1").arg(field("association_phone")),
        QStringLiteral("State or region: %1").arg(field("state")),
        QStringLiteral("Country: %1").arg(field("country")),
        QStringLiteral("Currency: %1").arg(field("currency")),
        QString(),
        QStringLiteral("Administrator: %1").arg(adminName),
        QStringLiteral("E-mail: %1").arg(field("admin_email")),
        QStringLiteral("Phone: %1").arg(field("admin_phone")),
        QStringLiteral("Registered at: %1").arg(field("registered_at")),
    };
    const QString subject = QStringLiteral("New association registered: %1").arg(associationName);
    const QString body = lines.join('\n');

    // A staff row with a null status counts as active, and case and surrounding spaces are
    // ignored, so " Active " matches as well. The is_active flag must be true in addition.
    auto runTask2 = backend.pool().run(
        serviceIdentity(),
        "select s.email from public.super_admins s where s.is_active "
        "and lower(btrim(coalesce(s.status, 'active'))) = 'active' order by s.created_at");
    PgResult staff = co_await runTask2;
    if (!staff.ok())
        co_return databaseFailure(*staff.error);
    AuthService *auth = AuthService::of(backend);
    if (!auth)
        co_return functionError(503, QStringLiteral("Mail is not available"));
    // Each recipient gets a separate mail, so staff addresses are not shown to one another. With
    // no active staff the loop does nothing and the call still succeeds.
    for (int i = 0; i < staff.rowCount(); ++i) {
        const QString to = staff.text(i, 0);
        const QString noLink;
        const QString kind = QStringLiteral("notice");
        co_await auth->queueMail(to, subject, body, noLink, kind);
    }
    co_return okReply();
}

QCoro::Task<HttpResponse> OnboardingFunctions::syncStaffSignIn(FunctionCall call) {
    if (call.request.method != "POST")
        co_return functionError(405, QStringLiteral("Method not allowed"));
    const QJsonValue emailValue = call.body.value(QLatin1String("email"));
    const QJsonValue passwordValue = call.body.value(QLatin1String("password"));
    // The normalized address serves as limiter key, query parameter and sign-in name, so all three
    // steps speak of the same account.
    const QString email = AuthService::normalizeEmail(emailValue.toString());
    const QString password = passwordValue.toString();
    // This comes before the limiter, so a malformed request does not use up one of the address's
    // attempts. It also bounds the text handed to the password hash to 1024 characters.
    if (!emailValue.isString() || !passwordValue.isString() || email.isEmpty() ||
        password.isEmpty() || password.size() > 1024)
        co_return functionError(400, QStringLiteral("email and password are required"));

    // Every attempt counts, successful or not: this is a password oracle for staff addresses.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (!m_syncAttempts.allows(email, nowMs))
        co_return functionError(429, QStringLiteral("Too many attempts. Please try again later."));
    // Recorded before the first suspension point, so a request waiting on the database has already
    // been counted when the next one for the same address is checked.
    m_syncAttempts.recordFailure(email, nowMs);

    // An existing, active staff account whose stored password matches the typed one; the same
    // answer whether the address is unknown, not staff, inactive or the password wrong. The
    // password is hashed in every case (against a throw-away salt when there is no account), so
    // the time taken does not tell staff addresses from others.
    Backend &backend = *call.backend;
    const QList<PgParam> params{email, password};
    // crypt with the stored hash as its salt yields that same hash when the password is right. The
    // left join from a one-row table returns a row even for an unknown address; the fresh hash is
    // then compared with '' and gives false.
    auto runTask = backend.pool().run(
        serviceIdentity(),
        "select extensions.crypt($2, coalesce(u.encrypted_password, "
        "         extensions.gen_salt('bf', 10))) = coalesce(u.encrypted_password, ''), "
        "       exists (select 1 from public.super_admins s where s.auth_user_id = u.id "
        "               and s.is_active and lower(btrim(coalesce(s.status, 'active'))) = 'active') "
        "from (select 1) as one left join auth.users u on lower(u.email) = $1",
        params);
    PgResult r = co_await runTask;
    if (!r.ok() || r.rowCount() != 1)
        co_return functionError(500, QStringLiteral("Could not check the account"));
    // PostgreSQL writes a true boolean as "t" in text form. Password match and staff membership
    // are tested together, so the reply does not reveal which one failed.
    if (r.value(0, 0) != "t" || r.value(0, 1) != "t")
        co_return functionError(401, kInvalidLogin);

    // Nothing needs repairing here: staff logins are made by the staff management. Answer 2xx
    // only when a sign-in with these credentials goes through now (confirmed, not banned); the
    // trial session is closed again at once.
    AuthService *auth = AuthService::of(backend);
    if (!auth)
        co_return functionError(503, QStringLiteral("Sign-in is not available"));
    const QString client = clientAddress(call.request);
    AuthResult<AuthSession> session = co_await auth->signInWithPassword(email, password, client);
    if (!session.ok())
        co_return functionError(401, kInvalidLogin);
    const QByteArray accessToken = session.value.accessToken;
    // The sign-in result is used here only for its token, and logout needs a user id and a session
    // id, so both are read back from that token.
    AuthResult<TokenUser> user = co_await auth->userFromToken(accessToken);
    if (user.ok() && !user.value.sessionId.isEmpty()) {
        const QString scope = QStringLiteral("local");
        co_await auth->logout(user.value.userId, user.value.sessionId, scope);
    }
    co_return okReply();
}

void registerOnboardingFunctions(FunctionRegistry &registry) {
    // Each lambda holds a copy of the shared pointer, which keeps the object alive for as long as
    // the handlers exist. One object for all calls also matters to the limiter: a new one per
    // request would start counting from zero.
    auto functions = std::make_shared<OnboardingFunctions>();
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(
        QStringLiteral("association-registration"),
        [functions](FunctionCall call) { return functions->registerAssociation(std::move(call)); },
        anyone);
    registry.add(
        QStringLiteral("association-signup-notify"),
        [functions](FunctionCall call) { return functions->notifySignup(std::move(call)); },
        anyone);
    registry.add(
        QStringLiteral("super-admin-auth-sync"),
        [functions](FunctionCall call) { return functions->syncStaffSignIn(std::move(call)); },
        anyone);
}

} // namespace kelmar::backend
