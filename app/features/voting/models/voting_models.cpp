#include "features/voting/models/voting_models.h"

#include <QJsonArray>

#include <cmath>

namespace kelmar::voting {

int readStrictInteger(const QJsonValue &value, int fallback, const char *column) {
    if (value.isUndefined() || value.isNull())
        return fallback;
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number || std::abs(number) > 2147483647.0)
        throw std::runtime_error(std::string("Expected an integer for ") + column);
    return int(number);
}

QString readText(const QJsonValue &value, const QString &fallback) {
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return fallback;
}

std::optional<QString> readOptionalText(const QJsonValue &value) {
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

QStringList readIdList(const QJsonValue &value) {
    QStringList ids;
    for (const QJsonValue &v : value.toArray())
        ids << (v.isString() ? v.toString() : QString::number(v.toDouble()));
    return ids;
}

QString VoteAttachment::sizeLabelFor(std::optional<qint64> bytes) {
    if (!bytes || *bytes <= 0)
        return QStringLiteral("0 KB");
    if (*bytes < 1024)
        return QString::number(*bytes) + QStringLiteral(" B");
    if (*bytes < 1048576)
        return QString::number(double(*bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(*bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

double VoteRecord::turnoutRate() const {
    return eligibleCount <= 0 ? 0.0 : double(responses.size()) / double(eligibleCount);
}

QString VoteRecord::turnoutLabel() const {
    return QString::number(std::llround(turnoutRate() * 100.0)) + QStringLiteral("% turnout");
}

bool VoteRecord::isOpenForVoting(const QDateTime &now) const {
    const bool started = status == VoteStatus::active ||
                         (status == VoteStatus::scheduled && scheduledStartAt <= now);
    return started && now < scheduledEndAt;
}

void countBallots(const QList<QJsonObject> &ballots, QList<VoteOptionRecord> &options,
                  QList<VoteCandidateRecord> &candidates) {
    QHash<QString, int> optionCounts, candidateCounts;
    // Each id once per ballot: the lists are short, so a scan of what was counted is enough.
    auto countOnce = [](const QJsonArray &ids, QStringList &seen, QHash<QString, int> &counts) {
        for (const QJsonValue &v : ids) {
            const QString id = v.toString();
            if (!seen.contains(id)) {
                seen << id;
                ++counts[id];
            }
        }
    };
    static const QString optionKey = QStringLiteral("selected_option_ids");
    static const QString candidateKey = QStringLiteral("selected_candidate_ids");
    static const QString rankingKey = QStringLiteral("ranking");
    for (const QJsonObject &ballot : ballots) {
        QStringList seen;
        countOnce(ballot.value(optionKey).toArray(), seen, optionCounts);
        seen.clear();
        countOnce(ballot.value(candidateKey).toArray(), seen, candidateCounts);
        countOnce(ballot.value(rankingKey).toArray(), seen, candidateCounts);
    }
    for (VoteOptionRecord &o : options)
        o.voteCount = optionCounts.value(o.id);
    for (VoteCandidateRecord &c : candidates)
        c.voteCount = candidateCounts.value(c.id);
}

VoteOptionRecord voteOptionFromRow(const QJsonObject &row) {
    VoteOptionRecord o;
    o.id = readText(row.value("id"));
    o.label = readText(row.value("label"), QStringLiteral("Option"));
    o.description = readText(row.value("description"));
    o.orderIndex = readStrictInteger(row.value("order_index"), 0, "order_index");
    return o;
}

VoteCandidateRecord voteCandidateFromRow(const QJsonObject &row) {
    VoteCandidateRecord c;
    c.id = readText(row.value("id"));
    c.name = readText(row.value("name"), QStringLiteral("Candidate"));
    c.positionTitle = readText(row.value("position_title"));
    c.shortBio = readText(row.value("short_bio"));
    c.statement = readText(row.value("statement"));
    c.orderIndex = readStrictInteger(row.value("order_index"), 0, "order_index");
    c.avatarUrl = readOptionalText(row.value("avatar_url"));
    return c;
}

VoteAuditEntry voteAuditEntryFromRow(const QJsonObject &row, const QDateTime &now) {
    VoteAuditEntry e;
    e.description = readText(row.value("description"));
    e.actorName = readText(row.value("actor_name"), QStringLiteral("System"));
    e.createdAt = QDateTime::fromString(row.value("created_at").toString(), Qt::ISODateWithMs);
    if (!e.createdAt.isValid())
        e.createdAt = now;
    e.severity = readText(row.value("severity"), QStringLiteral("info"));
    return e;
}

QString eligibilitySummaryLabel(const VoteEligibilitySummary &summary) {
    QStringList parts{voteLabel(summary.audience)};
    if (summary.requiresActiveMembership)
        parts << QStringLiteral("active members");
    if (summary.requiresDuesCompliance)
        parts << QStringLiteral("dues-compliant");
    if (summary.requiresAttendance)
        parts << QStringLiteral("attendance-qualified");
    if (summary.requiresBranchEligibility)
        parts << QStringLiteral("branch-qualified");
    return parts.join(QStringLiteral(" • "));
}

} // namespace kelmar::voting
