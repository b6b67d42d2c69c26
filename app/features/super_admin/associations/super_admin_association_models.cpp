/*
 * Turns backend JSON into typed association records. buildAssociationSummaries groups each read by
 * association id, then walks the association rows and fills one summary from the matching groups;
 * buildAssociationDetails takes a finished summary and adds members, flags and a merged timeline.
 * Both go through the assoc_read helpers, so a missing or oddly typed value becomes an empty
 * string, a none or a default. balancesFromResult has to run before the summaries are built,
 * because its map decides whether a balance is taken as given or computed by fallbackBalance.
 */
#include "features/super_admin/associations/super_admin_association_models.h"

#include "core/platform/clock.h"
#include "features/finance/models/finance_models.h"
#include "features/super_admin/plans/subscription_figures.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kelmar::super_admin {

namespace assoc_read {

namespace {
// Numbers keep up to 17 significant digits, so a numeric id 42 becomes "42" and can be compared
// with ids held as text. Arrays and objects give an empty string, the same as null.
QString rawText(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull())
        return {};
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}
} // namespace

QString text(const QJsonValue &v) {
    return rawText(v).trimmed();
}

std::optional<QString> optionalText(const QJsonValue &v) {
    const QString t = text(v);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> dateTime(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(rawText(v), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString fullName(const QJsonObject &row) {
    // The outer trim removes the joining space when one name is missing: "Ana" without a last name
    // gives "Ana " and then "Ana".
    const QString joined = (text(row.value(QLatin1String("first_name"))) + QLatin1Char(' ') +
                            text(row.value(QLatin1String("last_name"))))
                               .trimmed();
    if (!joined.isEmpty())
        return joined;
    const QString email = text(row.value(QLatin1String("email")));
    return email.isEmpty() ? QStringLiteral("Unknown user") : email;
}

QString readableSlug(const QString &slug) {
    // Works on a copy, since replace changes the string in place. The trim also drops outer
    // underscores, so "_" alone ends as blank.
    const QString spaced = QString(slug).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (spaced.isEmpty())
        return QStringLiteral("Unknown");
    QStringList pieces = spaced.split(QLatin1Char(' '));
    for (QString &p : pieces) {
        if (p.isEmpty())
            continue;
        // The rest of each word is lowered, so "NGO" would read "Ngo"; callers holding a ready
        // label bypass this function.
        p = p.left(1).toUpper() + p.mid(1).toLower();
    }
    return pieces.join(QLatin1Char(' '));
}

} // namespace assoc_read

namespace {

using assoc_read::text;

QString field(const QJsonObject &row, const char *key) {
    return text(row.value(QLatin1String(key)));
}

qint64 money(const QJsonObject &row, const char *key) {
    return finance::read::cents(row.value(QLatin1String(key)), 0);
}

using Groups = QHash<QString, QList<QJsonObject>>;

// One pass over a read: its rows by association id, each group in the backend's order.
Groups groupByAssociation(const QJsonArray &rows) {
    // Rows without an association id gather under the empty key. Later lookups use value(), which
    // gives an empty list for an association that has no rows.
    Groups out;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        out[field(row, "association_id")].append(row);
    }
    return out;
}

} // namespace

bool SuperAdminAssociationSummary::isFreePlan() const {
    // buildAssociationSummaries names the plan "Free" when none is attached, so an association
    // without a subscription counts here too.
    return planName.trimmed().toLower() == QLatin1String("free");
}

bool SuperAdminAssociationSummary::isFlagged() const {
    // Either source is enough: the platform status, compared exactly, or at least one flag neither
    // resolved nor dismissed.
    return platformStatus == QLatin1String("flagged") || openFlagCount > 0;
}

bool SuperAdminAssociationSummary::isSuspended() const {
    return platformStatus == QLatin1String("suspended") || status == QLatin1String("suspended");
}

QString SuperAdminAssociationSummary::locationLabel() const {
    QStringList parts;
    if (!state.trimmed().isEmpty())
        parts << state;
    if (!country.trimmed().isEmpty())
        parts << country;
    return parts.isEmpty() ? QStringLiteral("Not provided") : parts.join(QStringLiteral(", "));
}

// Adds capped parts, then caps the sum. An active member gives 1 point, a meeting 4 (full at 10
// meetings), a live meeting 6 (full at 5), recent activity 20. With 12 active members, 3 meetings,
// 1 live meeting and activity two days ago: 12 + 12 + 6 + 20 = 50. The parts can reach 190, hence
// the last clamp.
int SuperAdminAssociationSummary::engagementScore() const {
    const int members = std::clamp(activeMemberCount, 0, 100);
    const int meetings = std::clamp(4 * meetingCount, 0, 40);
    const int live = std::clamp(6 * liveMeetingCount, 0, 30);
    int recent = 0;
    if (lastActivityAt) {
        // Integer division drops the part day: activity 7 days and 23 hours old still earns the
        // points, 8 full days do not.
        const qint64 days = lastActivityAt->secsTo(platform::clock().now()) / 86400;
        if (days <= 7)
            recent = 20;
    }
    return std::clamp(members + meetings + live + recent, 0, 100);
}

std::optional<QHash<QString, qint64>> balancesFromResult(const QJsonValue &result,
                                                         const QStringList &ids) {
    if (!result.isArray())
        return std::nullopt;
    QHash<QString, qint64> out;
    for (const QJsonValue &v : result.toArray()) {
        // One entry that is not an object discards the whole map instead of leaving it partly
        // filled. An empty array yields an empty map, which still counts as a result.
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject row = v.toObject();
        const QString id = field(row, "association_id");
        // Rows for ids outside the list are dropped; when an id comes twice, the later row
        // replaces the earlier.
        if (id.isEmpty() || !ids.contains(id))
            continue;
        out.insert(id, money(row, "total_balance"));
    }
    return out;
}

qint64 fallbackBalance(const QList<QJsonObject> &memberPayments,
                       const QList<QJsonObject> &offlinePayments,
                       const QList<QJsonObject> &expenses) {
    // Sums whatever rows it is given, without looking at their status. Empty lists give 0, and the
    // total is negative when expenses exceed income.
    qint64 total = 0;
    for (const QJsonObject &p : memberPayments) {
        const qint64 net = money(p, "net_amount_to_association");
        // A net amount of zero or less is rebuilt from gross minus fee: net 0, gross 10000 and fee
        // 300 add 9700 cents.
        total += net > 0 ? net : money(p, "gross_amount") - money(p, "platform_fee");
    }
    for (const QJsonObject &p : offlinePayments)
        total += money(p, "amount");
    for (const QJsonObject &e : expenses)
        total -= money(e, "amount");
    return total;
}

QList<SuperAdminAssociationSummary>
buildAssociationSummaries(const QJsonArray &associations, const SuperAdminAssociationReads &reads,
                          const std::optional<QHash<QString, qint64>> &balances) {
    const Groups users = groupByAssociation(reads.users);
    const Groups subscriptions = groupByAssociation(reads.subscriptions);
    const Groups accounts = groupByAssociation(reads.paymentAccounts);
    const Groups meetings = groupByAssociation(reads.meetings);
    const Groups live = groupByAssociation(reads.liveMeetings);
    const Groups memberPayments = groupByAssociation(reads.memberPayments);
    const Groups offline = groupByAssociation(reads.offlinePayments);
    const Groups expenses = groupByAssociation(reads.expenses);
    const Groups activity = groupByAssociation(reads.activityLogs);
    const Groups flags = groupByAssociation(reads.flags);

    QList<SuperAdminAssociationSummary> out;
    out.reserve(associations.size());
    for (const QJsonValue &v : associations) {
        const QJsonObject row = v.toObject();
        SuperAdminAssociationSummary s;
        s.id = field(row, "id");
        s.country = field(row, "country");
        s.state = field(row, "state");
        s.name = field(row, "name");
        if (s.name.isEmpty())
            s.name = QStringLiteral("Unnamed association");
        const QString type = field(row, "type");
        // A type stored as a label ("NGO", "Sports Club") rather than a slug is shown as it is.
        const bool label = !type.contains(u'_') && type != type.toLower();
        // "sports_club" becomes "Sports Club" and "club" becomes "Club"; an empty type also takes
        // the slug branch and reads "Association".
        s.type =
            label ? type.trimmed()
                  : assoc_read::readableSlug(type.isEmpty() ? QStringLiteral("association") : type);
        s.currency = field(row, "currency");
        if (s.currency.isEmpty())
            s.currency = QStringLiteral("USD");
        const QString rawStatus = field(row, "status");
        s.status = rawStatus.isEmpty() ? QStringLiteral("active") : rawStatus;
        const QString platformStatus = field(row, "platform_status");
        // Falls back to the raw status, not the defaulted one: with both columns blank, status
        // reads "active" while platformStatus stays empty.
        s.platformStatus = platformStatus.isEmpty() ? rawStatus : platformStatus;
        s.isActive = finance::read::unlessFalse(row.value(QLatin1String("is_active")));
        s.avatarUrl = assoc_read::optionalText(row.value(QLatin1String("avatar_url")));
        s.createdAt = assoc_read::dateTime(row.value(QLatin1String("created_at")));

        const QList<QJsonObject> own = users.value(s.id);
        // The card names the first administrator to join (the first user when there is none),
        // whatever order the rows came in.
        const auto key = [](const QJsonObject &u) {
            const bool admin = field(u, "role_slug").toLower() == QLatin1String("assoc_admin");
            const std::optional<QDateTime> joined =
                assoc_read::dateTime(u.value(QLatin1String("created_at")));
            // Tuples compare from left to right and false sorts before true, so an administrator
            // who joined in 2024 precedes a plain user from 2020. A missing join date counts as 0,
            // and the id settles ties.
            return std::make_tuple(!admin, joined ? joined->toMSecsSinceEpoch() : 0,
                                   field(u, "id"));
        };
        const auto before = [&key](const QJsonObject &a, const QJsonObject &b) {
            return key(a) < key(b);
        };
        const auto found = std::min_element(own.begin(), own.end(), before);
        // Without users min_element returns end(); the empty object then gives "Unknown user" and
        // a blank e-mail.
        const QJsonObject admin = found != own.end() ? *found : QJsonObject();
        s.adminName = assoc_read::fullName(admin);
        s.adminEmail = field(admin, "email");
        // Counts every user row of the association, inactive ones and administrators included;
        // engagementScore uses the active count instead.
        s.memberCount = int(own.size());
        s.activeMemberCount = int(std::count_if(own.begin(), own.end(), [](const QJsonObject &u) {
            return finance::read::unlessFalse(u.value(QLatin1String("is_active")));
        }));

        const QList<QJsonObject> subs = subscriptions.value(s.id);
        std::optional<QJsonObject> subscription;
        if (!subs.isEmpty())
            subscription = subs.first();
        QJsonObject plan;
        if (subscription && subscription->value(QLatin1String("plan")).isObject())
            plan = subscription->value(QLatin1String("plan")).toObject();
        s.planName = field(plan, "display_name");
        if (s.planName.isEmpty()) {
            const QString planSlug = field(plan, "name");
            s.planName =
                assoc_read::readableSlug(planSlug.isEmpty() ? QStringLiteral("Free") : planSlug);
        }
        std::optional<SuperAdminPlanRecord> planRecord;
        // Left as none for an empty plan, so that subscriptionStanding sees no plan instead of a
        // record built from blanks.
        if (!plan.isEmpty())
            planRecord = SuperAdminPlanRecord::fromMap(plan);
        const SubscriptionStanding standing = subscriptionStanding(subscription, planRecord);
        s.isPaid = standing.paid;
        // Rounding matters because 19.99 * 100 in a double falls just below 1999; a bare cast
        // would cut it to 1998 cents.
        s.monthlyRevenue = qint64(std::llround(standing.monthlyValue * 100));

        s.meetingCount = int(meetings.value(s.id).size());
        s.liveMeetingCount = int(live.value(s.id).size());

        // The map is tested for the id, not for the amount, so a supplied balance of 0 is kept and
        // not recomputed.
        if (balances && balances->contains(s.id))
            s.balance = balances->value(s.id);
        else
            s.balance = fallbackBalance(memberPayments.value(s.id), offline.value(s.id),
                                        expenses.value(s.id));

        const QList<QJsonObject> account = accounts.value(s.id);
        const QJsonObject payout = account.isEmpty() ? QJsonObject{} : account.first();
        s.stripeStatus = field(payout, "onboarding_status");
        if (s.stripeStatus.isEmpty())
            s.stripeStatus = QStringLiteral("not_connected");
        s.chargesEnabled = finance::read::trueOnly(payout.value(QLatin1String("charges_enabled")));
        s.payoutsEnabled = finance::read::trueOnly(payout.value(QLatin1String("payouts_enabled")));

        for (const QJsonObject &f : flags.value(s.id)) {
            const QString st = field(f, "status");
            // Any other status counts as open, a blank one included: "open", "resolved" and ""
            // together give 2.
            if (st != QLatin1String("resolved") && st != QLatin1String("dismissed"))
                ++s.openFlagCount;
        }

        // Finds the latest date without relying on row order and skips undated rows. With no dated
        // row lastActivityAt stays none, and engagementScore adds no recency points.
        for (const QJsonObject &a : activity.value(s.id)) {
            const auto at = assoc_read::dateTime(a.value(QLatin1String("created_at")));
            if (at && (!s.lastActivityAt || *at > *s.lastActivityAt))
                s.lastActivityAt = at;
        }
        out.append(s);
    }
    return out;
}

SuperAdminAssociationDetails buildAssociationDetails(const SuperAdminAssociationSummary &summary,
                                                     const QJsonArray &users,
                                                     const QJsonArray &activity,
                                                     const QJsonArray &flags,
                                                     const QJsonArray &actions) {
    SuperAdminAssociationDetails d;
    // Copied as it stands: the counts in the summary are not recomputed from the lists passed
    // here.
    d.summary = summary;
    for (const QJsonValue &v : users) {
        const QJsonObject row = v.toObject();
        d.members.append({assoc_read::fullName(row), field(row, "email"),
                          assoc_read::readableSlug(field(row, "role_slug")),
                          finance::read::unlessFalse(row.value(QLatin1String("is_active"))),
                          assoc_read::optionalText(row.value(QLatin1String("avatar_url")))});
    }
    for (const QJsonValue &v : flags) {
        const QJsonObject row = v.toObject();
        d.flags.append({field(row, "summary"), assoc_read::readableSlug(field(row, "flag_type")),
                        assoc_read::readableSlug(field(row, "status")),
                        assoc_read::readableSlug(field(row, "risk_level"))});
    }
    for (const QJsonValue &v : actions) {
        const QJsonObject row = v.toObject();
        QString reason = field(row, "reason");
        if (reason.isEmpty())
            reason = QStringLiteral("Super Admin governance action recorded.");
        d.timeline.append({assoc_read::readableSlug(field(row, "action")), reason,
                           assoc_read::dateTime(row.value(QLatin1String("created_at")))});
    }
    for (const QJsonValue &v : activity) {
        const QJsonObject row = v.toObject();
        // A blank action or description borrows the entity's type or name; if both action and type
        // are blank, readableSlug makes the title "Unknown".
        QString action = field(row, "action");
        if (action.isEmpty())
            action = field(row, "entity_type");
        QString description = field(row, "description");
        if (description.isEmpty())
            description = field(row, "entity_name");
        d.timeline.append({assoc_read::readableSlug(action), description,
                           assoc_read::dateTime(row.value(QLatin1String("created_at")))});
    }
    // Undated items rank as 1970, which puts them behind later dates in the newest-first list;
    // their own date stays none.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // The stable sort keeps equal times in the order appended, so a governance action precedes an
    // activity entry of the same moment.
    std::stable_sort(d.timeline.begin(), d.timeline.end(),
                     [&epoch](const SuperAdminAssociationTimelineItem &a,
                              const SuperAdminAssociationTimelineItem &b) {
                         return a.at.value_or(epoch) > b.at.value_or(epoch);
                     });
    return d;
}

} // namespace kelmar::super_admin
