// Set-up shared by the lifecycle function tests: calling a function as a user, giving a test
// association a subscription, and reading back rows and mails (superuser SQL, set-up and checks
// only).
#pragma once

#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonObject>
#include <QString>

namespace kelmar::test::lifecycle {

// POST /functions/v1/<name> with the publishable key and, when given, the user's token.
HttpResult callFunction(const QString &name, const QJsonObject &body, const QByteArray &token,
                        const Headers &extra = {});

struct SubscriptionSpec {
    QString plan = QStringLiteral("free"); // a seeded plan's name
    QString status = QStringLiteral("active");
    QString billingInterval = QStringLiteral("monthly");
    QString periodStartsAt;         // SQL timestamptz text, empty for null
    QString periodEndsAt;           // the same
    QString gatewayMetadata = "{}"; // JSON
};

// Inserts the association's subscription and returns its id.
QString subscribe(const QString &associationId, const SubscriptionSpec &subscription = {});

// Marks the association inactive (what the platform's inactivity step does).
void makeInactive(const QString &associationId);

// One row of a public table by id as JSON, empty when there is none.
QJsonObject row(const QString &table, const QString &id);

// The id of a seeded plan.
QString planId(const QString &name);

// Mails in the outbox to `email` (compared in lower case) whose subject contains `subjectPart`.
int mailsTo(const QString &email, const QString &subjectPart = {});

} // namespace kelmar::test::lifecycle
