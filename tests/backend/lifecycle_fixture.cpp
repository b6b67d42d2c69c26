/*
 * Gives the lifecycle tests their set-up and read-back steps. callFunction() goes over HTTP as a
 * user would, while the other helpers run SQL through adminSql() and so show what is stored,
 * whatever the HTTP answer said. A failed set-up statement marks the running test as failed but
 * lets it go on, so a later check may fail as a consequence.
 */
#include "lifecycle_fixture.h"

#include "support/admin_sql.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelmar::test::lifecycle {

HttpResult callFunction(const QString &name, const QJsonObject &body, const QByteArray &token,
                        const Headers &extra) {
    return api("POST", QStringLiteral("/functions/v1/") + name, toJson(body), token, extra);
}

QString subscribe(const QString &associationId, const SubscriptionSpec &subscription) {
    // The plan is looked up by name in the same statement, so an unknown name inserts nothing and
    // the row count check below catches it. nullif() turns an empty period text into null.
    const SqlResult r = adminSql(
        "insert into public.subscriptions (association_id, plan_id, status, billing_interval, "
        "  current_period_starts_at, current_period_ends_at, gateway_metadata, payment_provider) "
        "select $1::uuid, p.id, $3, $4, nullif($5, '')::timestamptz, nullif($6, '')::timestamptz, "
        "  $7::jsonb, 'stripe' from public.plans p where p.name = $2 returning id",
        {associationId.toUtf8(), subscription.plan.toUtf8(), subscription.status.toUtf8(),
         subscription.billingInterval.toUtf8(), subscription.periodStartsAt.toUtf8(),
         subscription.periodEndsAt.toUtf8(), subscription.gatewayMetadata.toUtf8()});
    EXPECT_TRUE(r.ok && r.rows.size() == 1) << r.error.toStdString();
    return r.value();
}

void makeInactive(const QString &associationId) {
    const SqlResult r = adminSql("update public.associations set status = 'inactive' where id = $1",
                                 {associationId.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

QJsonObject row(const QString &table, const QString &id) {
    // A table name cannot be a bound parameter, so it is put into the text; the id stays bound.
    const SqlResult r = adminSql(QStringLiteral("select row_to_json(t)::text from public.%1 t "
                                                "where t.id = $1::uuid")
                                     .arg(table)
                                     .toUtf8(),
                                 {id.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return QJsonDocument::fromJson(r.value().toUtf8()).object();
}

QString planId(const QString &name) {
    return adminSql("select id from public.plans where name = $1", {name.toUtf8()}).value();
}

int mailsTo(const QString &email, const QString &subjectPart) {
    // strpos() finds an empty text at position 1, so without a subject part every mail to the
    // address counts.
    const SqlResult r =
        adminSql("select count(*) from kelmar_meta.mail_outbox "
                 "where lower(to_email) = lower($1) and strpos(subject, coalesce($2, '')) > 0",
                 {email.toUtf8(), subjectPart.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toInt();
}

} // namespace kelmar::test::lifecycle
