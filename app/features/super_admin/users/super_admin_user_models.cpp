/*
 * Turns JSON rows about users into summaries, a page of results, one user's details and CSV text.
 * buildUsersPage() passes each row to buildUserSummary(), which joins the association and
 * subscription from lookups and counts the related rows; the filters that need those figures are
 * applied afterwards. buildUserDetails() starts from a finished summary and adds unread and
 * document counts, history lines and risk signals. Nothing is kept between calls, so the caller
 * must gather the lookups and related rows first.
 */
#include "features/super_admin/users/super_admin_user_models.h"
#include "core/services/count_text.h"

#include "features/super_admin/plans/subscription_figures.h"

#include "core/services/csv.h"
#include "features/finance/models/finance_models.h"
#include "features/super_admin/associations/super_admin_association_models.h"

namespace kelmar::super_admin {

namespace {

using assoc_read::text;

QString field(const QJsonObject &row, const char *key) {
    return text(row.value(QLatin1String(key)));
}

// Only an empty text is replaced; a text of blanks passes through unchanged.
QString orDefault(const QString &value, const char *fallback) {
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// Scans the whole array for one user, adding each comparison as 0 or 1, so a page of users costs
// one scan per user and array.
int rowsOf(const QJsonArray &rows, const char *column, const QString &userId) {
    int n = 0;
    for (const QJsonValue &v : rows)
        n += field(v.toObject(), column) == userId;
    return n;
}

// Keeps the order of the rows and stops at `limit`, so the caller's order decides which entries
// survive. An empty detail is filled from the fallbackKey column, made readable, or from the fixed
// `fallback` text when fallbackKey is null.
QList<SuperAdminUserActivity> activityLines(const QJsonArray &rows, int limit,
                                            const char *detailKey, const char *fallbackKey,
                                            const QString &fallback) {
    QList<SuperAdminUserActivity> out;
    for (const QJsonValue &v : rows) {
        if (out.size() >= limit)
            break;
        const QJsonObject row = v.toObject();
        SuperAdminUserActivity line;
        line.title = user_read::humanize(field(row, "action"));
        line.detail = field(row, detailKey);
        if (line.detail.isEmpty())
            line.detail = fallbackKey ? user_read::humanize(field(row, fallbackKey)) : fallback;
        line.createdAt = assoc_read::dateTime(row.value(QLatin1String("created_at")));
        out << line;
    }
    return out;
}

} // namespace

// Queries that compare equal must hash equal, or hash lookups miss them. A field may be mixed in
// here only if the comparison also looks at it.
size_t qHash(const SuperAdminUserQuery &query, size_t seed) {
    return ::qHashMulti(seed, query.page, query.pageSize, query.search, int(query.filter),
                        query.sort);
}

// Trimming removes the joining space when one part is missing, so "Ada" with no last name stays
// "Ada". With both parts empty the email stands in.
QString SuperAdminUserSummary::name() const {
    const QString full = (firstName + QLatin1Char(' ') + lastName).trimmed();
    return full.isEmpty() ? email : full;
}

bool SuperAdminUserSummary::isSuspended() const {
    return status == QLatin1String("suspended");
}

// A cleared active flag counts as disabled whatever the status says, so a suspended user with that
// flag cleared is both suspended and disabled.
bool SuperAdminUserSummary::isDisabled() const {
    return status == QLatin1String("disabled") || !isActive;
}

bool SuperAdminUserSummary::isUnderReview() const {
    return status == QLatin1String("under_review") || status == QLatin1String("investigation");
}

namespace user_read {

QString humanize(const QString &value) {
    return assoc_read::readableSlug(value);
}

// Takes the recorded net amount only when it is above zero; otherwise it is worked out as gross
// minus fee. With no net, a gross of 10000 cents and a fee of 250 give 9750. A fee above the gross
// gives a negative result.
qint64 netAmountFromPayment(const QJsonObject &payment) {
    const qint64 net =
        finance::read::cents(payment.value(QLatin1String("net_amount_to_association")));
    if (net > 0)
        return net;
    return finance::read::cents(payment.value(QLatin1String("gross_amount"))) -
           finance::read::cents(payment.value(QLatin1String("platform_fee")));
}

// Rows that share a key overwrite one another, so the last one in the array is kept.
QHash<QString, QJsonObject> byKey(const QJsonArray &rows, const char *key) {
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        out.insert(field(row, key), row);
    }
    return out;
}

} // namespace user_read

// Decides only the filters that depend on joined figures. The others reach the default and let
// every user pass, as would a new filter value without a case here.
bool passesClientFilter(SuperAdminUserFilter filter, const SuperAdminUserSummary &s) {
    switch (filter) {
    case SuperAdminUserFilter::paidPlan:
        return s.isPaidAssociation();
    case SuperAdminUserFilter::freePlan:
        return !s.isPaidAssociation();
    case SuperAdminUserFilter::paymentParticipants:
        return s.paymentCount > 0;
    default:
        return true;
    }
}

SuperAdminUserSummary buildUserSummary(const QJsonObject &row,
                                       const QHash<QString, QJsonObject> &associations,
                                       const QHash<QString, QJsonObject> &subscriptions,
                                       const SuperAdminUserRelatedReads &related) {
    SuperAdminUserSummary s;
    s.id = field(row, "id");
    s.associationId = field(row, "association_id");
    // An unknown association id yields empty objects in both lookups, and the defaults below then
    // fill the fields.
    const QJsonObject association = associations.value(s.associationId);
    const QJsonObject subscription = subscriptions.value(s.associationId);
    const QJsonValue planValue = subscription.value(QLatin1String("plan"));
    // Anything but a nested object, such as null, is treated as no plan.
    const QJsonObject plan = planValue.isObject() ? planValue.toObject() : QJsonObject();

    s.associationName = orDefault(field(association, "name"), "No association");
    s.associationStatus = orDefault(field(association, "status"), "active");
    s.planName = field(plan, "display_name");
    // The display name wins, then the plan's own name made readable, then "Free".
    if (s.planName.isEmpty())
        s.planName = user_read::humanize(orDefault(field(plan, "name"), "Free"));
    // Without a subscription the field keeps its initial value. An empty plan is passed as
    // nullopt, so the standing is worked out without a plan instead of from a blank record.
    if (!subscription.isEmpty())
        s.paidAssociation =
            subscriptionStanding(subscription, plan.isEmpty()
                                                   ? std::nullopt
                                                   : std::optional<SuperAdminPlanRecord>(
                                                         SuperAdminPlanRecord::fromMap(plan)))
                .paid;
    s.firstName = field(row, "first_name");
    s.lastName = field(row, "last_name");
    s.email = field(row, "email");
    s.phone = field(row, "phone");
    s.avatarUrl = assoc_read::optionalText(row.value(QLatin1String("avatar_url")));
    s.roleSlug = orDefault(field(row, "role_slug"), "member");
    const QJsonValue active = row.value(QLatin1String("is_active"));
    // Only an explicit false makes the user inactive; a missing or non-boolean value leaves them
    // active. Verification below goes the other way and needs an explicit true.
    s.isActive = !(active.isBool() && !active.toBool());
    s.status = orDefault(field(row, "status"), "active");
    const QJsonValue verified = row.value(QLatin1String("is_email_verified"));
    s.isEmailVerified = verified.isBool() && verified.toBool();
    s.createdAt = assoc_read::dateTime(row.value(QLatin1String("created_at")));
    s.lastSeen = assoc_read::dateTime(row.value(QLatin1String("last_seen")));

    // Count and total cover approved payments only, with the status compared in lower case, so
    // "Approved" counts as well. The other figures below count every matching row, each array by
    // its own user column.
    for (const QJsonValue &v : related.payments) {
        const QJsonObject payment = v.toObject();
        if (field(payment, "member_id") != s.id ||
            field(payment, "status").toLower() != QLatin1String("approved"))
            continue;
        ++s.paymentCount;
        s.paymentTotal += user_read::netAmountFromPayment(payment);
    }
    s.attendanceCount = rowsOf(related.attendance, "member_id", s.id);
    s.liveMeetingCount = rowsOf(related.liveMeetings, "user_id", s.id);
    s.voteCount = rowsOf(related.votes, "voter_user_id", s.id);
    s.moderationCount = rowsOf(related.moderation, "target_user_id", s.id);
    return s;
}

SuperAdminUsersPageResult buildUsersPage(const QJsonArray &rows, SuperAdminUserFilter filter,
                                         const QHash<QString, QJsonObject> &associations,
                                         const QHash<QString, QJsonObject> &subscriptions,
                                         const SuperAdminUserRelatedReads &related) {
    SuperAdminUsersPageResult page;
    // The caller has to read one row beyond the page size for this to work: with a size of 24, a
    // 25th row sets the flag and is not shown.
    page.hasMore = rows.size() > SuperAdminUserQuery::kPageSize;
    for (int i = 0; i < rows.size() && i < SuperAdminUserQuery::kPageSize; ++i) {
        SuperAdminUserSummary s =
            buildUserSummary(rows.at(i).toObject(), associations, subscriptions, related);
        // Filtering comes after the cut to one page, so a page can hold few users or none while
        // hasMore is true.
        if (passesClientFilter(filter, s))
            page.users << std::move(s);
    }
    return page;
}

// Lists the signals in a fixed order. A suspended, unverified user with two moderation rows and a
// known last visit gets three lines.
QStringList riskSignals(const SuperAdminUserSummary &s) {
    QStringList out;
    if (s.moderationCount > 0)
        out << core::countOf(s.moderationCount, QStringLiteral("Super Admin moderation action"),
                             QStringLiteral("Super Admin moderation actions")) +
                   QStringLiteral(" recorded.");
    if (s.isSuspended() || s.isDisabled())
        out << QStringLiteral("Account access is currently restricted.");
    if (!s.isEmailVerified)
        out << QStringLiteral("Platform verification has not been completed.");
    if (!s.lastSeen)
        out << QStringLiteral("No recent presence activity found.");
    // Keeps the result from ever being empty.
    if (out.isEmpty())
        out << QStringLiteral("No high-risk account pattern detected.");
    return out;
}

SuperAdminUserDetails buildUserDetails(const SuperAdminUserSummary &summary,
                                       const QJsonArray &notifications, const QJsonArray &documents,
                                       const QJsonArray &activity, const QJsonArray &moderation) {
    SuperAdminUserDetails d;
    d.summary = summary;
    for (const QJsonValue &v : notifications) {
        const QJsonValue read = v.toObject().value(QLatin1String("is_read"));
        // Only an explicit false counts as unread; a missing flag does not.
        d.unreadNotifications += read.isBool() && !read.toBool();
    }
    // Caps the figure at 200, so 250 rows still show 200.
    d.documentCount = int(qMin<qsizetype>(documents.size(), 200));
    // Activity without a description falls back to its entity type, so the empty last argument is
    // not used.
    d.recentActivity = activityLines(activity, 8, "description", "entity_type", QString());
    d.moderationTrail = activityLines(moderation, 10, "reason", nullptr,
                                      QStringLiteral("Super Admin action recorded."));
    d.riskSignals = riskSignals(summary);
    return d;
}

QString usersCsv(const QList<SuperAdminUserSummary> &users) {
    // Quotes are doubled after guardFormula(), which also covers any it might add, and the outer
    // pair comes last: a"b becomes "a""b". Quoting each cell keeps commas and line breaks inside
    // it.
    const auto cell = [](const QString &value) {
        return QLatin1Char('"') + Csv::guardFormula(value).replace(QLatin1Char('"'), "\"\"") +
               QLatin1Char('"');
    };
    const auto line = [&cell](const QStringList &cells) {
        QStringList quoted;
        for (const QString &c : cells)
            quoted << cell(c);
        return quoted.join(QLatin1Char(','));
    };
    const auto iso = [](const std::optional<QDateTime> &at) {
        return at ? at->toString(Qt::ISODateWithMs) : QString();
    };
    // The titles must stay in the same order as the values below. "Payments" holds the total
    // amount, not the number of payments.
    QStringList lines{line({"Name", "Email", "Phone", "Association", "Role", "Status", "Verified",
                            "Plan", "Payments", "Joined", "Last active"})};
    for (const SuperAdminUserSummary &u : users)
        lines << line({u.name(), u.email, u.phone, u.associationName,
                       user_read::humanize(u.roleSlug), user_read::humanize(u.status),
                       u.isEmailVerified ? QStringLiteral("Yes") : QStringLiteral("No"), u.planName,
                       finance::centsText(u.paymentTotal), iso(u.createdAt), iso(u.lastSeen)});
    // The last line gets no line break, and an empty list gives the title line alone.
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelmar::super_admin
