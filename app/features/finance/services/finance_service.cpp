// FinanceService: the caller and their association, the payment settings, and the notices,
// activity entries and member reads every concern uses. Each concern has a file of its own:
// finance_dues, finance_invoices, finance_payments, finance_campaigns, finance_dashboards and
// finance_stripe_calls.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "core/services/service_support.h"
#include "core/time/association_time.h"
#include "features/finance/services/finance_service_support.h"

#include <QElapsedTimer>

#include <memory>

namespace kelmar::finance {

using namespace support;

FinanceService::FinanceService(core::BackendClient *client, NotificationService *notifications,
                               ActivityLogService *activity)
    : m_client(client)
    , m_notifications(notifications)
    , m_activity(activity) {}

core::BackendClient &FinanceService::db() const {
    return service_support::resolveClient(m_client);
}

// The caller ---------------------------------------------------------------------------------

namespace {

// The caller's context as the session last read it. It is dropped when the session signs in,
// out or updates its user, when the client goes, after `kHeldContextMs`, and after a finance
// load fails (a changed role or association then shows on the next load).
constexpr qint64 kHeldContextMs = 5 * 60 * 1000;
// A manager's run of the automation is not repeated within this interval, the server job's own:
// a run inside it finds what the last one left, unless the session wrote since (every write of
// this service forgets the run).
constexpr qint64 kAutomationIntervalMs = 60 * 1000;

struct HeldContext {
    const core::AuthClient *auth = nullptr;
    QString userId;
    FinanceAccessContext context;
    QElapsedTimer age;
    QElapsedTimer automationRun; // invalid: none since the last write
    // Owns the connections to `auth`: they end with the held context.
    std::unique_ptr<QObject> watch;
};

std::optional<HeldContext> &heldContext() {
    static std::optional<HeldContext> held;
    return held;
}

HeldContext *heldFor(const core::AuthClient &auth, const QString &userId) {
    std::optional<HeldContext> &held = heldContext();
    if (held && held->auth == &auth && held->userId == userId && held->age.isValid() &&
        held->age.elapsed() < kHeldContextMs)
        return &*held;
    return nullptr;
}

void holdContext(const core::AuthClient &auth, const FinanceAccessContext &context) {
    std::optional<HeldContext> &held = heldContext();
    held.reset();
    held.emplace();
    held->auth = &auth;
    held->userId = context.userId;
    held->context = context;
    held->age.start();
    held->watch = std::make_unique<QObject>();
    QObject::connect(&auth, &core::AuthClient::authStateChanged, held->watch.get(),
                     [](core::AuthChangeEvent event) {
                         if (event != core::AuthChangeEvent::TokenRefreshed)
                             FinanceService::forgetSessionReads();
                     });
    QObject::connect(&auth, &QObject::destroyed, held->watch.get(),
                     [] { FinanceService::forgetSessionReads(); });
}

// Whether `call` ended without a failure.
template<class T> QCoro::Task<bool> succeeded(QCoro::Task<T> call) {
    try {
        co_await std::move(call);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace

void FinanceService::forgetSessionReads() {
    // Deleting the watch from inside one of its own connections is left to the event loop.
    if (std::optional<HeldContext> &held = heldContext(); held && held->watch)
        held->watch.release()->deleteLater();
    heldContext().reset();
}

QCoro::Task<FinanceAccessContext> FinanceService::getAccessContext() const {
    const std::optional<core::User> user = db().auth().currentUser();
    if (!user || user->id.isEmpty())
        throw FinanceException(
            QStringLiteral("Your session has expired. Please sign in again to continue."));
    if (const HeldContext *held = heldFor(db().auth(), user->id))
        co_return held->context;
    // The association's name and currency come embedded: one round trip for the caller.
    auto userQuery = db().from("users")
                         .select("id, association_id, role_slug, first_name, last_name, "
                                 "avatar_url, email, associations(id, name, currency)")
                         .eq("id", user->id);
    const std::optional<QJsonObject> row = co_await userQuery.maybeSingle();
    if (!row || read::text(row->value("association_id")).isEmpty())
        throw FinanceException(
            QStringLiteral("We could not resolve your association context right now."));
    FinanceAccessContext c;
    c.userId = user->id;
    c.associationId = read::text(row->value("association_id"));
    const QJsonValue assoc = row->value("associations");
    if (assoc.isObject()) {
        c.associationName = read::text(assoc["name"], c.associationName);
        c.currency = read::text(assoc["currency"], c.currency);
    }
    c.roleSlug = read::text(row->value("role_slug"), QStringLiteral("member")).toLower();
    c.displayName =
        _displayName(read::text(row->value("first_name")), read::text(row->value("last_name")));
    if (c.displayName == QLatin1String("Association member"))
        c.displayName = read::text(QJsonValue(user->email), QStringLiteral("Association user"));
    if (row->value("avatar_url").isString())
        c.avatarUrl = row->value("avatar_url").toString();
    // Held only while the same user is signed in on this client as when the read went out.
    const std::optional<core::User> now = db().auth().currentUser();
    if (now && now->id == c.userId)
        holdContext(db().auth(), c);
    co_return c;
}

void FinanceService::_assertManager(const FinanceAccessContext &context) {
    if (!context.canManageFinance())
        throw FinanceException(kManagerOnly);
}

QCoro::Task<PlatformFeeConfig> FinanceService::_fetchPlatformFeeConfig() const {
    PlatformFeeConfig config;
    try {
        auto q = db().from("kelmar_platform_fee_config")
                     .select("percentage_fee,fixed_fee")
                     .eq("is_active", true)
                     .order("effective_from", false)
                     .limit(1);
        const std::optional<QJsonObject> row = co_await q.maybeSingle();
        if (row) {
            config.basisPoints = read::nullableCents(row->value("percentage_fee")).value_or(150);
            config.fixedCents = read::cents(row->value("fixed_fee"));
        }
    } catch (...) {
        config = PlatformFeeConfig{};
    }
    co_return config;
}

QCoro::Task<StripeConnectAccountModel>
FinanceService::_fetchStripeConnectAccount(QString associationId) const {
    try {
        auto q = db().from("association_payment_accounts")
                     .select("*")
                     .eq("association_id", associationId);
        const std::optional<QJsonObject> row = co_await q.maybeSingle();
        co_return row ? StripeConnectAccountModel::fromMap(*row) : StripeConnectAccountModel{};
    } catch (...) {
        co_return StripeConnectAccountModel{};
    }
}

QCoro::Task<AssociationPaymentSettingsModel> FinanceService::fetchPaymentSettings() const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_return co_await _fetchPaymentSettings(c);
}

QCoro::Task<AssociationPaymentSettingsModel>
FinanceService::_fetchPaymentSettings(FinanceAccessContext c) const {
    auto feeRead = _fetchPlatformFeeConfig();
    auto accountRead = _fetchStripeConnectAccount(c.associationId);
    auto q =
        db().from("association_payment_settings").select("*").eq("association_id", c.associationId);
    auto settingsRead = q.rows();
    const PlatformFeeConfig fee = co_await feeRead;
    const StripeConnectAccountModel account = co_await accountRead;
    const QJsonArray rows = co_await settingsRead;
    const std::optional<QJsonObject> row =
        rows.isEmpty() ? std::nullopt : std::optional<QJsonObject>(rows.first().toObject());
    AssociationPaymentSettingsModel s =
        row ? AssociationPaymentSettingsModel::fromMap(*row, c.associationId, c.currency, account)
            : AssociationPaymentSettingsModel::empty(c.associationId, c.currency);
    s.acceptsStripe = account.isConnected();
    s.stripeConnectAccount = account;
    s.platformFeeBasisPoints = fee.basisPoints;
    s.platformFeeFixed = fee.fixedCents;
    s.platformFeeWaived = false;
    co_return s;
}

qint64 FinanceService::_calculatePlatformFee(const AssociationPaymentSettingsModel &settings,
                                             qint64 amount) {
    return roundedDivide(amount * settings.platformFeeBasisPoints, 10000) +
           settings.platformFeeFixed;
}

// Automation, notices and the activity log ---------------------------------------------------

QCoro::Task<> FinanceService::_runFinanceAutomation(FinanceAccessContext context) const {
    if (!context.canManageFinance())
        co_return;
    if (const HeldContext *held = heldFor(db().auth(), context.userId);
        held && held->automationRun.isValid() &&
        held->automationRun.elapsed() < kAutomationIntervalMs)
        co_return;
    auto q = db().rpc("run_finance_automation");
    co_await q.execute();
    if (HeldContext *held = heldFor(db().auth(), context.userId))
        held->automationRun.start();
}

bool FinanceService::holdsCallerContext() const {
    const std::optional<core::User> user = db().auth().currentUser();
    return user && heldFor(db().auth(), user->id);
}

QCoro::Task<FinanceAccessContext> FinanceService::_contextWithAutomation() const {
    // The server refuses the run to anyone but a finance manager of an open association, as the
    // client would, so it can go before the caller is known; only a manager's run counts.
    auto runQuery = db().rpc("run_finance_automation");
    auto run = succeeded(runQuery.execute());
    auto read = getAccessContext();
    std::exception_ptr failure;
    FinanceAccessContext c;
    try {
        c = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool ran = co_await std::move(run);
    if (failure)
        std::rethrow_exception(failure);
    if (ran && c.canManageFinance())
        if (HeldContext *held = heldFor(db().auth(), c.userId))
            held->automationRun.start();
    co_return c;
}

void FinanceService::_ownWrite() {
    if (std::optional<HeldContext> &held = heldContext())
        held->automationRun.invalidate();
}

QCoro::Task<> FinanceService::_safeCreateNotification(QString actionUrl, QString associationId,
                                                      QString message, QString title,
                                                      QString userId, QJsonObject data) const {
    try {
        NotificationService &n =
            m_notifications ? *m_notifications : NotificationService::instance();
        // Named arguments of the exact parameter types: converting them inside the awaited call
        // is what g++ 12 mishandles in coroutine frames.
        const QString actionType = QStringLiteral("finance"), type = QStringLiteral("invoice");
        const std::optional<QJsonObject> payload = data;
        const std::optional<QString> url = actionUrl;
        co_await n.createNotification(actionType, associationId, payload, message, title, type,
                                      userId, url);
    } catch (...) {
    }
}

QDateTime FinanceService::_advanceDate(const QDateTime &date, FinanceFrequency frequency,
                                       std::optional<int> customDays) {
    return advanceFinanceDate(date, frequency, customDays, core::AssociationTime::calendarZone());
}

QCoro::Task<> FinanceService::_log(FinanceAccessContext context, QString action,
                                   QString description, QString entityId, QString entityType,
                                   QString iconType, QString entityName, QJsonObject metadata,
                                   QString severity) const {
    try {
        ActivityLogService &log = m_activity ? *m_activity : ActivityLogService::instance();
        ActivityLogOptions options;
        options.entityName = entityName;
        options.metadata = metadata;
        options.severity = severity;
        options.userAvatar = context.avatarUrl;
        co_await log.logActivity(action, context.associationId, description, entityId, entityType,
                                 iconType, context.userId, context.displayName, options);
    } catch (...) {
    }
}

QString FinanceService::_displayName(const std::optional<QString> &first,
                                     const std::optional<QString> &last) {
    QStringList parts;
    for (const auto &p : {first, last})
        if (p && !p->trimmed().isEmpty())
            parts << p->trimmed();
    return parts.isEmpty() ? QStringLiteral("Association member") : parts.join(QLatin1Char(' '));
}

QCoro::Task<QString> FinanceService::_memberNameById(QString userId) const {
    auto q = db().from("users").select("first_name,last_name").eq("id", userId);
    const std::optional<QJsonObject> row = co_await q.maybeSingle();
    if (!row)
        co_return QStringLiteral("Association member");
    co_return _displayName(read::text(row->value("first_name")),
                           read::text(row->value("last_name")));
}

QCoro::Task<QList<QJsonObject>>
FinanceService::_fetchActiveAssociationMembers(QString associationId) const {
    auto q = db().from("users")
                 .select("id, first_name, last_name, email, role_slug")
                 .eq("association_id", associationId)
                 .eq("is_active", true);
    QList<QJsonObject> out;
    const QJsonArray qRows = co_await q.rows();
    for (const QJsonValue &r : qRows)
        out << r.toObject();
    co_return out;
}

} // namespace kelmar::finance
