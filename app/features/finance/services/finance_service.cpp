#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/services/activity_log_service.h"
#include "core/services/csv.h"
#include "core/services/notification_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <tuple>
#include <vector>

namespace kelmar::finance {

namespace {

const QString kManagerOnly =
    QStringLiteral("Only the association administrator or treasurer can manage this finance "
                   "workflow.");
const QString kRuleGone = QStringLiteral("That dues rule could not be found anymore.");
const QString kCampaignGone =
    QStringLiteral("That contribution campaign could not be found anymore.");
const QString kPaymentGone = QStringLiteral("We could not find that payment request anymore.");
const QString kMandatoryMarker = QStringLiteral("Mandatory project contribution invoice");
const QString kInvoiceColumns = QStringLiteral(
    "id, invoice_number, member_id, title, description, invoice_kind, amount, late_fee_amount, "
    "currency, due_date, status, payment_method, created_at, paid_at, notes, dues_rule_id, "
    "contribution_campaign_id, dues_rules!dues_rule_id(grace_period_days,late_fee_amount), "
    "users!member_id(first_name,last_name,email)");
const QString kPaymentColumns = QStringLiteral(
    "id, payment_number, invoice_id, member_id, gateway_provider, payment_method, status, "
    "gross_amount, platform_fee, gateway_fee, net_amount_to_association, currency, submitted_at, "
    "approved_at, rejected_at, external_reference, payer_note, rejection_reason, "
    "users!member_id(first_name,last_name,email), member_invoices!invoice_id(title)");
const QString kReceiptColumns =
    QStringLiteral("id, receipt_number, invoice_id, payment_id, member_id, amount_paid, "
                   "platform_fee, gateway_fee, currency, payment_method, transaction_reference, "
                   "paid_at");
const QString kProjectColumns =
    QStringLiteral("id, project_name, description, project_type, budget, start_date, end_date, "
                   "status, cover_image_url, is_active");

QDateTime now() {
    return platform::clock().now();
}

// An instant as the backend stores it, never ambiguous whatever zone reads it.
QString instant(const QDateTime &t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue textOrNull(const QString &s) {
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

QString norm(const QJsonValue &v) {
    return read::text(v).toLower();
}

bool isUniqueConflict(const core::BackendException &e) {
    return e.code() == QLatin1String("23505") || e.status() == 409;
}

QJsonArray stringsToJson(const QStringList &list) {
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

// Rule values put into an invoice row under the keys the invoice reader looks for first.
QJsonObject withRule(QJsonObject row, const QHash<QString, QJsonObject> &rules) {
    const auto it = rules.constFind(read::text(row["dues_rule_id"]));
    if (it != rules.cend()) {
        row["grace_period_days"] = it->value("grace_period_days");
        row["late_fee_base_amount"] = it->value("late_fee_amount");
    }
    return row;
}

// "2031-06-10T12:00:00.000Z" for a stored time with an offset (in UTC), the local reading
// without one otherwise.
QString exportTime(const QDateTime &t, bool hadOffset) {
    return hadOffset ? t.toUTC().toString(Qt::ISODateWithMs) : localTimestampText(t);
}

} // namespace

FinanceService::FinanceService(core::BackendClient *client, NotificationService *notifications,
                               ActivityLogService *activity)
    : m_client(client)
    , m_notifications(notifications)
    , m_activity(activity) {}

core::BackendClient &FinanceService::db() const {
    return service_support::resolveClient(m_client);
}

// The caller ---------------------------------------------------------------------------------

QCoro::Task<FinanceAccessContext> FinanceService::getAccessContext() const {
    const std::optional<core::User> user = db().auth().currentUser();
    if (!user || user->id.isEmpty())
        throw FinanceException(
            QStringLiteral("Your session has expired. Please sign in again to continue."));
    auto userQuery = db().from("users")
                         .select("id, association_id, role_slug, first_name, last_name, "
                                 "avatar_url, email")
                         .eq("id", user->id);
    const std::optional<QJsonObject> row = co_await userQuery.maybeSingle();
    if (!row || read::text(row->value("association_id")).isEmpty())
        throw FinanceException(
            QStringLiteral("We could not resolve your association context right now."));
    FinanceAccessContext c;
    c.userId = user->id;
    c.associationId = read::text(row->value("association_id"));
    auto assocQuery =
        db().from("associations").select("id, name, currency").eq("id", c.associationId);
    const std::optional<QJsonObject> assoc = co_await assocQuery.maybeSingle();
    if (assoc) {
        c.associationName = read::text(assoc->value("name"), c.associationName);
        c.currency = read::text(assoc->value("currency"), c.currency);
    }
    c.roleSlug = read::text(row->value("role_slug"), QStringLiteral("member")).toLower();
    c.displayName =
        _displayName(read::text(row->value("first_name")), read::text(row->value("last_name")));
    if (c.displayName == QLatin1String("Association member"))
        c.displayName = read::text(QJsonValue(user->email), QStringLiteral("Association user"));
    if (row->value("avatar_url").isString())
        c.avatarUrl = row->value("avatar_url").toString();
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
    const PlatformFeeConfig fee = co_await _fetchPlatformFeeConfig();
    const StripeConnectAccountModel account = co_await _fetchStripeConnectAccount(c.associationId);
    auto q =
        db().from("association_payment_settings").select("*").eq("association_id", c.associationId);
    const std::optional<QJsonObject> row = co_await q.maybeSingle();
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

// Automation and invoices ----------------------------------------------------------------------

QCoro::Task<> FinanceService::_runFinanceAutomation(FinanceAccessContext context) const {
    if (!context.canManageFinance())
        co_return;
    auto q = db().rpc("run_finance_automation");
    co_await q.execute();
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
    return advanceFinanceDate(date.toLocalTime(), frequency, customDays);
}

QCoro::Task<QString> FinanceService::_createInvoiceRecord(
    QString assignmentId, FinanceAccessContext context, QString contributionCampaignId,
    QString description, QDateTime dueDate, qint64 amount, QString duesRuleId, QString invoiceKind,
    QString memberId, QString notes, QString title, QDateTime periodStart,
    QDateTime periodEnd) const {
    const bool cycle =
        invoiceKind == QLatin1String("dues") && !assignmentId.isEmpty() && periodStart.isValid();
    if (cycle) {
        auto existing = db().from("member_invoices")
                            .select("id, status")
                            .eq("association_id", context.associationId)
                            .eq("member_id", memberId)
                            .eq("assignment_id", assignmentId)
                            .eq("invoice_kind", "dues")
                            .eq("issued_for_period_start", instant(periodStart))
                            .neq("status", "cancelled");
        const std::optional<QJsonObject> row = co_await existing.maybeSingle();
        if (row)
            co_return read::text(row->value("id"));
    }
    QJsonObject values{{"association_id", context.associationId},
                       {"member_id", memberId},
                       {"dues_rule_id", textOrNull(duesRuleId)},
                       {"contribution_campaign_id", textOrNull(contributionCampaignId)},
                       {"assignment_id", textOrNull(assignmentId)},
                       {"title", title},
                       {"description", textOrNull(description.trimmed())},
                       {"invoice_kind", invoiceKind},
                       {"amount", centsToJson(amount)},
                       {"late_fee_amount", 0},
                       {"currency", context.currency},
                       {"due_date", instant(dueDate)},
                       {"issued_for_period_start",
                        periodStart.isValid() ? QJsonValue(instant(periodStart)) : QJsonValue()},
                       {"issued_for_period_end",
                        periodEnd.isValid() ? QJsonValue(instant(periodEnd)) : QJsonValue()},
                       {"status", "unpaid"},
                       {"notes", textOrNull(notes)},
                       {"created_by", context.userId}};
    QJsonObject inserted;
    try {
        auto insert = db().from("member_invoices").insert(values).select("id, invoice_number");
        inserted = co_await insert.single();
    } catch (const core::BackendException &e) {
        if (!cycle || !isUniqueConflict(e))
            throw;
    }
    if (inserted.isEmpty()) {
        // Another writer made this cycle's invoice first.
        auto existing = db().from("member_invoices")
                            .select("id")
                            .eq("association_id", context.associationId)
                            .eq("member_id", memberId)
                            .eq("assignment_id", assignmentId)
                            .eq("issued_for_period_start", instant(periodStart))
                            .neq("status", "cancelled");
        const QJsonObject row = co_await existing.single();
        co_return read::text(row["id"]);
    }
    const QString id = read::text(inserted["id"]);
    const QJsonObject extra{{"invoice_id", id}, {"invoice_number", inserted["invoice_number"]}};
    co_await _safeCreateNotification(
        QStringLiteral("/member/finance"), context.associationId,
        QStringLiteral("A new invoice is now available in your Kelmar finance center."), title,
        memberId, extra);
    co_return id;
}

// Dashboards -----------------------------------------------------------------------------------

QString FinanceService::_displayName(const std::optional<QString> &first,
                                     const std::optional<QString> &last) {
    QStringList parts;
    for (const auto &p : {first, last})
        if (p && !p->trimmed().isEmpty())
            parts << p->trimmed();
    return parts.isEmpty() ? QStringLiteral("Association member") : parts.join(QLatin1Char(' '));
}

QCoro::Task<QList<FinanceInvoiceModel>> FinanceService::_readInvoices(FinanceAccessContext context,
                                                                      QString memberId,
                                                                      QString statusFilter,
                                                                      bool newestFirst) const {
    auto ruleQuery = db().from("dues_rules")
                         .select("id, grace_period_days, late_fee_amount")
                         .eq("association_id", context.associationId);
    const QJsonArray ruleRows = co_await ruleQuery.rows();
    QHash<QString, QJsonObject> rules;
    for (const QJsonValue &r : ruleRows)
        if (!read::text(r["id"]).isEmpty())
            rules.insert(read::text(r["id"]), r.toObject());
    auto q = db().from("member_invoices")
                 .select(kInvoiceColumns)
                 .eq("association_id", context.associationId);
    if (!memberId.isEmpty())
        q.eq("member_id", memberId);
    if (statusFilter != QLatin1String("all"))
        q.eq("status", statusFilter);
    if (newestFirst)
        q.order("created_at", false);
    else
        q.order("due_date", true, false);
    const QJsonArray rows = co_await q.rows();
    QList<FinanceInvoiceModel> out;
    QHash<QString, qsizetype> seen;
    for (const QJsonValue &r : rows) {
        const FinanceInvoiceModel m = FinanceInvoiceModel::fromMap(withRule(r.toObject(), rules));
        const auto it = seen.constFind(m.id);
        if (it != seen.cend()) {
            out[*it] = m;
            continue;
        }
        seen.insert(m.id, out.size());
        out << m;
    }
    co_return out;
}

QCoro::Task<QList<FinanceInvoiceModel>> FinanceService::fetchInvoices(QString statusFilter) const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_await _runFinanceAutomation(c);
    const QString member = c.canManageFinance() ? QString() : c.userId;
    co_return co_await _readInvoices(c, member, statusFilter, false);
}

QCoro::Task<FinanceDashboardData> FinanceService::fetchFinanceDashboard() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_await _runFinanceAutomation(c);
    FinanceDashboardData d;
    d.context = c;
    d.settings = co_await fetchPaymentSettings();
    const QDateTime t = now();
    const QDateTime monthStart(QDate(t.date().year(), t.date().month(), 1), QTime(0, 0));

    auto recent = db().from("member_payments")
                      .select(kPaymentColumns)
                      .eq("association_id", c.associationId)
                      .order("submitted_at", false)
                      .limit(5);
    const QJsonArray recentRows = co_await recent.rows();
    for (const QJsonValue &r : recentRows)
        d.recentPayments << FinancePaymentModel::fromMap(r.toObject());

    auto month =
        db().from("member_payments")
            .select("gross_amount, payment_method, platform_fee, net_amount_to_association")
            .eq("association_id", c.associationId)
            .eq("status", "approved")
            .gte("approved_at", instant(monthStart));
    const QJsonArray monthRows = co_await month.rows();
    for (const QJsonValue &r : monthRows) {
        const qint64 gross = read::cents(r["gross_amount"]);
        const qint64 net = r["net_amount_to_association"].isNull()
                               ? gross - read::cents(r["platform_fee"])
                               : read::cents(r["net_amount_to_association"]);
        d.grossThisMonth += gross;
        d.netThisMonth += net;
        d.grossByMethodThisMonth[read::text(r["payment_method"], QStringLiteral("other"))] += gross;
    }

    auto fees = db().from("association_platform_fees")
                    .select("platform_fee, fee_status, collected_at, created_at")
                    .eq("association_id", c.associationId);
    const QJsonArray feesRows = co_await fees.rows();
    for (const QJsonValue &r : feesRows) {
        const QString status = read::text(r["fee_status"], QStringLiteral("accrued")).toLower();
        const qint64 fee = read::cents(r["platform_fee"]);
        if (status == QLatin1String("collected")) {
            d.platformFeesCollected += fee;
            const std::optional<QDateTime> at = read::date(
                read::text(r["collected_at"]).isEmpty() ? r["created_at"] : r["collected_at"]);
            if (at && *at >= monthStart)
                d.platformFeesCollectedThisMonth += fee;
        } else if (status == QLatin1String("accrued") || status == QLatin1String("pending")) {
            d.platformFeesOutstanding += fee;
        }
    }

    // The totals need no member names: only the six overdue entries shown are named, from one
    // read of their members, and the rules' fee values come from one read of the rules.
    auto ruleQuery = db().from("dues_rules")
                         .select("id, grace_period_days, late_fee_amount")
                         .eq("association_id", c.associationId);
    const QJsonArray ruleRows = co_await ruleQuery.rows();
    QHash<QString, QJsonObject> ruleValues;
    for (const QJsonValue &r : ruleRows)
        ruleValues.insert(read::text(r["id"]), r.toObject());
    auto invoices = db().from("member_invoices")
                        .select("id, member_id, invoice_kind, amount, late_fee_amount, due_date, "
                                "status, dues_rule_id")
                        .eq("association_id", c.associationId);
    int counted = 0, paid = 0;
    QList<FinanceMemberAmount> overdue;
    const QJsonArray invoicesRows = co_await invoices.rows();
    for (const QJsonValue &r : invoicesRows) {
        const QString status = read::text(r["status"], QStringLiteral("unpaid"));
        if (status == QLatin1String("cancelled"))
            continue;
        ++counted;
        if (status == QLatin1String("paid")) {
            ++paid;
            continue;
        }
        // Only an invoice with a fee policy needs its dates read.
        FinanceInvoiceModel m;
        m.memberId = read::text(r["member_id"]);
        m.invoiceKind = read::text(r["invoice_kind"]);
        m.amount = read::cents(r["amount"]);
        m.storedLateFee = read::cents(r["late_fee_amount"]);
        const QJsonObject rule = ruleValues.value(read::text(r["dues_rule_id"]));
        m.gracePeriodDays = read::integer(rule["grace_period_days"], 0);
        m.lateFeeBaseAmount = read::cents(rule["late_fee_amount"]);
        if (m.hasLateFeePolicy())
            m.dueDate = read::dateOrNow(r["due_date"]);
        const qint64 due = m.hasLateFeePolicy() ? m.totalDueAt(t) : m.amount;
        d.outstanding += due;
        if (status == QLatin1String("overdue")) {
            ++d.overdueInvoices;
            if (overdue.size() < 6)
                overdue << FinanceMemberAmount{m.memberId, {}, {}, due};
        }
    }
    d.collectionRate = counted == 0 ? 0.0 : double(paid) / double(counted);
    if (!overdue.isEmpty()) {
        QStringList ids;
        for (const FinanceMemberAmount &o : overdue)
            ids << o.memberId;
        auto names = db().from("users").select("id, first_name, last_name, email").in("id", ids);
        const QJsonArray nameRows = co_await names.rows();
        QHash<QString, QJsonObject> byId;
        for (const QJsonValue &r : nameRows)
            byId.insert(read::text(r["id"]), r.toObject());
        for (FinanceMemberAmount &o : overdue) {
            const QJsonObject u = byId.value(o.memberId);
            QStringList parts;
            for (const char *key : {"first_name", "last_name"})
                if (!read::text(u.value(QLatin1String(key))).isEmpty())
                    parts << read::text(u.value(QLatin1String(key)));
            o.name = parts.join(QLatin1Char(' '));
            o.email = read::text(u["email"]);
        }
    }
    d.overdueMembers = overdue;

    auto campaigns = db().from("contribution_campaigns")
                         .select("id, status")
                         .eq("association_id", c.associationId)
                         .eq("status", "active");
    const QJsonArray campaignRows = co_await campaigns.rows();
    d.activeCampaigns = int(campaignRows.size());
    auto rules = db().from("dues_rules")
                     .select("id")
                     .eq("association_id", c.associationId)
                     .eq("status", "active");
    const QJsonArray activeRuleRows = co_await rules.rows();
    d.activeDuesRules = int(activeRuleRows.size());

    auto top = db().from("member_payments")
                   .select("member_id, gross_amount, users!member_id(first_name,last_name,email)")
                   .eq("association_id", c.associationId)
                   .eq("status", "approved");
    QList<FinanceMemberAmount> contributors;
    QHash<QString, qsizetype> byMember;
    const QJsonArray topRows = co_await top.rows();
    for (const QJsonValue &r : topRows) {
        const QString member = read::text(r["member_id"]);
        auto it = byMember.constFind(member);
        if (it == byMember.cend()) {
            const QJsonObject u = read::nested(r.toObject(), "users");
            byMember.insert(member, contributors.size());
            contributors << FinanceMemberAmount{
                member, _displayName(read::text(u["first_name"]), read::text(u["last_name"])),
                read::text(u["email"]), 0};
            it = byMember.constFind(member);
        }
        contributors[*it].amount += read::cents(r["gross_amount"]);
    }
    std::stable_sort(contributors.begin(), contributors.end(),
                     [](const FinanceMemberAmount &a, const FinanceMemberAmount &b) {
                         return a.amount > b.amount;
                     });
    d.topContributors = contributors.mid(0, 6);

    auto proofs =
        db().from("payment_proofs").select("id, status").eq("association_id", c.associationId);
    const QJsonArray proofsRows = co_await proofs.rows();
    for (const QJsonValue &r : proofsRows) {
        const QString s = read::text(r["status"], QStringLiteral("pending"));
        d.pendingProofs += s == QLatin1String("pending");
        d.rejectedProofs += s == QLatin1String("rejected");
    }
    if (d.collectionRate >= 0.9 && d.overdueInvoices == 0)
        d.healthText =
            QStringLiteral("Collections are healthy and the current dues cycle is moving cleanly.");
    else if (d.collectionRate >= 0.7)
        d.healthText = QStringLiteral("Collections are stable, but there is still room to tighten "
                                      "follow-up and overdue recovery.");
    else
        d.healthText = QStringLiteral("Collection health needs attention. Review overdue members "
                                      "and pending confirmations quickly.");
    co_return d;
}

QCoro::Task<MemberFinanceDashboardData> FinanceService::fetchMemberFinanceDashboard() const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_await _runFinanceAutomation(c);
    MemberFinanceDashboardData d;
    d.context = c;
    const QList<ContributionCampaignModel> offered = co_await _readCampaigns(c, true);
    const QString all = QStringLiteral("all");
    const QList<FinanceInvoiceModel> invoices = co_await _readInvoices(c, c.userId, all, true);

    auto payQuery = db().from("member_payments")
                        .select(kPaymentColumns)
                        .eq("association_id", c.associationId)
                        .eq("member_id", c.userId)
                        .order("submitted_at", false);
    const QJsonArray paymentRows = co_await payQuery.rows();
    auto receiptQuery = db().from("payment_receipts")
                            .select(kReceiptColumns)
                            .eq("association_id", c.associationId)
                            .eq("member_id", c.userId)
                            .order("paid_at", false);
    const QJsonArray receiptQueryRows = co_await receiptQuery.rows();
    for (const QJsonValue &r : receiptQueryRows)
        d.receipts << FinanceReceiptModel::fromMap(r.toObject());

    QStringList paidInvoiceIds, pendingPaymentIds;
    QHash<QString, QString> invoiceOfPayment;
    for (const QJsonValue &r : paymentRows) {
        const FinancePaymentModel p = FinancePaymentModel::fromMap(r.toObject());
        d.payments << p;
        if (!p.invoiceId.isEmpty() && !paidInvoiceIds.contains(p.invoiceId))
            paidInvoiceIds << p.invoiceId;
        if (p.status == QLatin1String("pending_confirmation") && !p.id.isEmpty()) {
            pendingPaymentIds << p.id;
            invoiceOfPayment.insert(p.id, p.invoiceId);
        }
    }
    if (!paidInvoiceIds.isEmpty()) {
        auto q = db().from("payment_proofs")
                     .select("invoice_id, status, uploaded_at")
                     .eq("association_id", c.associationId)
                     .eq("member_id", c.userId)
                     .in("invoice_id", paidInvoiceIds)
                     .order("uploaded_at", false);
        const QJsonArray qRows = co_await q.rows();
        for (const QJsonValue &r : qRows) {
            const QString invoice = read::text(r["invoice_id"]);
            if (!invoice.isEmpty() && !d.latestProofStatusByInvoice.contains(invoice))
                d.latestProofStatusByInvoice.insert(
                    invoice, read::text(r["status"], QStringLiteral("pending")).toLower());
        }
    }
    QSet<QString> awaiting;
    if (!pendingPaymentIds.isEmpty()) {
        auto q =
            db().from("payment_proofs").select("payment_id").in("payment_id", pendingPaymentIds);
        const QJsonArray qRows = co_await q.rows();
        for (const QJsonValue &r : qRows)
            awaiting.insert(invoiceOfPayment.value(read::text(r["payment_id"])));
    }
    QSet<QString> campaignsWithInvoice;
    const QDateTime t = now();
    for (FinanceInvoiceModel m : invoices) {
        if (m.invoiceKind == QLatin1String("contribution") && m.contributionCampaignId &&
            !m.contributionCampaignId->isEmpty())
            campaignsWithInvoice.insert(*m.contributionCampaignId);
        if (awaiting.contains(m.id))
            m.status = QStringLiteral("pending_confirmation");
        if (m.status == QLatin1String("unpaid") || m.status == QLatin1String("overdue")) {
            d.outstandingTotal += m.totalDueAt(t);
            d.outstandingInvoices << m;
        } else if (m.status == QLatin1String("pending_confirmation")) {
            d.pendingInvoices << m;
        } else if (m.status == QLatin1String("rejected")) {
            d.rejectedInvoices << m;
        } else if (m.status == QLatin1String("paid")) {
            d.paidInvoices << m;
        }
    }
    for (const ContributionCampaignModel &campaign : offered)
        if (!(campaign.isMandatory && campaignsWithInvoice.contains(campaign.id)))
            d.campaigns << campaign;
    co_return d;
}

// Dues rules -----------------------------------------------------------------------------------

QDateTime FinanceService::_firstGenerationDate(const QDateTime &startDate) const {
    const QDateTime nine(startDate.toLocalTime().date(), QTime(9, 0), Qt::LocalTime);
    const QDateTime t = now();
    return nine < t ? t : nine;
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

namespace {

QJsonObject ruleColumns(const FinanceAccessContext &c, const DuesRuleInput &in,
                        const QDateTime &firstGeneration) {
    return {
        {"title", in.title.trimmed()},
        {"description", textOrNull(in.description.trimmed())},
        {"amount", centsToJson(in.amount)},
        {"currency", c.currency},
        {"frequency", FinanceFrequencyX::value(in.frequency)},
        {"due_day", in.dueDay ? QJsonValue(*in.dueDay) : QJsonValue()},
        {"due_date", in.dueDate ? QJsonValue(instant(*in.dueDate)) : QJsonValue()},
        {"custom_cycle_days", in.customCycleDays ? QJsonValue(*in.customCycleDays) : QJsonValue()},
        {"start_date", instant(in.startDate)},
        {"end_date", in.endDate ? QJsonValue(instant(*in.endDate)) : QJsonValue()},
        {"grace_period_days", in.gracePeriodDays},
        {"late_fee_amount", centsToJson(in.lateFeeAmount)},
        {"auto_reminders", in.autoReminders},
        {"applies_to_all", in.appliesToAll},
        {"applicable_roles", stringsToJson(in.applicableRoles)},
        {"selected_member_ids", stringsToJson(in.selectedMemberIds)},
        {"exempt_roles", stringsToJson(in.exemptRoles)},
        {"exempt_member_ids", stringsToJson(in.exemptMemberIds)},
        {"auto_generate_invoices", in.autoGenerateInvoices},
        {"next_generation_at", instant(firstGeneration)},
        {"updated_by", c.userId}};
}

QStringList lowered(const QStringList &list) {
    QStringList out;
    for (const QString &s : list)
        out << s.trimmed().toLower();
    return out;
}

} // namespace

QCoro::Task<> FinanceService::_syncDuesAssignments(FinanceAccessContext context,
                                                   DuesRuleInput input, QString ruleId,
                                                   QDateTime firstGeneration) const {
    const QList<QJsonObject> members =
        co_await _fetchActiveAssociationMembers(context.associationId);
    // An invoiced assignment whose next cycle lies after the new first date keeps it, so that
    // an edit never bills a cycle twice.
    auto existingQuery = db().from("dues_assignments")
                             .select("member_id, next_due_at, last_invoiced_at")
                             .eq("association_id", context.associationId)
                             .eq("dues_rule_id", ruleId);
    QHash<QString, QDateTime> kept;
    const QJsonArray existingQueryRows = co_await existingQuery.rows();
    for (const QJsonValue &r : existingQueryRows) {
        const std::optional<QDateTime> next = read::date(r["next_due_at"]);
        if (!r["last_invoiced_at"].isNull() && next && *next > firstGeneration)
            kept.insert(read::text(r["member_id"]), *next);
    }
    const QStringList exemptRoles = lowered(input.exemptRoles);
    const QStringList roles = lowered(input.applicableRoles);
    QJsonArray rows;
    QStringList targeted;
    const QString stamp = instant(now());
    for (const QJsonObject &m : members) {
        const QString id = read::text(m["id"]);
        const QString role = read::text(m["role_slug"]).toLower();
        if (id.isEmpty() || input.exemptMemberIds.contains(id) || exemptRoles.contains(role))
            continue;
        // A restricted rule reaches a member by either list; an empty list reaches everyone.
        const bool roleMatches = roles.isEmpty() || roles.contains(role);
        const bool memberMatches =
            input.selectedMemberIds.isEmpty() || input.selectedMemberIds.contains(id);
        if (!input.appliesToAll && !roleMatches && !memberMatches)
            continue;
        rows.append(QJsonObject{{"association_id", context.associationId},
                                {"dues_rule_id", ruleId},
                                {"member_id", id},
                                {"status", "active"},
                                {"is_exempt", false},
                                {"custom_amount", centsToJson(input.amount)},
                                {"next_due_at", instant(kept.value(id, firstGeneration))},
                                {"updated_at", stamp}});
        targeted << id;
    }
    if (!rows.isEmpty()) {
        auto upsert = db().from("dues_assignments").upsert(rows, "dues_rule_id,member_id");
        co_await upsert.execute();
    }
    const QString message =
        context.associationName + QStringLiteral(" has assigned a new dues cycle to your account.");
    const QJsonObject extra{{"dues_rule_id", ruleId}};
    std::vector<QCoro::Task<>> notices; // started at once, so that they travel side by side
    for (const QString &id : targeted)
        notices.push_back(
            _safeCreateNotification(QStringLiteral("/member/finance"), context.associationId,
                                    message, QStringLiteral("New dues cycle prepared"), id, extra));
    for (QCoro::Task<> &notice : notices)
        co_await std::move(notice);
}

QCoro::Task<> FinanceService::_generateInitialDuesInvoices(FinanceAccessContext context,
                                                           QString ruleId, DuesRuleInput input,
                                                           QDateTime firstGeneration) const {
    auto assignmentsQuery = db().from("dues_assignments")
                                .select("id, member_id, custom_amount, is_exempt, next_due_at")
                                .eq("association_id", context.associationId)
                                .eq("dues_rule_id", ruleId)
                                .eq("status", "active");
    const QJsonArray assignments = co_await assignmentsQuery.rows();
    const QDateTime periodEnd =
        _advanceDate(firstGeneration, input.frequency, input.customCycleDays);
    auto existingQuery = db().from("member_invoices")
                             .select("assignment_id")
                             .eq("association_id", context.associationId)
                             .eq("dues_rule_id", ruleId)
                             .eq("issued_for_period_start", instant(firstGeneration));
    QSet<QString> invoiced;
    const QJsonArray existingQueryRows = co_await existingQuery.rows();
    for (const QJsonValue &r : existingQueryRows)
        invoiced.insert(read::text(r["assignment_id"]));

    // One request for the whole rule; the cycle key refuses a concurrent second invoice, and
    // then each assignment takes the one-by-one road that re-reads what exists.
    QJsonArray rows;
    QList<QJsonObject> pending;
    for (const QJsonValue &v : assignments) {
        const QString id = read::text(v["id"]), member = read::text(v["member_id"]);
        if (read::trueOnly(v["is_exempt"]) || id.isEmpty() || member.isEmpty() ||
            invoiced.contains(id))
            continue;
        const qint64 custom = read::cents(v["custom_amount"]);
        pending << v.toObject();
        rows.append(QJsonObject{{"association_id", context.associationId},
                                {"member_id", member},
                                {"dues_rule_id", ruleId},
                                {"assignment_id", id},
                                {"title", input.title.trimmed()},
                                {"description", textOrNull(input.description.trimmed())},
                                {"invoice_kind", "dues"},
                                {"amount", centsToJson(custom > 0 ? custom : input.amount)},
                                {"late_fee_amount", 0},
                                {"currency", context.currency},
                                {"due_date", instant(firstGeneration)},
                                {"issued_for_period_start", instant(firstGeneration)},
                                {"issued_for_period_end", instant(periodEnd)},
                                {"status", "unpaid"},
                                {"notes", "Initial dues invoice"},
                                {"created_by", context.userId}});
    }
    QList<QPair<QString, QJsonObject>> created; // member, {invoice_id, invoice_number}
    bool oneByOne = false;
    if (!rows.isEmpty()) {
        try {
            auto insert = db().from("member_invoices")
                              .insert(rows)
                              .select("id, member_id, invoice_number, title");
            const QJsonArray insertRows = co_await insert.rows();
            for (const QJsonValue &r : insertRows)
                created << qMakePair(
                    read::text(r["member_id"]),
                    QJsonObject{{"invoice_id", r["id"]}, {"invoice_number", r["invoice_number"]}});
        } catch (const core::BackendException &e) {
            if (!isUniqueConflict(e))
                throw;
            oneByOne = true;
        }
        if (oneByOne) {
            for (const QJsonObject &a : pending) {
                const qint64 custom = read::cents(a["custom_amount"]);
                const QString assignment = read::text(a["id"]), member = read::text(a["member_id"]);
                const QString kind = QStringLiteral("dues"), title = input.title.trimmed(),
                              notes = QStringLiteral("Initial dues invoice");
                co_await _createInvoiceRecord(assignment, context, QString(), input.description,
                                              firstGeneration, custom > 0 ? custom : input.amount,
                                              ruleId, kind, member, notes, title, firstGeneration,
                                              periodEnd);
            }
        }
    }
    const QString stamp = instant(now());
    if (!pending.isEmpty()) {
        auto advance = db().from("dues_assignments")
                           .update({{"next_due_at", instant(periodEnd)},
                                    {"last_invoiced_at", stamp},
                                    {"updated_at", stamp}})
                           .eq("association_id", context.associationId)
                           .eq("dues_rule_id", ruleId)
                           .eq("status", "active")
                           .eq("next_due_at", instant(firstGeneration));
        co_await advance.execute();
    }
    auto ruleUpdate = db().from("dues_rules")
                          .update({{"last_generated_at", stamp},
                                   {"next_generation_at", instant(periodEnd)},
                                   {"updated_at", stamp}})
                          .eq("id", ruleId);
    co_await ruleUpdate.execute();
    std::vector<QCoro::Task<>> notices;
    for (const auto &[member, data] : created)
        notices.push_back(_safeCreateNotification(
            QStringLiteral("/member/finance"), context.associationId,
            QStringLiteral("A new invoice is now available in your Kelmar finance center."),
            input.title.trimmed(), member, data));
    for (QCoro::Task<> &notice : notices)
        co_await std::move(notice);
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

QCoro::Task<QString> FinanceService::createDuesRule(DuesRuleInput input) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    const QDateTime first = _firstGenerationDate(input.startDate);
    QJsonObject values = ruleColumns(c, input, first);
    values["association_id"] = c.associationId;
    values["created_by"] = c.userId;
    auto insert = db().from("dues_rules").insert(values).select("id");
    const QJsonObject row = co_await insert.single();
    const QString id = read::text(row["id"]);
    co_await _syncDuesAssignments(c, input, id, first);
    if (input.autoGenerateInvoices)
        co_await _generateInitialDuesInvoices(c, id, input, first);
    const QString title = input.title.trimmed();
    const QJsonObject extra{{"amount", centsToJson(input.amount)},
                            {"currency", c.currency},
                            {"frequency", FinanceFrequencyX::value(input.frequency)}};
    co_await _log(c, "create", c.displayName + " created a dues rule: " + title + ".", id,
                  "dues_rule", "invoice", title, extra, "success");
    co_return id;
}

QCoro::Task<> FinanceService::updateDuesRule(QString ruleId, DuesRuleInput input) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto find = db().from("dues_rules")
                    .select("id, status")
                    .eq("association_id", c.associationId)
                    .eq("id", ruleId);
    const std::optional<QJsonObject> rule = co_await find.maybeSingle();
    if (!rule)
        throw FinanceException(kRuleGone);
    const QDateTime first = _firstGenerationDate(input.startDate);
    const bool active =
        read::text(rule->value("status"), QStringLiteral("active")) == QLatin1String("active");
    QJsonObject values = ruleColumns(c, input, first);
    const QString stamp = instant(now());
    values["updated_at"] = stamp;
    auto update = db().from("dues_rules").update(values).eq("id", ruleId);
    co_await update.execute();
    co_await _syncDuesAssignments(c, input, ruleId, first);
    auto assignments = db().from("dues_assignments")
                           .update({{"custom_amount", centsToJson(input.amount)},
                                    {"status", active ? "active" : "inactive"},
                                    {"updated_at", stamp}})
                           .eq("association_id", c.associationId)
                           .eq("dues_rule_id", ruleId);
    co_await assignments.execute();
    auto firstDates = db().from("dues_assignments")
                          .update({{"next_due_at", instant(first)}})
                          .eq("association_id", c.associationId)
                          .eq("dues_rule_id", ruleId)
                          .or_("last_invoiced_at.is.null,next_due_at.lt." + instant(first));
    co_await firstDates.execute();
    auto invoices = db().from("member_invoices")
                        .update({{"title", input.title.trimmed()},
                                 {"description", textOrNull(input.description.trimmed())},
                                 {"amount", centsToJson(input.amount)},
                                 {"late_fee_amount", centsToJson(input.lateFeeAmount)},
                                 {"currency", c.currency},
                                 {"updated_at", stamp}})
                        .eq("association_id", c.associationId)
                        .eq("dues_rule_id", ruleId)
                        .not_("status", "in", "(paid,cancelled)");
    co_await invoices.execute();
    const QString title = input.title.trimmed();
    const QJsonObject extra{{"amount", centsToJson(input.amount)},
                            {"currency", c.currency},
                            {"frequency", FinanceFrequencyX::value(input.frequency)}};
    co_await _log(c, "update", c.displayName + " updated the dues rule: " + title + ".", ruleId,
                  "dues_rule", "invoice", title, extra, "info");
}

QCoro::Task<> FinanceService::updateDuesRuleStatus(QString ruleId, QString status) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    if (status != QLatin1String("active") && status != QLatin1String("inactive") &&
        status != QLatin1String("archived"))
        throw FinanceException(QStringLiteral("That dues status is not supported."));
    auto find = db().from("dues_rules")
                    .select("id, title, status")
                    .eq("association_id", c.associationId)
                    .eq("id", ruleId);
    const std::optional<QJsonObject> rule = co_await find.maybeSingle();
    if (!rule)
        throw FinanceException(kRuleGone);
    const QString stamp = instant(now());
    auto update = db().from("dues_rules")
                      .update({{"status", status}, {"updated_by", c.userId}, {"updated_at", stamp}})
                      .eq("id", ruleId);
    co_await update.execute();
    auto assignments =
        db().from("dues_assignments")
            .update({{"status", status == QLatin1String("active") ? "active" : "inactive"},
                     {"updated_at", stamp}})
            .eq("association_id", c.associationId)
            .eq("dues_rule_id", ruleId);
    co_await assignments.execute();
    const QString title = read::text(rule->value("title"), QStringLiteral("Dues rule"));
    const QJsonObject extra{{"status", status}};
    const QString severity = status == QLatin1String("active") ? "success" : "info";
    co_await _log(c, "update",
                  c.displayName + " marked the dues rule \"" + title + "\" as " + status + ".",
                  ruleId, "dues_rule", "invoice", title, extra, severity);
}

QCoro::Task<> FinanceService::deleteDuesRule(QString ruleId) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto find = db().from("dues_rules")
                    .select("id, title")
                    .eq("association_id", c.associationId)
                    .eq("id", ruleId);
    const std::optional<QJsonObject> rule = co_await find.maybeSingle();
    if (!rule)
        throw FinanceException(kRuleGone);
    auto history = db().from("member_invoices")
                       .select("id")
                       .eq("association_id", c.associationId)
                       .eq("dues_rule_id", ruleId)
                       .limit(1);
    const QJsonArray ruleHistory = co_await history.rows();
    if (!ruleHistory.isEmpty())
        throw FinanceException(
            QStringLiteral("This dues rule already has invoice history. Mark it inactive or "
                           "archive it instead of deleting it."));
    auto assignments = db().from("dues_assignments")
                           .delete_()
                           .eq("association_id", c.associationId)
                           .eq("dues_rule_id", ruleId);
    co_await assignments.execute();
    auto remove =
        db().from("dues_rules").delete_().eq("association_id", c.associationId).eq("id", ruleId);
    co_await remove.execute();
    const QString title = read::text(rule->value("title"), QStringLiteral("Dues rule"));
    co_await _log(c, "delete", c.displayName + " deleted the dues rule: " + title + ".", ruleId,
                  "dues_rule", "delete", title, {}, "warning");
}

QCoro::Task<QList<DuesRuleModel>> FinanceService::fetchDuesRules() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_await _runFinanceAutomation(c);
    auto q = db().from("dues_rules")
                 .select("*")
                 .eq("association_id", c.associationId)
                 .order("created_at", false);
    QList<DuesRuleModel> out;
    const QJsonArray qRows = co_await q.rows();
    for (const QJsonValue &r : qRows)
        out << DuesRuleModel::fromMap(r.toObject());
    co_return out;
}

// Contribution campaigns -----------------------------------------------------------------------

QCoro::Task<QJsonObject> FinanceService::_checkContributionProject(FinanceAccessContext context,
                                                                   QString projectId,
                                                                   bool onCreate) const {
    auto q = db().from("projects")
                 .select(kProjectColumns)
                 .eq("association_id", context.associationId)
                 .eq("id", projectId);
    const std::optional<QJsonObject> project = co_await q.maybeSingle();
    if (!project || !read::trueOnly(project->value("is_active")))
        throw FinanceException(
            QStringLiteral("That project is no longer available for contribution setup."));
    const QString status = norm(project->value("status"));
    if (status != QLatin1String("planning") && status != QLatin1String("ongoing"))
        throw FinanceException(
            QStringLiteral("Only planning or ongoing projects can accept contributions."));
    // A date without a time counts to the end of that day.
    const QString end = read::text(project->value("end_date"));
    std::optional<QDateTime> endsAt = parseTimestamp(end);
    const QDate endDay = QDate::fromString(end, Qt::ISODate);
    if (endDay.isValid())
        endsAt = QDateTime(endDay, QTime(23, 59, 59, 999), Qt::LocalTime);
    if (endsAt && *endsAt < now())
        throw FinanceException(
            onCreate ? QStringLiteral("This project has already passed its end date and can no "
                                      "longer be opened for contributions.")
                     : QStringLiteral("This project has already passed its end date and can no "
                                      "longer be used for contributions."));
    co_return *project;
}

QCoro::Task<std::optional<qint64>>
FinanceService::_resolveContributionAmountPerMember(int activeMembers, bool isMandatory,
                                                    qint64 budget) const {
    if (!isMandatory)
        co_return std::nullopt;
    if (budget <= 0)
        throw FinanceException(QStringLiteral(
            "Set a valid project budget before making this contribution mandatory for members."));
    if (activeMembers <= 0)
        throw FinanceException(QStringLiteral(
            "No active members are available to assign this mandatory contribution to right now."));
    co_return roundedDivide(budget, activeMembers);
}

namespace {

QString mandatoryDueDate(const QJsonObject &project) {
    const QString end = read::text(project["end_date"]);
    return end.isEmpty() ? instant(now().addDays(14)) : end;
}

QJsonObject campaignColumns(const FinanceAccessContext &c, const QJsonObject &project,
                            std::optional<qint64> amountPerMember, bool isMandatory,
                            bool isVoluntary, bool allowOnline, bool allowManual) {
    return {{"project_id", project["id"]},
            {"title", read::text(project["project_name"], QStringLiteral("Project contribution"))},
            {"description", textOrNull(read::text(project["description"]))},
            {"campaign_type",
             read::text(project["project_type"], QStringLiteral("project_contribution"))},
            {"target_amount", project["budget"].isNull() ? QJsonValue() : project["budget"]},
            {"amount_per_member", amountPerMember ? centsToJson(*amountPerMember) : QJsonValue()},
            {"currency", c.currency},
            {"is_mandatory", isMandatory},
            {"is_voluntary", isVoluntary},
            {"allow_online_payment", allowOnline},
            {"allow_manual_transfer", allowManual},
            {"start_date", project["start_date"]},
            {"due_date", project["end_date"]},
            {"end_date", project["end_date"]},
            {"updated_by", c.userId}};
}

} // namespace

QCoro::Task<QString> FinanceService::createContributionCampaign(QString projectId, bool isMandatory,
                                                                bool isVoluntary,
                                                                bool allowOnlinePayment,
                                                                bool allowManualTransfer) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    const QJsonObject project = co_await _checkContributionProject(c, projectId, true);
    const QList<QJsonObject> members = co_await _fetchActiveAssociationMembers(c.associationId);
    const std::optional<qint64> share = co_await _resolveContributionAmountPerMember(
        int(members.size()), isMandatory, read::cents(project["budget"]));
    QJsonObject values = campaignColumns(c, project, share, isMandatory, isVoluntary,
                                         allowOnlinePayment, allowManualTransfer);
    values["association_id"] = c.associationId;
    values["created_by"] = c.userId;
    auto insert = db().from("contribution_campaigns").insert(values).select("id");
    const QJsonObject created = co_await insert.single();
    const QString id = read::text(created["id"]);
    const QString name =
        read::text(project["project_name"], QStringLiteral("Project contribution"));
    co_await _syncMandatoryContributionInvoices(c, id, name, read::text(project["description"]),
                                                mandatoryDueDate(project), isMandatory, share);
    const QJsonObject extra{{"project_id", projectId}, {"target_amount", project["budget"]}};
    co_await _log(c, "create",
                  c.displayName + " opened a contribution campaign for " +
                      read::text(project["project_name"], QStringLiteral("a project")) + ".",
                  id, "contribution", "payment", name, extra, "success");
    co_return id;
}

QCoro::Task<> FinanceService::updateContributionCampaign(QString campaignId, QString projectId,
                                                         bool isMandatory, bool isVoluntary,
                                                         bool allowOnlinePayment,
                                                         bool allowManualTransfer) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto find = db().from("contribution_campaigns")
                    .select("id, title")
                    .eq("association_id", c.associationId)
                    .eq("id", campaignId);
    const std::optional<QJsonObject> existing = co_await find.maybeSingle();
    if (!existing)
        throw FinanceException(kCampaignGone);
    const QJsonObject project = co_await _checkContributionProject(c, projectId, false);
    const QList<QJsonObject> members = co_await _fetchActiveAssociationMembers(c.associationId);
    const std::optional<qint64> share = co_await _resolveContributionAmountPerMember(
        int(members.size()), isMandatory, read::cents(project["budget"]));
    QJsonObject values = campaignColumns(c, project, share, isMandatory, isVoluntary,
                                         allowOnlinePayment, allowManualTransfer);
    const QString stamp = instant(now());
    values["updated_at"] = stamp;
    auto update = db().from("contribution_campaigns").update(values).eq("id", campaignId);
    co_await update.execute();
    const QString name =
        read::text(project["project_name"], QStringLiteral("Project contribution"));
    QJsonObject invoiceValues{{"title", name},
                              {"description", textOrNull(read::text(project["description"]))},
                              {"currency", c.currency},
                              {"updated_at", stamp}};
    if (share)
        invoiceValues["amount"] = centsToJson(*share);
    auto invoices = db().from("member_invoices")
                        .update(invoiceValues)
                        .eq("association_id", c.associationId)
                        .eq("contribution_campaign_id", campaignId)
                        .eq("notes", kMandatoryMarker)
                        .not_("status", "in", "(paid,cancelled)");
    co_await invoices.execute();
    co_await _syncMandatoryContributionInvoices(c, campaignId, name,
                                                read::text(project["description"]),
                                                mandatoryDueDate(project), isMandatory, share);
    const QJsonObject extra{{"project_id", projectId}, {"target_amount", project["budget"]}};
    co_await _log(c, "update", c.displayName + " updated the project contribution settings.",
                  campaignId, "contribution", "payment", name, extra, "info");
}

QCoro::Task<> FinanceService::_syncMandatoryContributionInvoices(
    FinanceAccessContext context, QString campaignId, QString title, QString description,
    QString dueDate, bool isMandatory, std::optional<qint64> amountPerMember) const {
    const QString stamp = instant(now());
    if (!isMandatory || !amountPerMember || *amountPerMember <= 0) {
        auto cancel = db().from("member_invoices")
                          .update({{"status", "cancelled"},
                                   {"cancelled_at", stamp},
                                   {"updated_at", stamp},
                                   {"notes", "Mandatory contribution requirement was removed."}})
                          .eq("association_id", context.associationId)
                          .eq("contribution_campaign_id", campaignId)
                          .eq("notes", kMandatoryMarker)
                          .in("status", QStringList{"unpaid", "overdue", "rejected"});
        co_await cancel.execute();
        co_return;
    }
    const QList<QJsonObject> members =
        co_await _fetchActiveAssociationMembers(context.associationId);
    auto existing = db().from("member_invoices")
                        .select("id, member_id, status, notes")
                        .eq("association_id", context.associationId)
                        .eq("contribution_campaign_id", campaignId)
                        .eq("notes", kMandatoryMarker);
    QHash<QString, QList<QJsonObject>> byMember;
    const QJsonArray existingRows = co_await existing.rows();
    for (const QJsonValue &r : existingRows)
        if (!read::text(r["member_id"]).isEmpty())
            byMember[read::text(r["member_id"])] << r.toObject();
    const auto isOpen = [](const QJsonObject &i) {
        const QString s = norm(i["status"]);
        return s == "unpaid" || s == "overdue" || s == "rejected";
    };
    QSet<QString> active;
    for (const QJsonObject &m : members) {
        const QString id = read::text(m["id"]);
        if (id.isEmpty())
            continue;
        active.insert(id);
        const QList<QJsonObject> own = byMember.value(id);
        const auto open = std::find_if(own.begin(), own.end(), isOpen);
        if (open != own.end()) {
            auto refresh = db().from("member_invoices")
                               .update({{"title", title},
                                        {"description", textOrNull(description)},
                                        {"amount", centsToJson(*amountPerMember)},
                                        {"currency", context.currency},
                                        {"due_date", dueDate},
                                        {"updated_at", stamp}})
                               .eq("association_id", context.associationId)
                               .eq("id", read::text(open->value("id")));
            co_await refresh.execute();
            continue;
        }
        const bool settled = std::any_of(own.begin(), own.end(), [](const QJsonObject &i) {
            const QString s = norm(i["status"]);
            return s == "pending_confirmation" || s == "paid";
        });
        if (settled)
            continue;
        try {
            const QDateTime due = parseTimestamp(dueDate).value_or(now());
            const QString kind = QStringLiteral("contribution");
            co_await _createInvoiceRecord(QString(), context, campaignId, description, due,
                                          *amountPerMember, QString(), kind, id, kMandatoryMarker,
                                          title);
        } catch (const core::BackendException &e) {
            // A concurrent save made this member's share already.
            if (!isUniqueConflict(e))
                throw;
        }
    }
    for (auto it = byMember.cbegin(); it != byMember.cend(); ++it) {
        if (active.contains(it.key()))
            continue;
        for (const QJsonObject &i : it.value()) {
            if (!isOpen(i))
                continue;
            auto cancel =
                db().from("member_invoices")
                    .update({{"status", "cancelled"},
                             {"cancelled_at", stamp},
                             {"updated_at", stamp},
                             {"notes", "Mandatory contribution invoice was cancelled because the "
                                       "member is no longer active."}})
                    .eq("association_id", context.associationId)
                    .eq("id", read::text(i["id"]));
            co_await cancel.execute();
        }
    }
}

QCoro::Task<> FinanceService::updateContributionCampaignStatus(QString campaignId,
                                                               QString status) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    if (status != QLatin1String("active") && status != QLatin1String("completed") &&
        status != QLatin1String("cancelled"))
        throw FinanceException(QStringLiteral("That contribution status is not supported."));
    auto find = db().from("contribution_campaigns")
                    .select("id, title")
                    .eq("association_id", c.associationId)
                    .eq("id", campaignId);
    const std::optional<QJsonObject> campaign = co_await find.maybeSingle();
    if (!campaign)
        throw FinanceException(kCampaignGone);
    auto update =
        db().from("contribution_campaigns")
            .update({{"status", status}, {"updated_by", c.userId}, {"updated_at", instant(now())}})
            .eq("id", campaignId);
    co_await update.execute();
    const QString title =
        read::text(campaign->value("title"), QStringLiteral("Contribution campaign"));
    const QJsonObject extra{{"status", status}};
    const QString severity = status == QLatin1String("completed") ? "success" : "info";
    co_await _log(c, "update",
                  c.displayName + " marked the contribution campaign \"" + title + "\" as " +
                      status + ".",
                  campaignId, "contribution", "payment", title, extra, severity);
}

QCoro::Task<> FinanceService::deleteContributionCampaign(QString campaignId) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto find = db().from("contribution_campaigns")
                    .select("id, title")
                    .eq("association_id", c.associationId)
                    .eq("id", campaignId);
    const std::optional<QJsonObject> campaign = co_await find.maybeSingle();
    if (!campaign)
        throw FinanceException(kCampaignGone);
    auto history = db().from("member_invoices")
                       .select("id")
                       .eq("association_id", c.associationId)
                       .eq("contribution_campaign_id", campaignId)
                       .limit(1);
    const QJsonArray campaignHistory = co_await history.rows();
    if (!campaignHistory.isEmpty())
        throw FinanceException(
            QStringLiteral("This contribution already has finance records. Cancel it instead of "
                           "deleting it so your audit trail stays intact."));
    auto remove = db().from("contribution_campaigns")
                      .delete_()
                      .eq("association_id", c.associationId)
                      .eq("id", campaignId);
    co_await remove.execute();
    const QString title =
        read::text(campaign->value("title"), QStringLiteral("Contribution campaign"));
    co_await _log(c, "delete", c.displayName + " deleted the contribution campaign: " + title + ".",
                  campaignId, "contribution", "delete", title, {}, "warning");
}

QCoro::Task<qint64> FinanceService::_sumApprovedContributionPayments(QString associationId,
                                                                     QString campaignId) const {
    auto invoices = db().from("member_invoices")
                        .select("id")
                        .eq("association_id", associationId)
                        .eq("contribution_campaign_id", campaignId);
    QStringList ids;
    const QJsonArray invoicesRows = co_await invoices.rows();
    for (const QJsonValue &r : invoicesRows)
        ids << read::text(r["id"]);
    if (ids.isEmpty())
        co_return 0;
    auto payments = db().from("member_payments")
                        .select("gross_amount")
                        .eq("association_id", associationId)
                        .eq("status", "approved")
                        .in("invoice_id", ids);
    qint64 total = 0;
    const QJsonArray paymentsRows = co_await payments.rows();
    for (const QJsonValue &r : paymentsRows)
        total += read::cents(r["gross_amount"]);
    co_return total;
}

QCoro::Task<QList<ContributionCampaignModel>>
FinanceService::_readCampaigns(FinanceAccessContext context, bool activeOnly) const {
    auto q =
        db().from("contribution_campaigns").select("*").eq("association_id", context.associationId);
    if (activeOnly)
        q.eq("status", "active");
    q.order("created_at", false);
    const QJsonArray rows = co_await q.rows();
    QStringList projectIds;
    for (const QJsonValue &r : rows) {
        const QString p = read::text(r["project_id"]);
        if (!p.isEmpty() && !projectIds.contains(p))
            projectIds << p;
    }
    QHash<QString, QJsonObject> projects;
    if (!projectIds.isEmpty()) {
        auto pq = db().from("projects")
                      .select("id, project_name, description, project_type, budget, start_date, "
                              "end_date, status, cover_image_url, is_active")
                      .eq("association_id", context.associationId)
                      .in("id", projectIds);
        const QJsonArray pqRows = co_await pq.rows();
        for (const QJsonValue &p : pqRows)
            projects.insert(read::text(p["id"]), p.toObject());
    }
    QList<ContributionCampaignModel> out;
    for (const QJsonValue &r : rows) {
        QJsonObject row = r.toObject();
        const qint64 progress =
            co_await _sumApprovedContributionPayments(context.associationId, read::text(row["id"]));
        const QString p = read::text(row["project_id"]);
        if (!p.isEmpty())
            row["projects"] = projects.contains(p) ? QJsonValue(projects.value(p)) : QJsonValue();
        out << ContributionCampaignModel::fromMap(row, progress);
    }
    co_return out;
}

QCoro::Task<QList<ContributionCampaignModel>> FinanceService::fetchContributionCampaigns() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_return co_await _readCampaigns(c, false);
}

QCoro::Task<QList<ContributionCampaignModel>>
FinanceService::fetchActiveMemberContributionCampaigns() const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_return co_await _readCampaigns(c, true);
}

QCoro::Task<QList<AssociationProjectModel>>
FinanceService::fetchEligibleContributionProjects() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    const QString today = now().date().toString(Qt::ISODate);
    auto q = db().from("projects")
                 .select("id, project_name, description, project_type, status, budget, "
                         "start_date, end_date, cover_image_url")
                 .eq("association_id", c.associationId)
                 .eq("is_active", true)
                 .in("status", QStringList{"planning", "ongoing"})
                 .or_("end_date.is.null,end_date.gte." + today)
                 .order("created_at", false);
    const QJsonArray rows = co_await q.rows();
    auto cq = db().from("contribution_campaigns")
                  .select("project_id, status")
                  .eq("association_id", c.associationId);
    QSet<QString> withCampaign;
    const QJsonArray cqRows = co_await cq.rows();
    for (const QJsonValue &r : cqRows)
        if (!read::text(r["project_id"]).isEmpty())
            withCampaign.insert(read::text(r["project_id"]));
    QList<AssociationProjectModel> out;
    for (const QJsonValue &r : rows) {
        QJsonObject row = r.toObject();
        row["has_contribution_campaign"] = withCampaign.contains(read::text(row["id"]));
        out << AssociationProjectModel::fromMap(row);
    }
    co_return out;
}

QCoro::Task<FinanceInvoiceModel>
FinanceService::createContributionInvoiceForMember(QString campaignId, qint64 amount) const {
    const FinanceAccessContext c = co_await getAccessContext();
    if (amount <= 0)
        throw FinanceException(
            QStringLiteral("Enter a valid contribution amount before continuing."));
    auto find = db().from("contribution_campaigns")
                    .select("*")
                    .eq("association_id", c.associationId)
                    .eq("id", campaignId);
    const std::optional<QJsonObject> campaign = co_await find.maybeSingle();
    if (!campaign)
        throw FinanceException(kCampaignGone);
    if (read::text(campaign->value("status"), QStringLiteral("active")) != QLatin1String("active"))
        throw FinanceException(
            QStringLiteral("This contribution campaign is no longer accepting payments."));
    QJsonObject project;
    const QString projectId = read::text(campaign->value("project_id"));
    if (!projectId.isEmpty()) {
        auto pq = db().from("projects")
                      .select("id, project_name, description, project_type, budget, start_date, "
                              "end_date, status, cover_image_url, is_active")
                      .eq("association_id", c.associationId)
                      .eq("id", projectId);
        const std::optional<QJsonObject> found = co_await pq.maybeSingle();
        project = found.value_or(QJsonObject{});
    }
    const QString dueText =
        read::text(campaign->value("due_date"), read::text(campaign->value("end_date")));
    const QDateTime due = parseTimestamp(dueText).value_or(now().addDays(7));
    const bool mandatory = read::trueOnly(campaign->value("is_mandatory"));
    const bool voluntary = read::trueOnly(campaign->value("is_voluntary"));
    const std::optional<qint64> share = read::nullableCents(campaign->value("amount_per_member"));
    QString notes = mandatory && voluntary
                        ? QStringLiteral("Additional project contribution invoice")
                        : QStringLiteral("Project contribution invoice");
    if (mandatory && share && *share > 0) {
        auto newest = db().from("member_invoices")
                          .select("id, status")
                          .eq("association_id", c.associationId)
                          .eq("member_id", c.userId)
                          .eq("contribution_campaign_id", campaignId)
                          .eq("notes", kMandatoryMarker)
                          .order("created_at", false)
                          .limit(1);
        const std::optional<QJsonObject> own = co_await newest.maybeSingle();
        QString existingId;
        if (own) {
            const QString s = norm(own->value("status"));
            if (s == "unpaid" || s == "overdue" || s == "rejected")
                existingId = read::text(own->value("id"));
            else if (s == "pending_confirmation")
                throw FinanceException(QStringLiteral(
                    "Your required contribution for this project is already awaiting review."));
            else if (s == "paid" && !voluntary)
                throw FinanceException(QStringLiteral(
                    "You have already settled your required contribution for this project."));
        }
        if (!existingId.isEmpty()) {
            auto back = db().from("member_invoices")
                            .select(kInvoiceColumns)
                            .eq("association_id", c.associationId)
                            .eq("id", existingId);
            const QJsonObject row = co_await back.single();
            co_return FinanceInvoiceModel::fromMap(row);
        }
        if (!voluntary) {
            amount = *share;
            // Without one, the member's own share is the mandatory one, so the campaign's
            // synchronisation finds it and charges nothing more.
            if (!own)
                notes = kMandatoryMarker;
        }
    }
    const QString title = read::text(project["project_name"], read::text(campaign->value("title")));
    const QString description =
        read::text(project["description"], read::text(campaign->value("description")));
    const QString kind = QStringLiteral("contribution");
    const QString id =
        co_await _createInvoiceRecord(QString(), c, campaignId, description, due, amount, QString(),
                                      kind, c.userId, notes, title);
    auto back = db().from("member_invoices")
                    .select(kInvoiceColumns)
                    .eq("association_id", c.associationId)
                    .eq("id", id);
    const QJsonObject row = co_await back.single();
    co_return FinanceInvoiceModel::fromMap(row);
}

// Manual payments --------------------------------------------------------------------------------

QString FinanceService::cleanProofFileName(const QString &fileName) {
    static const QRegularExpression unsafe(QStringLiteral("[^\\w\\s.-]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString clean = fileName;
    clean.remove(unsafe);
    return clean;
}

QCoro::Task<QString> FinanceService::_memberNameById(QString userId) const {
    auto q = db().from("users").select("first_name,last_name").eq("id", userId);
    const std::optional<QJsonObject> row = co_await q.maybeSingle();
    if (!row)
        co_return QStringLiteral("Association member");
    co_return _displayName(read::text(row->value("first_name")),
                           read::text(row->value("last_name")));
}

QCoro::Task<> FinanceService::_notifyFinanceManagers(QString associationId, QString message) const {
    auto q =
        db().from("users").select("id, role_slug, is_active").eq("association_id", associationId);
    const QJsonArray qRows = co_await q.rows();
    for (const QJsonValue &r : qRows) {
        const QString role = norm(r["role_slug"]);
        if (read::trueOnly(r["is_active"]) &&
            (role == QLatin1String("assoc_admin") || role == QLatin1String("treasurer")))
            co_await _safeCreateNotification(QStringLiteral("/finance/approvals"), associationId,
                                             message, QStringLiteral("New payment proof submitted"),
                                             read::text(r["id"]));
    }
}

QCoro::Task<> FinanceService::submitManualPaymentProof(QString invoiceId, QByteArray fileBytes,
                                                       QString fileName, QString mimeType,
                                                       qint64 amount, QString paymentMethod,
                                                       QString payerNote) const {
    const FinanceAccessContext c = co_await getAccessContext();
    const AssociationPaymentSettingsModel settings = co_await fetchPaymentSettings();
    auto find = db().from("member_invoices")
                    .select("id, member_id, amount, late_fee_amount, currency, due_date, status, "
                            "title")
                    .eq("association_id", c.associationId)
                    .eq("id", invoiceId);
    const std::optional<QJsonObject> invoice = co_await find.maybeSingle();
    if (!invoice)
        throw FinanceException(QStringLiteral("We could not find that invoice anymore."));
    const QString member = read::text(invoice->value("member_id"));
    if (!c.canManageFinance() && member != c.userId)
        throw FinanceException(QStringLiteral("You can only submit payment for your own invoice."));
    if (read::text(invoice->value("status"), QStringLiteral("unpaid")) == QLatin1String("paid"))
        throw FinanceException(QStringLiteral("This invoice has already been paid."));

    auto pendingQuery = db().from("member_payments")
                            .select("id, payment_method")
                            .eq("association_id", c.associationId)
                            .eq("invoice_id", invoiceId)
                            .eq("member_id", member)
                            .eq("status", "pending_confirmation")
                            .order("submitted_at", false);
    QStringList pending;
    const QJsonArray pendingQueryRows = co_await pendingQuery.rows();
    for (const QJsonValue &r : pendingQueryRows)
        if (!read::text(r["id"]).isEmpty())
            pending << read::text(r["id"]);
    QString paymentId;
    if (!pending.isEmpty()) {
        auto proofs = db().from("payment_proofs")
                          .select("payment_id")
                          .eq("association_id", c.associationId)
                          .in("payment_id", pending);
        QSet<QString> withProof;
        const QJsonArray proofsRows = co_await proofs.rows();
        for (const QJsonValue &r : proofsRows)
            withProof.insert(read::text(r["payment_id"]));
        for (const QString &id : pending) {
            if (withProof.contains(id))
                throw FinanceException(
                    QStringLiteral("A payment confirmation is already pending for this invoice."));
            if (paymentId.isEmpty())
                paymentId = id;
        }
    }
    const qint64 fee = _calculatePlatformFee(settings, amount);
    const QString note = payerNote.trimmed();
    const QString stamp = instant(now());
    if (paymentId.isEmpty()) {
        auto insert =
            db().from("member_payments")
                .insert(QJsonObject{
                    {"association_id", c.associationId},
                    {"member_id", member},
                    {"invoice_id", invoiceId},
                    {"gateway_provider", "manual"},
                    {"payment_method", paymentMethod},
                    {"status", "pending_confirmation"},
                    {"gross_amount", centsToJson(amount)},
                    {"platform_fee", centsToJson(fee)},
                    {"gateway_fee", 0},
                    {"net_amount_to_association", centsToJson(std::max<qint64>(amount - fee, 0))},
                    {"currency", invoice->value("currency")},
                    {"payer_note", textOrNull(note)},
                    {"external_reference", ""},
                    {"fee_status", "accrued"},
                    {"settlement_status", settings.settlementMode == "kelmar_receives_first"
                                              ? "pending"
                                              : "not_applicable"}})
                .select("id");
        const QJsonObject created = co_await insert.single();
        paymentId = read::text(created["id"]);
    } else {
        auto reuse = db().from("member_payments")
                         .update({{"payment_method", paymentMethod},
                                  {"payer_note", textOrNull(note)},
                                  {"updated_at", stamp}})
                         .eq("association_id", c.associationId)
                         .eq("id", paymentId);
        co_await reuse.execute();
    }
    const QString path = c.associationId + "/" + c.userId + "/" + paymentId + "_" +
                         QString::number(now().toMSecsSinceEpoch()) + "_" +
                         cleanProofFileName(fileName);
    core::FileOptions options;
    options.contentType = mimeType;
    options.cacheControl = QStringLiteral("3600");
    options.upsert = true;
    const core::StorageBucket bucket = db().storage().from("finance-proofs");
    co_await bucket.uploadBinary(path, fileBytes, options);
    auto proof = db().from("payment_proofs")
                     .insert(QJsonObject{{"association_id", c.associationId},
                                         {"payment_id", paymentId},
                                         {"invoice_id", invoiceId},
                                         {"member_id", member},
                                         {"file_name", fileName},
                                         {"storage_bucket", "finance-proofs"},
                                         {"storage_path", path},
                                         {"mime_type", mimeType},
                                         {"file_size", double(fileBytes.size())},
                                         {"status", "pending"}});
    co_await proof.execute();
    auto invoiceUpdate = db().from("member_invoices")
                             .update({{"status", "pending_confirmation"},
                                      {"payment_method", paymentMethod},
                                      {"updated_at", stamp}})
                             .eq("id", invoiceId);
    co_await invoiceUpdate.execute();
    const QString title = read::text(invoice->value("title"));
    const QJsonObject extra{{"invoice_id", invoiceId},
                            {"payment_method", paymentMethod},
                            {"amount", centsToJson(amount)}};
    // Texts made before the awaits: g++ 12 mishandles ?: temporaries in an awaited call.
    const QString subject = title.isEmpty() ? QStringLiteral("an invoice") : title;
    const QString entityName = title.isEmpty() ? QStringLiteral("Payment proof") : title;
    const QString uploaded = c.displayName + " uploaded payment proof for " + subject + ".";
    co_await _log(c, "upload", uploaded, paymentId, "payment_proof", "payment", entityName, extra,
                  "info");
    const QString submitted = c.displayName + " submitted a payment proof for " + subject + ".";
    co_await _notifyFinanceManagers(c.associationId, submitted);
}

QCoro::Task<> FinanceService::approvePayment(QString paymentId) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto find = db().from("member_payments")
                    .select("id, invoice_id, member_id, payment_number, payment_method, "
                            "gateway_provider, gross_amount, platform_fee, gateway_fee, "
                            "net_amount_to_association, currency, external_reference, "
                            "member_invoices!invoice_id(id, title)")
                    .eq("association_id", c.associationId)
                    .eq("id", paymentId);
    const std::optional<QJsonObject> payment = co_await find.maybeSingle();
    if (!payment)
        throw FinanceException(kPaymentGone);
    const QString stamp = instant(now());
    const QString invoiceId = read::text(payment->value("invoice_id"));
    auto approve = db().from("member_payments")
                       .update({{"status", "approved"},
                                {"approved_at", stamp},
                                {"paid_at", stamp},
                                {"updated_at", stamp},
                                {"reviewer_id", c.userId}})
                       .eq("id", paymentId);
    co_await approve.execute();
    auto proofs = db().from("payment_proofs")
                      .update({{"status", "approved"},
                               {"reviewer_id", c.userId},
                               {"reviewed_at", stamp},
                               {"internal_note", QJsonValue()},
                               {"updated_at", stamp}})
                      .eq("payment_id", paymentId);
    co_await proofs.execute();
    auto settle = db().from("member_invoices")
                      .update({{"status", "paid"}, {"paid_at", stamp}, {"updated_at", stamp}})
                      .eq("id", invoiceId);
    co_await settle.execute();

    const QJsonValue gross = payment->value("gross_amount"), fee = payment->value("platform_fee"),
                     net = payment->value("net_amount_to_association"),
                     currency = payment->value("currency");
    auto findReceipt = db().from("payment_receipts")
                           .select("id, receipt_number")
                           .eq("association_id", c.associationId)
                           .eq("payment_id", paymentId);
    std::optional<QJsonObject> receipt = co_await findReceipt.maybeSingle();
    if (!receipt) {
        try {
            auto insert = db().from("payment_receipts")
                              .insert(QJsonObject{
                                  {"association_id", c.associationId},
                                  {"member_id", payment->value("member_id")},
                                  {"invoice_id", invoiceId},
                                  {"payment_id", paymentId},
                                  {"receipt_number", "RCP"},
                                  {"amount_paid", gross},
                                  {"platform_fee", fee},
                                  {"gateway_fee", payment->value("gateway_fee")},
                                  {"currency", currency},
                                  {"payment_method", payment->value("payment_method")},
                                  {"transaction_reference", payment->value("external_reference")},
                                  {"paid_at", stamp}})
                              .select("id, receipt_number");
            receipt = co_await insert.single();
        } catch (const core::BackendException &e) {
            if (!isUniqueConflict(e))
                throw;
        }
        if (!receipt) {
            auto again = db().from("payment_receipts")
                             .select("id, receipt_number")
                             .eq("association_id", c.associationId)
                             .eq("payment_id", paymentId);
            receipt = co_await again.single();
        }
    }
    const QString receiptId = read::text(receipt->value("id"));
    const QString receiptNumber = read::text(receipt->value("receipt_number"));

    auto findFee = db().from("association_platform_fees")
                       .select("id")
                       .eq("association_id", c.associationId)
                       .eq("payment_id", paymentId);
    const std::optional<QJsonObject> feeRow = co_await findFee.maybeSingle();
    if (!feeRow) {
        try {
            auto insert =
                db().from("association_platform_fees")
                    .insert(QJsonObject{{"association_id", c.associationId},
                                        {"payment_id", paymentId},
                                        {"invoice_id", invoiceId},
                                        {"gross_amount", gross},
                                        {"percentage_fee", fee},
                                        {"fixed_fee", 0},
                                        {"platform_fee", fee},
                                        {"gateway_fee_placeholder", payment->value("gateway_fee")},
                                        {"net_amount_to_association", net},
                                        {"currency", currency},
                                        {"fee_status", "accrued"}});
            co_await insert.execute();
        } catch (const core::BackendException &e) {
            if (!isUniqueConflict(e))
                throw;
        }
    }
    auto findLedger = db().from("finance_ledger_entries")
                          .select("id")
                          .eq("association_id", c.associationId)
                          .eq("payment_id", paymentId)
                          .in("entry_type", QStringList{"income", "platform_fee", "net_income"})
                          .limit(1);
    const QJsonArray ledgerRows = co_await findLedger.rows();
    if (ledgerRows.isEmpty()) {
        QJsonArray entries;
        const QList<std::tuple<const char *, const char *, QJsonValue, const char *>> lines{
            {"income", "credit", gross, "Member payment received"},
            {"platform_fee", "debit", fee, "Kelmar platform fee accrued"},
            {"net_income", "credit", net, "Net amount available to association"}};
        for (const auto &[type, direction, amount, description] : lines)
            entries.append(QJsonObject{{"association_id", c.associationId},
                                       {"invoice_id", invoiceId},
                                       {"payment_id", paymentId},
                                       {"receipt_id", receiptId},
                                       {"entry_type", type},
                                       {"direction", direction},
                                       {"amount", amount.isNull() ? QJsonValue(0) : amount},
                                       {"currency", currency},
                                       {"description", description},
                                       {"status", "posted"},
                                       {"occurred_at", stamp},
                                       {"created_by", c.userId}});
        try {
            auto insert = db().from("finance_ledger_entries").insert(entries);
            co_await insert.execute();
        } catch (const core::BackendException &e) {
            if (!isUniqueConflict(e))
                throw;
        }
    }
    const QString member = read::text(payment->value("member_id"));
    const QString title =
        read::text(read::nested(*payment, "member_invoices")["title"], QStringLiteral("Payment"));
    const QString money =
        read::text(currency, QStringLiteral("USD")) + " " + centsText(read::cents(gross));
    const QString memberName = co_await _memberNameById(member);
    const QJsonObject extra{{"receipt_number", receiptNumber}};
    co_await _log(c, "approve",
                  c.displayName + " approved " + money + " payment from " + memberName + ".",
                  paymentId, "payment", "payment", title, extra, "success");
    const QJsonObject notice{{"payment_id", paymentId}, {"receipt_id", receiptId}};
    co_await _safeCreateNotification(
        QStringLiteral("/member/finance"), c.associationId,
        QStringLiteral("Your payment has been approved and your receipt is now available."),
        QStringLiteral("Payment approved"), member, notice);
}

QCoro::Task<> FinanceService::rejectPayment(QString paymentId, QString reason) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw FinanceException(
            QStringLiteral("Please provide a clear reason before rejecting payment."));
    auto find = db().from("member_payments")
                    .select("id, invoice_id, member_id, gross_amount, currency")
                    .eq("association_id", c.associationId)
                    .eq("id", paymentId);
    const std::optional<QJsonObject> payment = co_await find.maybeSingle();
    if (!payment)
        throw FinanceException(kPaymentGone);
    const QString stamp = instant(now());
    auto reject = db().from("member_payments")
                      .update({{"status", "rejected"},
                               {"rejected_at", stamp},
                               {"reviewer_id", c.userId},
                               {"rejection_reason", why},
                               {"updated_at", stamp}})
                      .eq("id", paymentId);
    co_await reject.execute();
    auto proofs = db().from("payment_proofs")
                      .update({{"status", "rejected"},
                               {"reviewer_id", c.userId},
                               {"reviewed_at", stamp},
                               {"rejection_reason", why},
                               {"updated_at", stamp}})
                      .eq("payment_id", paymentId);
    co_await proofs.execute();
    auto invoice = db().from("member_invoices")
                       .update({{"status", "rejected"}, {"updated_at", stamp}})
                       .eq("id", read::text(payment->value("invoice_id")));
    co_await invoice.execute();
    const QString money = read::text(payment->value("currency"), QStringLiteral("USD")) + " " +
                          centsText(read::cents(payment->value("gross_amount")));
    const QJsonObject extra{{"reason", why}};
    co_await _log(c, "reject",
                  c.displayName + " rejected " + money + " payment and requested a resubmission.",
                  paymentId, "payment", "payment_failed", "Payment rejection", extra, "warning");
    const QJsonObject notice{{"payment_id", paymentId}, {"reason", why}};
    co_await _safeCreateNotification(
        QStringLiteral("/member/finance"), c.associationId,
        QStringLiteral("Your payment proof was rejected. Please review the reason and resubmit."),
        QStringLiteral("Payment needs attention"), read::text(payment->value("member_id")), notice);
}

QCoro::Task<QList<FinancePaymentModel>> FinanceService::fetchRecentTransactions() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto q = db().from("member_payments")
                 .select(kPaymentColumns)
                 .eq("association_id", c.associationId)
                 .in("status",
                     QStringList{QStringLiteral("approved"), QStringLiteral("pending_confirmation"),
                                 QStringLiteral("rejected")})
                 .order("submitted_at", false)
                 .limit(200);
    const QJsonArray rows = co_await q.rows();
    QList<FinancePaymentModel> out;
    for (const QJsonValue &r : rows)
        out << FinancePaymentModel::fromMap(r.toObject());
    co_return out;
}

QCoro::Task<QList<FinancePaymentModel>> FinanceService::fetchPendingApprovals() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto q = db().from("member_payments")
                 .select(kPaymentColumns)
                 .eq("association_id", c.associationId)
                 .eq("status", "pending_confirmation")
                 .order("submitted_at", false);
    const QJsonArray rows = co_await q.rows();
    QList<FinancePaymentModel> out;
    if (rows.isEmpty())
        co_return out;
    QStringList ids;
    for (const QJsonValue &r : rows)
        if (!read::text(r["id"]).isEmpty())
            ids << read::text(r["id"]);
    auto proofs = db().from("payment_proofs")
                      .select("payment_id")
                      .eq("association_id", c.associationId)
                      .in("payment_id", ids);
    QSet<QString> withProof;
    const QJsonArray proofsRows = co_await proofs.rows();
    for (const QJsonValue &r : proofsRows)
        withProof.insert(read::text(r["payment_id"]));
    for (const QJsonValue &r : rows)
        if (withProof.contains(read::text(r["id"])))
            out << FinancePaymentModel::fromMap(r.toObject());
    co_return out;
}

QCoro::Task<QList<PaymentProofModel>>
FinanceService::fetchProofsForPayment(QString paymentId) const {
    const FinanceAccessContext c = co_await getAccessContext();
    auto q = db().from("payment_proofs")
                 .select("*")
                 .eq("association_id", c.associationId)
                 .eq("payment_id", paymentId);
    if (!c.canManageFinance())
        q.eq("member_id", c.userId);
    q.order("uploaded_at", false);
    QList<PaymentProofModel> out;
    const QJsonArray qRows = co_await q.rows();
    for (const QJsonValue &r : qRows)
        out << PaymentProofModel::fromMap(r.toObject());
    co_return out;
}

QCoro::Task<std::optional<PaymentProofPreview>>
FinanceService::fetchLatestProofPreview(QString paymentId) const {
    const QList<PaymentProofModel> proofs = co_await fetchProofsForPayment(paymentId);
    if (proofs.isEmpty())
        co_return std::nullopt;
    const core::StorageBucket bucket = db().storage().from(proofs.first().storageBucket);
    const QString url = co_await bucket.createSignedUrl(proofs.first().storagePath, 300);
    co_return PaymentProofPreview{proofs.first(), url};
}

// Exports ----------------------------------------------------------------------------------------

namespace {

QString cell(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

QString csvText(QList<QStringList> rows) {
    for (QStringList &row : rows)
        for (QString &c : row)
            c = Csv::guardFormula(c);
    return Csv::document(rows);
}

} // namespace

QString FinanceService::ledgerCsv(const QJsonArray &entries) {
    QList<QStringList> rows{
        {"Entry Type", "Direction", "Amount", "Currency", "Status", "Description", "Occurred At"}};
    for (const QJsonValue &e : entries)
        rows << QStringList{cell(e["entry_type"]), cell(e["direction"]), cell(e["amount"]),
                            cell(e["currency"]),   cell(e["status"]),    cell(e["description"]),
                            cell(e["occurred_at"])};
    return csvText(rows);
}

QString FinanceService::invoicesCsv(const QList<FinanceInvoiceModel> &invoices) {
    QList<QStringList> rows{{"Invoice Number", "Member", "Email", "Title", "Kind", "Amount",
                             "Late Fee", "Currency", "Due Date", "Status", "Paid At"}};
    for (const FinanceInvoiceModel &i : invoices)
        rows << QStringList{i.invoiceNumber,
                            i.memberName,
                            i.memberEmail,
                            i.title,
                            i.invoiceKind,
                            centsText(i.amount),
                            centsText(i.storedLateFee),
                            i.currency,
                            exportTime(i.dueDate, i.dueDateHadOffset),
                            i.status,
                            i.paidAt ? exportTime(*i.paidAt, i.paidAtHadOffset) : QString()};
    return csvText(rows);
}

QCoro::Task<std::optional<QString>> FinanceService::_saveCsv(QString text,
                                                             QString suggestedName) const {
    platform::SaveFileRequest request;
    request.title = QStringLiteral("Save finance export");
    request.suggestedName = suggestedName;
    request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
    QString path = co_await platform::fileDialogs().saveFile(request);
    if (path.trimmed().isEmpty())
        co_return std::nullopt;
    if (!path.toLower().endsWith(QLatin1String(".csv")))
        path += QStringLiteral(".csv");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(("Could not write " + path).toStdString());
    platform::fileOpener().openWithDefaultApplication(path);
    co_return path;
}

QCoro::Task<std::optional<QString>> FinanceService::exportLedgerCsv() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto q = db().from("finance_ledger_entries")
                 .select("entry_type, direction, amount, currency, status, description, "
                         "occurred_at")
                 .eq("association_id", c.associationId)
                 .order("occurred_at", false);
    const QJsonArray rows = co_await q.rows();
    co_return co_await _saveCsv(
        ledgerCsv(rows),
        QStringLiteral("kelmar_finance_ledger_%1.csv").arg(now().toMSecsSinceEpoch()));
}

QCoro::Task<std::optional<QString>> FinanceService::exportInvoicesCsv(QString statusFilter) const {
    const QList<FinanceInvoiceModel> invoices = co_await fetchInvoices(statusFilter);
    co_return co_await _saveCsv(
        invoicesCsv(invoices),
        QStringLiteral("kelmar_finance_invoices_%1.csv").arg(now().toMSecsSinceEpoch()));
}

} // namespace kelmar::finance
