/*
 * Turns the backend's JSON rows for plans, associations and subscriptions into typed records and
 * joins them into the portfolio the console shows. Values are first brought to a text form and
 * then parsed, so a number and the same number as text read alike, and a bad one falls back to a
 * default instead of failing. buildPlansOverview takes each association's standing and the totals
 * from subscriptionFigures; its own work is to group the associations under their plans. Plan
 * indexes tie the two together, so the plan list must keep one order throughout.
 */
#include "features/super_admin/plans/super_admin_plan_models.h"

#include "features/super_admin/plans/subscription_figures.h"

#include <QHash>
#include <QVariant>

#include <cmath>

namespace kelmar::super_admin {

namespace plan_read {

namespace {

// Arrays, objects, null and a missing key give an empty string, which the parsers below take as no
// value.
QString textForm(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble() || v.isBool())
        return v.toVariant().toString();
    return {};
}

// 500 and " 500 " both give 500; 12.5, blank text and a value beyond the range of int fail toInt
// and give 0.
int integerOf(const QJsonValue &v) {
    bool ok = false;
    const int n = textForm(v).trimmed().toInt(&ok);
    return ok ? n : 0;
}

double numberOf(const QJsonValue &v) {
    bool ok = false;
    const double n = textForm(v).trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? n : 0;
}

} // namespace

QString text(const QJsonValue &v, const QString &fallback) {
    const QString t = textForm(v).trimmed();
    return t.isEmpty() ? fallback : t;
}

std::optional<QDateTime> date(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(textForm(v).trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QString humanize(const QString &text) {
    QStringList pieces;
    for (QString piece : QString(text)
                             .replace(QLatin1Char('_'), QLatin1Char(' '))
                             .split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pieces << piece.left(1).toUpper() + piece.mid(1);
    return pieces.join(QLatin1Char(' '));
}

bool subscriptionIsNewer(const QJsonObject &candidate, const QJsonObject &current) {
    // created_at stands in only for a missing or null updated_at; an updated_at that is present
    // but unparsable leaves the row undated.
    const auto stamp = [](const QJsonObject &row) {
        const QJsonValue updated = row.value(QLatin1String("updated_at"));
        return date(updated.isUndefined() || updated.isNull()
                        ? row.value(QLatin1String("created_at"))
                        : updated);
    };
    const std::optional<QDateTime> mine = stamp(candidate);
    if (!mine)
        return false;
    const std::optional<QDateTime> theirs = stamp(current);
    return !theirs || *mine > *theirs;
}

QHash<QString, QJsonObject> currentSubscriptions(const QJsonArray &subscriptions) {
    QHash<QString, QJsonObject> current;
    for (const QJsonValue &v : subscriptions) {
        const QJsonObject row = v.toObject();
        const QString key = text(row.value(QLatin1String("association_id")));
        if (key.isEmpty())
            continue;
        const auto found = current.constFind(key);
        if (found == current.constEnd() || subscriptionIsNewer(row, *found))
            current.insert(key, row);
    }
    return current;
}

} // namespace plan_read

// Every key is optional: the text fields stay empty and the numbers 0 when a key is missing.
SuperAdminPlanRecord SuperAdminPlanRecord::fromMap(const QJsonObject &row) {
    const auto raw = [&row](const char *key) {
        return plan_read::textForm(row.value(QLatin1String(key)));
    };
    SuperAdminPlanRecord r;
    r.id = raw("id");
    r.name = raw("name");
    r.displayName = raw("display_name");
    r.tier = plan_read::integerOf(row.value(QLatin1String("tier")));
    r.memberLimit = plan_read::integerOf(row.value(QLatin1String("member_limit")));
    r.monthlyPrice = plan_read::numberOf(row.value(QLatin1String("price")));
    r.yearlyMonthlyPrice = plan_read::numberOf(row.value(QLatin1String("price_yearly")));
    const QJsonValue active = row.value(QLatin1String("is_active"));
    // Only the JSON boolean true counts, so the text "true" or the number 1 leaves the plan
    // inactive.
    r.isActive = active.isBool() && active.toBool();
    const QJsonValue features = row.value(QLatin1String("features"));
    if (features.isArray()) {
        for (const QJsonValue &f : features.toArray()) {
            const QString item = plan_read::textForm(f);
            if (!item.trimmed().isEmpty())
                r.features << item;
        }
    }
    return r;
}

bool SuperAdminPlanRecord::isFree() const {
    return name.trimmed().toLower() == QLatin1String("free");
}

// Of plans sharing an id the last one's index stays, as insert replaces; of plans named free the
// first one stays.
PlanPlacement::PlanPlacement(const QList<SuperAdminPlanRecord> &plans) {
    for (int i = 0; i < plans.size(); ++i) {
        m_byId.insert(plans[i].id, i);
        if (!m_free && plans[i].isFree())
            m_free = i;
    }
}

std::optional<int> PlanPlacement::place(const QString &planId) const {
    const auto found = m_byId.constFind(planId);
    return found != m_byId.constEnd() ? std::optional<int>(*found) : m_free;
}

SuperAdminPlansOverview buildPlansOverview(const QList<SuperAdminPlanRecord> &plans,
                                           const QJsonArray &associations,
                                           const QJsonArray &subscriptions) {
    const SubscriptionFigures figures = subscriptionFigures(plans, associations, subscriptions);
    // One list per plan, at the plan's own index, so listed[i], plans[i] and the per-plan figures
    // describe the same plan.
    QList<QList<SuperAdminPlanAssociation>> listed(plans.size());
    for (const QJsonValue &v : associations) {
        const QJsonObject row = v.toObject();
        const QString id = plan_read::text(row.value(QLatin1String("id")));
        const auto standing = figures.byAssociation.constFind(id);
        // An association without an id, without a standing or without a plan index gets no row.
        // The totals below come from the figures, not from these lists.
        if (id.isEmpty() || standing == figures.byAssociation.constEnd() || !standing->planIndex)
            continue;
        SuperAdminPlanAssociation a;
        a.id = id;
        a.subscriptionStatus = standing->status;
        a.billingInterval = standing->interval;
        a.name = plan_read::text(row.value(QLatin1String("name")), "Unnamed association");
        const QJsonValue isActive = row.value(QLatin1String("is_active"));
        const bool inactive = isActive.isBool() && !isActive.toBool();
        // A status text wins over the flag; without one, only an is_active of false gives
        // "inactive", so a missing flag reads "active".
        a.status = plan_read::text(row.value(QLatin1String("status")),
                                   inactive ? QStringLiteral("inactive") : QStringLiteral("active"))
                       .toLower();
        const QString avatar = plan_read::text(row.value(QLatin1String("avatar_url")));
        if (!avatar.isEmpty())
            a.avatarUrl = avatar;
        listed[*standing->planIndex] << a;
    }

    SuperAdminPlansOverview overview;
    overview.associationCount = figures.associations;
    overview.activeSubscriptions = figures.activeSubscriptions;
    overview.paidSubscriptions = figures.paidAssociations;
    overview.freeAssociations = figures.freeAssociations;
    overview.monthlyRecurringValue = figures.monthlyRevenue;
    for (int i = 0; i < plans.size(); ++i) {
        SuperAdminPlanPortfolio p;
        p.plan = plans[i];
        p.associations = listed[i];
        p.activeAssociations = figures.activeByPlan[i];
        p.monthlyValue = figures.valueByPlan[i];
        overview.portfolios << p;
    }
    return overview;
}

} // namespace kelmar::super_admin
