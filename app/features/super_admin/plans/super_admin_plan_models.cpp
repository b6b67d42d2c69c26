#include "features/super_admin/plans/super_admin_plan_models.h"

#include <QHash>
#include <QVariant>

#include <cmath>

namespace kelmar::super_admin {

namespace plan_read {

namespace {

QString textForm(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble() || v.isBool())
        return v.toVariant().toString();
    return {};
}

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

void PlanTally::countActive(const QString &interval) {
    ++active;
    if (interval == QLatin1String("yearly") || interval == QLatin1String("annual"))
        ++yearly;
    else
        ++monthly;
}

double PlanTally::monthlyValue(const SuperAdminPlanRecord &plan) const {
    if (plan.isFree())
        return 0;
    return monthly * plan.monthlyPrice + yearly * plan.yearlyMonthlyPrice;
}

SuperAdminPlansOverview buildPlansOverview(const QList<SuperAdminPlanRecord> &plans,
                                           const QJsonArray &associations,
                                           const QJsonArray &subscriptions) {
    const PlanPlacement placement(plans);
    const QHash<QString, QJsonObject> current = plan_read::currentSubscriptions(subscriptions);

    QList<QList<SuperAdminPlanAssociation>> listed(plans.size());
    QList<PlanTally> tallies(plans.size());
    for (const QJsonValue &v : associations) {
        const QJsonObject row = v.toObject();
        const QString id = plan_read::text(row.value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        const auto sub = current.constFind(id);
        const bool hasSub = sub != current.constEnd();
        const std::optional<int> index = placement.place(
            hasSub ? plan_read::text(sub->value(QLatin1String("plan_id"))) : QString());
        if (!index)
            continue;
        SuperAdminPlanAssociation a;
        a.id = id;
        a.subscriptionStatus =
            (hasSub ? plan_read::text(sub->value(QLatin1String("status")), "active")
                    : QStringLiteral("active"))
                .toLower();
        a.billingInterval =
            (hasSub ? plan_read::text(sub->value(QLatin1String("billing_interval")), "monthly")
                    : QStringLiteral("monthly"))
                .toLower();
        a.name = plan_read::text(row.value(QLatin1String("name")), "Unnamed association");
        const QJsonValue isActive = row.value(QLatin1String("is_active"));
        const bool inactive = isActive.isBool() && !isActive.toBool();
        a.status = plan_read::text(row.value(QLatin1String("status")),
                                   inactive ? QStringLiteral("inactive") : QStringLiteral("active"))
                       .toLower();
        const QString avatar = plan_read::text(row.value(QLatin1String("avatar_url")));
        if (!avatar.isEmpty())
            a.avatarUrl = avatar;
        listed[*index] << a;
        if (a.subscriptionStatus == QLatin1String("active"))
            tallies[*index].countActive(a.billingInterval);
    }

    SuperAdminPlansOverview overview;
    overview.associationCount = int(associations.size());
    for (int i = 0; i < plans.size(); ++i) {
        SuperAdminPlanPortfolio p;
        p.plan = plans[i];
        p.associations = listed[i];
        p.activeAssociations = tallies[i].active;
        p.monthlyValue = tallies[i].monthlyValue(plans[i]);
        overview.activeSubscriptions += p.activeAssociations;
        if (p.isPaid())
            overview.paidSubscriptions += p.activeAssociations;
        overview.monthlyRecurringValue += p.monthlyValue;
        overview.portfolios << p;
    }
    return overview;
}

} // namespace kelmar::super_admin
