// Set-up for the voting tests: votes, options, candidates and ballots written as the superuser
// into a tenant of their own, with schedules years ahead so that the shared backend's job never
// reaches them at the real time.
#pragma once

#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace kelmar::test::voting {

struct VoteSetup {
    QString status = QStringLiteral("active");
    QString type = QStringLiteral("formalVote");
    QString audience = QStringLiteral("allMembers");
    QString resultVisibility = QStringLiteral("visibleAfterClose");
    bool anonymous = false;
    QString startAt = QStringLiteral("2090-01-01T10:00:00Z");
    QString endAt = QStringLiteral("2090-01-08T10:00:00Z");
    QString title = QStringLiteral("Budget motion");
    QStringList selected; // selected member ids
};

// Inserts the vote (and one eligibility row per selected member); returns its id.
QString createVote(const QString &associationId, const VoteSetup &setup);
// Adds choices in ballot order; returns their ids.
QStringList addOptions(const QString &associationId, const QString &voteId,
                       const QStringList &labels);
QStringList addCandidates(const QString &associationId, const QString &voteId,
                          const QStringList &names);
// A ballot of `voterId` naming the given options (or candidates, and a ranking).
void addBallot(const QString &associationId, const QString &voteId, const QString &voterId,
               const QStringList &optionIds, const QStringList &candidateIds = {},
               const QStringList &ranking = {});

// The rows a caller reads through REST (`path` under /rest/v1/), or an empty array with the
// status when refused.
QJsonArray readAs(const QByteArray &token, const QString &path, int *status = nullptr);

QString sqlArray(const QStringList &ids);

} // namespace kelmar::test::voting
