/*
 * Reads vote rows from JSON, tallies ballots and works out turnout, leaders, draws and quorum. The
 * row readers leave the vote counts alone; countBallots fills them from the ballots, and the
 * leader methods then rely on those counts, so it has to run before their answers mean anything.
 * Turnout uses the number of responses instead, which is why a vote can have responses and still
 * no leader.
 */
#include "features/voting/models/voting_models.h"
#include "core/services/count_text.h"

#include "core/time/association_time.h"

#include <QJsonArray>

#include <algorithm>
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

// An empty text counts as missing and gives the fallback, as do null, lists and objects. Numbers
// and booleans become text, so an id stored as 42 reads as "42".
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
    // Anything but an array reads as an empty list, without an error. Order and duplicates are
    // kept.
    for (const QJsonValue &v : value.toArray())
        ids << (v.isString() ? v.toString() : QString::number(v.toDouble()));
    return ids;
}

QString VoteAttachment::sizeLabelFor(std::optional<qint64> bytes) {
    if (!bytes || *bytes <= 0)
        return QStringLiteral("0 KB");
    return core::fileSizeText(*bytes);
}

double VoteRecord::turnoutRate() const {
    // A fraction, not a percentage: 30 responses from 40 eligible members give 0.75. Without
    // eligible members it is 0, which avoids a division by zero.
    return eligibleCount <= 0 ? 0.0 : double(responses.size()) / double(eligibleCount);
}

QString VoteRecord::turnoutLabel() const {
    return QString::number(std::llround(turnoutRate() * 100.0)) + QStringLiteral("% turnout");
}

bool VoteRecord::isOpenForVoting(const QDateTime &now) const {
    // A scheduled vote opens as soon as its start is reached, even if its status has not been
    // changed yet. The start moment itself is open, the end moment no longer is.
    const bool started = status == VoteStatus::active ||
                         (status == VoteStatus::scheduled && scheduledStartAt <= now);
    return started && now < scheduledEndAt;
}

namespace {

template<typename T> int topCount(const QList<T> &contenders) {
    int top = 0;
    for (const T &c : contenders)
        top = std::max(top, c.voteCount);
    return top;
}

// A sole leader is returned too, as a list of one, so a caller looking for a draw must ask for at
// least two. Counts of 5, 5 and 3 give the first two; a top count of 0 gives none.
template<typename T> QList<T> tiedAtTop(const VoteRecord &v, const QList<T> &contenders) {
    QList<T> tied;
    const int top = topCount(contenders);
    if (v.responses.isEmpty() || top <= 0)
        return tied;
    for (const T &c : contenders)
        if (c.voteCount == top)
            tied << c;
    return tied;
}

// The single contender ahead of all others; none on any tie at the top or without votes.
template<typename T> std::optional<T> soleLeader(const VoteRecord &v, const QList<T> &contenders) {
    if (contenders.isEmpty() || v.responses.isEmpty())
        return std::nullopt;
    // Sorts a copy, so the record's own order stays as it is. After the sort, comparing the first
    // two is enough to detect a tie at the top.
    QList<T> sorted = contenders;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const T &a, const T &b) { return a.voteCount > b.voteCount; });
    if (sorted[0].voteCount == 0 ||
        (sorted.size() > 1 && sorted[1].voteCount == sorted[0].voteCount))
        return std::nullopt;
    return sorted[0];
}

} // namespace

int VoteRecord::topVoteCount() const {
    return isElection() ? topCount(candidates) : topCount(options);
}

QList<VoteOptionRecord> VoteRecord::tiedLeadingOptions() const {
    return tiedAtTop(*this, options);
}

QList<VoteCandidateRecord> VoteRecord::tiedLeadingCandidates() const {
    return tiedAtTop(*this, candidates);
}

QStringList VoteRecord::tiedLeaderLabels() const {
    QStringList labels;
    if (isElection())
        for (const VoteCandidateRecord &c : tiedLeadingCandidates())
            labels << c.name;
    else
        for (const VoteOptionRecord &o : tiedLeadingOptions())
            labels << o.label;
    return labels;
}

// Compares candidates in an election and options otherwise, through tiedLeaderLabels.
bool VoteRecord::hasDraw() const {
    return !responses.isEmpty() && tiedLeaderLabels().size() >= 2;
}

std::optional<VoteOptionRecord> VoteRecord::leadingOption() const {
    return soleLeader(*this, options);
}

std::optional<VoteCandidateRecord> VoteRecord::leadingCandidate() const {
    return soleLeader(*this, candidates);
}

QString VoteRecord::winnerLabel() const {
    if (responses.isEmpty())
        return isElection() ? QStringLiteral("Voting has not started yet")
                            : QStringLiteral("No responses yet");
    if (hasDraw()) {
        const QStringList tied = tiedLeaderLabels();
        // Two names are joined by "and". Three are listed with commas, and from four on the first
        // three are followed by "and others": "Draw between A, B, C and others".
        if (tied.size() == 2)
            return "Draw between " + tied[0] + " and " + tied[1];
        return "Draw between " + tied.mid(0, 3).join(QStringLiteral(", ")) +
               (tied.size() > 3 ? QStringLiteral(" and others") : QString());
    }
    if (isElection()) {
        const auto leader = leadingCandidate();
        // With draws handled above, no leader here means that no contender has a vote, although
        // responses exist.
        return leader ? leader->name : QStringLiteral("No winner yet");
    }
    const auto leader = leadingOption();
    return leader ? leader->label : QStringLiteral("No leading option yet");
}

bool VoteRecord::quorumMet() const {
    const double turnout = turnoutRate();
    // The threshold itself suffices: at 60 percent, 24 of 40 meets the quorum. Without a required
    // quorum, a single response is enough when there are eligible members.
    return quorumRequired ? turnout >= minimumTurnoutPercent / 100.0 : turnout > 0;
}

double VoteRecord::quorumProgress() const {
    const double turnout = turnoutRate();
    // The share of the required turnout reached so far, capped at 1: a turnout of 0.3 against 60
    // percent gives 0.5. A minimum of 0 is excluded because it would be a divisor; the plain
    // turnout is returned then.
    if (quorumRequired && minimumTurnoutPercent > 0)
        return std::clamp(turnout / (minimumTurnoutPercent / 100.0), 0.0, 1.0);
    return turnout;
}

QString plainDateTimeText(const QDateTime &value) {
    return core::AssociationTime::dateTime(value);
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
        // Option and candidate ids are separate sets, so the scan starts afresh. It is not cleared
        // between the next two calls: a candidate both selected and ranked on one ballot counts
        // once. Every ranked candidate gets one vote, whatever the position.
        seen.clear();
        countOnce(ballot.value(candidateKey).toArray(), seen, candidateCounts);
        countOnce(ballot.value(rankingKey).toArray(), seen, candidateCounts);
    }
    // Counts are overwritten, not added to, so counting the same ballots again gives the same
    // result, and a contender no ballot names gets 0.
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
    // A missing order reads as 0, but a malformed one throws, so the row yields no record at all.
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
    // A missing or unreadable time takes the caller's `now`, so the entry always carries a usable
    // time provided `now` is valid.
    if (!e.createdAt.isValid())
        e.createdAt = now;
    e.severity = readText(row.value("severity"), QStringLiteral("info"));
    return e;
}

QString eligibilitySummaryLabel(const VoteEligibilitySummary &summary) {
    // The audience comes first, then the requirements that apply, in this fixed order: "All
    // members • active members • dues-compliant".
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
