/*
 * Turns the raw association rows into scored member records, the dashboard totals and the
 * filtered, sorted member list. buildMemberRecords joins the rows per member into metrics between
 * 0 and 1; signalsOf folds those into four signals, and buildSuitability weighs the signals per
 * role into scores between 0 and 100. buildDashboard then counts over the finished records, and
 * applyFilters narrows and orders them for one target role. Results depend on the arguments alone:
 * the current time is passed in as a parameter and no state is carried from one call to the next.
 */
#include "features/role_assignment/services/leadership_scoring.h"

#include "core/services/activity_log_service.h"
#include "core/services/time_stamps.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kelmar::role_assignment::scoring {

namespace {

using financial_reports::DuesComplianceMemberReport;

// Booleans, nulls, objects and missing keys all give an empty string, which the callers treat as
// absent. Flags such as "is_active" are therefore compared as JSON values and not read through
// here.
QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return {};
}

std::optional<QDateTime> stamp(const QJsonObject &row, const char *key) {
    const QString t = text(row, key);
    if (t.isEmpty())
        return std::nullopt;
    return parseTimestamp(t);
}

// The calendar day of a stored time: in UTC when the text carries a zone, as written otherwise.
std::optional<QDate> calendarDay(const QString &t) {
    // An unreadable time has no day, so it cannot count as an active day.
    const std::optional<QDateTime> parsed = parseTimestamp(t);
    if (!parsed)
        return std::nullopt;
    // Matches "Z", "+02", "+0200" and "+02:00" at the end of the text, with "z" accepted too.
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d\\d(:?\\d\\d)?)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString tail = t.trimmed();
    // a date alone ("2026-01-02") ends in digits after a dash: only a time part carries a zone
    const bool hasTime = tail.contains(QLatin1Char('T')) || tail.contains(QLatin1Char(' '));
    // Skips the ten characters of the date so that only the time part is searched for a zone.
    // "2026-01-02T23:30:00-05:00" is 04:30 UTC on the next day and so counts as 2026-01-03.
    if (hasTime && zoned.match(tail.mid(10)).hasMatch())
        return parsed->toUTC().date();
    return parsed->date();
}

// Pairs a signal with the wording used for it in the recommendation sentences; the names are
// string literals, so the bare pointer stays valid.
struct Named {
    const char *name;
    double value;
};

// Highest first; equal values keep attendance, voting, activity, dues compliance.
QList<Named> ranked(const LeadershipSignals &s) {
    // This starting order is the tie order, which the stable sort preserves. With all four signals
    // equal, attendance is named as the strongest and dues compliance as the weakest.
    QList<Named> out{{"attendance", s.attendance},
                     {"voting", s.voting},
                     {"activity", s.activity},
                     {"dues compliance", s.dues}};
    std::stable_sort(out.begin(), out.end(),
                     [](const Named &a, const Named &b) { return a.value > b.value; });
    return out;
}

} // namespace

double clamp01(double value) {
    // std::clamp would hand a NaN straight back, because every comparison with NaN is false, and
    // it would then spread through the weighted sums and upset the sorts.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

double ratio(double a, double b) {
    // Guards against dividing by zero when there is nothing to count. The result is also capped,
    // so 5 out of 4 gives 1.
    if (b < 1)
        return 0;
    return clamp01(a / b);
}

int wholePercent(double fraction) {
    // Halves round away from zero: 0.125 gives 13. The fraction is not clamped, so 1.2 gives 120.
    return int(std::round(fraction * 100));
}

// Mixes each main metric with supporting ones, so engagement, reliability and civic must be filled
// in before this is called. Attendance 0.8, RSVP response 1 and punctuality 0.6 give 0.56 + 0.15 +
// 0.09 = 0.8. The result is filled by position, so the order of these lines must follow the field
// order of LeadershipSignals.
LeadershipSignals signalsOf(const LeadershipMetricPack &m) {
    return {clamp01(0.7 * m.attendanceRate + 0.15 * m.rsvpResponseRate + 0.15 * m.punctualityRate),
            clamp01(0.8 * m.votingParticipation + 0.2 * m.civic),
            clamp01(0.8 * m.onlineActivityRate + 0.2 * m.engagement),
            clamp01(0.8 * m.duesCompliance + 0.2 * m.reliability)};
}

// Each set of weights adds up to 1, which keeps scores within 0 to 100 and comparable between
// roles; a changed weight has to be balanced by another. The values are filled by position, so
// reordering the fields of LeadershipRoleWeights would silently shift them.
LeadershipRoleWeights weightsForRole(LeadershipRole role) {
    switch (role) {
    case LeadershipRole::assocAdmin:
    case LeadershipRole::president:
    case LeadershipRole::chairperson:
    case LeadershipRole::viceChairperson:
        return {0.29, 0.16, 0.24, 0.31};
    case LeadershipRole::treasurer:
    case LeadershipRole::financialSecretary:
        return {0.24, 0.38, 0.14, 0.24};
    case LeadershipRole::secretary:
    case LeadershipRole::assistantSecretary:
        return {0.32, 0.16, 0.28, 0.24};
    case LeadershipRole::publicRelationsOfficer:
        return {0.22, 0.14, 0.42, 0.22};
    case LeadershipRole::member:
        // Plain members get the equal split below, as would a value outside the enum.
        break;
    }
    return {0.25, 0.25, 0.25, 0.25};
}

double recentSeenScore(const std::optional<QDateTime> &lastSeen, const QDateTime &now) {
    // An unknown last visit scores between a visit within 30 days (0.45) and an older one (0.28),
    // so missing data costs less than a long absence.
    if (!lastSeen || !lastSeen->isValid())
        return 0.35;
    // Whole days, with the remainder dropped: 2 days and 23 hours still counts as 2 and scores
    // 0.92. A time ahead of now gives zero or a negative number and lands in the same top step.
    const qint64 days = lastSeen->secsTo(now) / 86400;
    if (days <= 2)
        return 0.92;
    if (days <= 7)
        return 0.75;
    if (days <= 14)
        return 0.58;
    if (days <= 30)
        return 0.45;
    return 0.28;
}

// Weighs turning up (0.8) against answering invitations (0.2). Take four meetings: going and
// present, no answer but late, declined and absent, and one still pending without attendance.
// Three are tracked, two attended and two answered, so the rate is 0.8 * 2/3 + 0.2 * 2/4, about
// 0.63.
double attendanceRate(const QList<ParticipationView> &rows) {
    if (rows.isEmpty())
        return 0;
    int tracked = 0, attended = 0, responded = 0;
    for (const ParticipationView &p : rows) {
        const QString r = p.rsvp.toLower(), a = p.attendance.toLower();
        // a declined meeting is tracked: it counts as not attended
        if (r == QLatin1String("going") || r == QLatin1String("maybe") ||
            r == QLatin1String("notattending") || a == QLatin1String("present") ||
            a == QLatin1String("late") || a == QLatin1String("absent"))
            ++tracked;
        // Present and late also make a row tracked above, so attended can never exceed tracked.
        if (a == QLatin1String("present") || a == QLatin1String("late"))
            ++attended;
        if (!r.isEmpty() && r != QLatin1String("pending"))
            ++responded;
    }
    // Answers alone earn nothing: without this, a member who replied to every invitation but never
    // came would still get 0.2.
    if (attended == 0)
        return 0;
    return clamp01(0.8 * ratio(attended, tracked) + 0.2 * ratio(responded, rows.size()));
}

double rsvpResponseRate(const QList<ParticipationView> &rows) {
    int responded = 0;
    for (const ParticipationView &p : rows) {
        const QString r = p.rsvp.toLower();
        if (!r.isEmpty() && r != QLatin1String("pending"))
            ++responded;
    }
    // Divides by all participations, including those without an answer. An empty list gives 0
    // through ratio().
    return ratio(responded, rows.size());
}

// Looks only at meetings the member came to, so absences do not lower it: 3 present and 1 late
// give 0.75. With no arrivals it is 0.
double punctualityRate(const QList<ParticipationView> &rows) {
    int present = 0, arrived = 0;
    for (const ParticipationView &p : rows) {
        const QString a = p.attendance.toLower();
        if (a == QLatin1String("present"))
            ++present;
        if (a == QLatin1String("present") || a == QLatin1String("late"))
            ++arrived;
    }
    return ratio(present, arrived);
}

LeadershipTrendDirection trendOf(int activeDays, int ballots) {
    // One ballot weighs as much as two active days: 4 days and 3 ballots reach 10 and count as
    // rising, 2 days and 1 ballot reach 4 and count as stable. This grades the amount of activity
    // and compares no earlier period.
    const int t = activeDays + 2 * ballots;
    if (t >= 10)
        return LeadershipTrendDirection::rising;
    if (t >= 4)
        return LeadershipTrendDirection::stable;
    return LeadershipTrendDirection::declining;
}

LeadershipTrustStatus trustOf(bool isActive, bool isEmailVerified, const LeadershipMetricPack &m) {
    // Tested first, so a verified email cannot lift an inactive or unreliable member out of
    // at-risk.
    if (!isActive || m.reliability < 0.45 || m.attendanceRate < 0.4)
        return LeadershipTrustStatus::atRisk;
    // Both conditions are needed: an unverified member with reliability 0.9 stays stable, as does
    // a verified one with 0.5.
    if (isEmailVerified && m.reliability >= 0.62)
        return LeadershipTrustStatus::trusted;
    return LeadershipTrustStatus::stable;
}

double readinessScore(const LeadershipMetricPack &metrics) {
    const LeadershipSignals s = signalsOf(metrics);
    return 100 * clamp01(0.3 * s.attendance + 0.25 * s.voting + 0.2 * s.activity + 0.25 * s.dues);
}

// Picks one sentence by score band, from the top down, and names the strongest or weakest signal
// in it. Plain membership is handled first because its wording does not treat the role as a
// promotion.
QString recommendationSummary(const QString &fullName, LeadershipRole role,
                              const LeadershipSignals &signalValues, const QStringList &blockers,
                              double score) {
    const QList<Named> order = ranked(signalValues);
    const QString strongest = QString::fromLatin1(order.first().name);
    const QString weakest = QString::fromLatin1(order.last().name);
    const QString label = labelOf(role);
    if (role == LeadershipRole::member) {
        if (score >= 70)
            return fullName +
                   QStringLiteral(" has a strong general member readiness profile "
                                  "driven by ") +
                   strongest +
                   QStringLiteral(". A leadership change is not necessary unless the "
                                  "association intentionally wants a different office "
                                  "assignment.");
        return QStringLiteral("Member is a standard participation role, not a leadership "
                              "promotion. Use it only when you intentionally want this person "
                              "to return to regular membership status.");
    }
    // A blocker withholds this wording whatever the score: 85 with an unverified email falls
    // through to the "solid fit" sentence.
    if (score >= 82 && blockers.isEmpty())
        return fullName + QStringLiteral(" is highly qualified for ") + label +
               QStringLiteral(". The strongest current signal is ") + strongest +
               QStringLiteral(", and none of the four leadership source areas is raising a "
                              "major warning.");
    if (score >= 72)
        return fullName + QStringLiteral(" is a solid fit for ") + label + QStringLiteral(". ") +
               strongest + QStringLiteral(" is strong, but ") + weakest +
               QStringLiteral(" still needs monitoring before assignment.");
    if (score >= 60)
        return fullName + QStringLiteral(" shows promise for ") + label + QStringLiteral(", but ") +
               weakest +
               QStringLiteral(" needs to improve before this recommendation becomes "
                              "strong.");
    return fullName + QStringLiteral(" is not yet an ideal fit for ") + label +
           QStringLiteral(". The lowest current source signal is ") + weakest +
           QStringLiteral(", and the four leadership performance areas need improvement first.");
}

// Rates one member for one role. Only the score uses the role's weights; the confidence,
// strengths, watch items and blockers come from the signals and account flags, so they are the
// same for every role of that member.
LeadershipSuitability buildSuitability(bool isActive, bool isEmailVerified, const QString &fullName,
                                       const LeadershipMetricPack &metrics, LeadershipRole role) {
    const LeadershipSignals s = signalsOf(metrics);
    const LeadershipRoleWeights w = weightsForRole(role);
    LeadershipSuitability out;
    out.role = role;
    out.score = 100 * clamp01(w.attendance * s.attendance + w.dues * s.dues +
                              w.activity * s.activity + w.voting * s.voting);
    // Fixed weights that also add up to 1, so confidence stays within 0 to 100.
    out.confidence =
        100 * clamp01(0.28 * s.attendance + 0.24 * s.dues + 0.24 * s.activity + 0.24 * s.voting);
    // There is a gap between the strength and watch limits: attendance of 0.6 is listed as
    // neither.
    if (s.attendance >= 0.72)
        out.strengths << QStringLiteral("Strong attendance and RSVP discipline");
    if (s.voting >= 0.68)
        out.strengths << QStringLiteral("Reliable voting and election participation");
    if (s.activity >= 0.7)
        out.strengths << QStringLiteral("Healthy online activity signal");
    if (s.dues >= 0.72)
        out.strengths << QStringLiteral("Strong dues compliance record");
    if (s.attendance < 0.45)
        out.watchItems << QStringLiteral("Attendance participation is below target");
    if (s.voting < 0.45)
        out.watchItems << QStringLiteral("Voting participation is below target");
    if (s.activity < 0.45)
        out.watchItems << QStringLiteral("Online activity signal is currently low");
    if (s.dues < 0.5)
        out.watchItems << QStringLiteral("Dues compliance is below target");
    // Blockers do not reduce the score; they are listed beside it and influence the summary. Dues
    // below 0.5 produce both a watch item and a blocker, while attendance of 0.42 produces the
    // watch item only.
    if (!isActive)
        out.blockers << QStringLiteral("Member account is inactive");
    if (!isEmailVerified)
        out.blockers << QStringLiteral("Email verification is still incomplete");
    if (s.dues < 0.5)
        out.blockers << QStringLiteral("Financial compliance signal is below target");
    if (s.attendance < 0.4)
        out.blockers << QStringLiteral("Attendance and RSVP participation need review");
    if (s.voting < 0.35)
        out.blockers << QStringLiteral("Voting history is too limited right now");
    // Must come after the last blocker is added, since the wording depends on whether the list is
    // empty.
    out.summary = recommendationSummary(fullName, role, s, out.blockers, out.score);
    return out;
}

QString aiSummary(const LeadershipSuitability &best, LeadershipRole currentRole,
                  LeadershipTrustStatus trust) {
    // Compares the unrounded score: 69.6 in the member's own role still gets the general sentence,
    // where it is shown as 70%.
    if (currentRole == best.role && best.score >= 70)
        return QStringLiteral("This member is already in a role that aligns with the current "
                              "attendance, voting, activity, and dues signals. Trust status is ") +
               labelOf(trust).toLower() + QStringLiteral(".");
    return QStringLiteral("The current strongest leadership fit is ") + labelOf(best.role) +
           QStringLiteral(", with a recommendation score of ") +
           QString::number(int(std::round(best.score))) + QStringLiteral("% and ") +
           QString::number(int(std::round(best.confidence))) + QStringLiteral("% confidence.");
}

// Gives one row per member: this month's if any invoice was raised in it, otherwise the all-time
// row. Members of the current list come first, in order of first appearance, followed by those
// found only in the all-time list. If a member is repeated within a list, the last row is used.
QList<DuesComplianceMemberReport>
mergeDuesComplianceRows(const QList<DuesComplianceMemberReport> &allTime,
                        const QList<DuesComplianceMemberReport> &current,
                        QSet<QString> *judgedOnThisMonth) {
    QHash<QString, DuesComplianceMemberReport> byCurrent, byAll;
    QStringList ids;
    QSet<QString> seen;
    for (const DuesComplianceMemberReport &r : current) {
        byCurrent.insert(r.memberId, r);
        if (!seen.contains(r.memberId)) {
            seen.insert(r.memberId);
            ids << r.memberId;
        }
    }
    for (const DuesComplianceMemberReport &r : allTime) {
        byAll.insert(r.memberId, r);
        if (!seen.contains(r.memberId)) {
            seen.insert(r.memberId);
            ids << r.memberId;
        }
    }
    QList<DuesComplianceMemberReport> out;
    for (const QString &id : ids) {
        const auto c = byCurrent.constFind(id);
        // A month without invoices says nothing about paying, so the all-time row is preferred
        // then. In the last branch the id is absent from the all-time rows and so must have come
        // from the current ones, which makes c valid to dereference.
        if (c != byCurrent.constEnd() && c->invoicesRaised > 0) {
            out << *c;
            // The set is optional and only added to, so entries the caller already put there
            // remain.
            if (judgedOnThisMonth)
                judgedOnThisMonth->insert(id);
        } else if (byAll.contains(id))
            out << byAll.value(id);
        else
            out << *c;
    }
    return out;
}

// Works in two passes: first it indexes the association's rows by user, vote or participant, then
// it builds one record per member from those indexes. Within a record the order matters, as later
// metrics, suitabilities and texts read the earlier fields.
QList<LeadershipMemberRecord> buildMemberRecords(const LeadershipRawRows &rows,
                                                 const QDateTime &now) {
    // Association-wide lookups, built once per load.
    struct RelevantVote {
        QString id;
        QString audience; // trimmed, lower case, "allmembers" when absent
        bool requiresActive;
    };
    QSet<QString> relevantVotes;
    QList<RelevantVote> relevantVoteRows;
    for (const QJsonObject &v : rows.votes) {
        // Votes in any other state are left out, both as something to take part in and as a source
        // of counted ballots.
        const QString status = text(v, "status").trimmed().toLower();
        if (status != QLatin1String("active") && status != QLatin1String("closed") &&
            status != QLatin1String("archived"))
            continue;
        const QString id = text(v, "id");
        if (id.isEmpty())
            continue;
        relevantVotes.insert(id);
        QString audience = text(v, "audience").trimmed().toLower();
        if (audience.isEmpty())
            audience = QStringLiteral("allmembers");
        // Only a JSON true restricts the vote to active members; a missing field or a text value
        // does not.
        relevantVoteRows << RelevantVote{
            id, audience, v.value(QLatin1String("requires_active_membership")) == QJsonValue(true)};
    }
    QHash<QString, QSet<QString>> ballotsByUser;
    for (const QJsonObject &b : rows.ballots) {
        const QString voter = text(b, "voter_user_id"), vote = text(b, "vote_id");
        // Collects vote ids in a set, so several ballots by one voter on the same vote count once.
        // Ballots on votes skipped above are ignored.
        if (!voter.isEmpty() && !vote.isEmpty() && relevantVotes.contains(vote))
            ballotsByUser[voter].insert(vote);
    }
    // A rolling window of 30 days of 86400 seconds, not a calendar month.
    const QDateTime since = now.addSecs(-2592000);
    QHash<QString, QSet<QDate>> daysByUser;
    // Holds pointers into rows.activity, which stay valid because rows is constant and outlives
    // this function's work.
    QHash<QString, QList<const QJsonObject *>> activityByUser;
    for (const QJsonObject &a : rows.activity) {
        const QString user = text(a, "user_id");
        if (user.isEmpty())
            continue;
        // Added before the date check, so entries that are old or have no readable time can still
        // appear in the timeline.
        activityByUser[user] << &a;
        const QString created = text(a, "created_at");
        const std::optional<QDateTime> at = parseTimestamp(created);
        if (!at || *at < since)
            continue;
        // Counts days rather than entries: five actions on one day make one active day.
        if (const std::optional<QDate> day = calendarDay(created))
            daysByUser[user].insert(*day);
    }
    // The most active member sets the scale for everyone, so one member's activity rate can change
    // when another's activity does. With nobody active, the scale falls back to 1.
    int busiest = 0;
    for (const QSet<QDate> &days : std::as_const(daysByUser))
        busiest = std::max(busiest, int(days.size()));
    if (busiest < 1)
        busiest = 1;
    QHash<QString, QList<QString>> participationsByUser;
    for (const QJsonObject &p : rows.participations) {
        const QString user = text(p, "user_id");
        if (!user.isEmpty())
            participationsByUser[user] << text(p, "id");
    }
    QHash<QString, QSet<QString>> selectedByVote;
    for (const QJsonObject &r : rows.eligibilityRules) {
        const QString vote = text(r, "vote_id");
        // Vote rules name the chosen members one per row; they are gathered here for the
        // "selectedmembers" audience.
        if (!vote.isEmpty())
            selectedByVote[vote].insert(text(r, "selected_member_id"));
    }
    // Both are keyed by participation id, not by user, and a later row for the same participation
    // replaces the earlier one.
    QHash<QString, QString> rsvpByParticipant, attendanceByParticipant;
    for (const QJsonObject &r : rows.rsvps)
        rsvpByParticipant.insert(text(r, "participant_id"), text(r, "status"));
    for (const QJsonObject &r : rows.attendance)
        attendanceByParticipant.insert(text(r, "participant_id"), text(r, "status"));
    QHash<QString, double> duesByMember;
    for (const DuesComplianceMemberReport &d : rows.dues)
        duesByMember.insert(d.memberId, d.complianceRate);

    QList<LeadershipMemberRecord> out;
    out.reserve(rows.members.size());
    for (const QJsonObject &row : rows.members) {
        LeadershipMemberRecord m;
        m.id = text(row, "id");
        m.fullName =
            (text(row, "first_name") + QLatin1Char(' ') + text(row, "last_name")).trimmed();
        if (m.fullName.isEmpty())
            m.fullName = QStringLiteral("Unnamed member");
        m.email = text(row, "email");
        const QString storedRole = text(row, "role_slug");
        m.currentRole =
            leadershipRoleFromSlug(storedRole.isEmpty() ? QStringLiteral("member") : storedRole);
        const QString avatar = text(row, "avatar_url");
        if (!avatar.isEmpty())
            m.avatarUrl = avatar;
        m.createdAt = stamp(row, "created_at");
        m.lastSeen = stamp(row, "last_seen");
        // Only a JSON true counts, so a missing flag leaves the member inactive, which adds a
        // blocker and makes the trust status at-risk.
        m.isActive = row.value(QLatin1String("is_active")) == QJsonValue(true);
        m.isEmailVerified = row.value(QLatin1String("is_email_verified")) == QJsonValue(true);

        QList<ParticipationView> view;
        // A participation without an RSVP or attendance row yields empty texts, yet it still
        // counts in the RSVP response rate as unanswered.
        for (const QString &pid : participationsByUser.value(m.id))
            view << ParticipationView{rsvpByParticipant.value(pid),
                                      attendanceByParticipant.value(pid)};
        LeadershipMetricPack &k = m.metrics;
        k.attendanceRate = attendanceRate(view);
        k.rsvpResponseRate = rsvpResponseRate(view);
        k.punctualityRate = punctualityRate(view);
        const int activeDays = int(daysByUser.value(m.id).size());
        // Recency outweighs the number of active days. Seen yesterday with 6 active days against a
        // busiest of 12 gives 0.6 * 0.92 + 0.4 * 0.5 = 0.752. The recency step is never 0, so the
        // rate does not fall below 0.168.
        k.onlineActivityRate =
            clamp01(0.6 * recentSeenScore(m.lastSeen, now) + 0.4 * ratio(activeDays, busiest));

        // The audience test uses the stored role text rather than the mapped currentRole.
        QString slug = storedRole.trimmed().toLower();
        if (slug.isEmpty())
            slug = QStringLiteral("member");
        int eligible = 0;
        // Counts the votes this member could have taken part in. Any audience not named in the
        // tests below is open to all.
        for (const RelevantVote &v : std::as_const(relevantVoteRows)) {
            if (v.requiresActive && !m.isActive)
                continue;
            if (v.audience == QLatin1String("executivesonly") ||
                v.audience == QLatin1String("committeemembers")) {
                // Any stored role other than "member" qualifies for both the executive and the
                // committee audience.
                if (slug == QLatin1String("member"))
                    continue;
            } else if (v.audience == QLatin1String("selectedmembers")) {
                if (!selectedByVote.value(v.id).contains(m.id))
                    continue;
            }
            ++eligible;
        }
        const int ballots = int(ballotsByUser.value(m.id).size());
        // If no vote is open to the member, the divisor becomes 1, so a ballot they did cast still
        // gives 1 instead of being lost to the zero guard in ratio(). More ballots than eligible
        // votes are capped at 1.
        k.votingParticipation = ratio(ballots, eligible == 0 ? 1 : eligible);
        // A member without a dues row is rated 0, not left out.
        k.duesCompliance = duesByMember.value(m.id, 0);
        k.duesThisMonth = rows.duesThisMonth.contains(m.id);
        // Reads the five metrics set above, so it has to follow them. These weights, and those of
        // the two mixes below, each add up to 1.
        k.engagement = clamp01(0.2 * k.rsvpResponseRate + 0.35 * k.attendanceRate +
                               0.2 * k.onlineActivityRate + 0.15 * k.votingParticipation +
                               0.1 * k.duesCompliance);
        k.reliability =
            clamp01(0.28 * k.punctualityRate + 0.28 * k.attendanceRate + 0.2 * k.duesCompliance +
                    0.14 * k.onlineActivityRate + 0.1 * k.votingParticipation);
        k.civic = clamp01(0.65 * k.votingParticipation + 0.35 * k.attendanceRate);

        // Needs the complete metric pack, because the signals draw on engagement, reliability and
        // civic.
        for (LeadershipRole role : allLeadershipRoles())
            m.suitabilityByRole.insert(
                role, buildSuitability(m.isActive, m.isEmailVerified, m.fullName, k, role));
        m.readinessScore = readinessScore(k);
        m.trustStatus = trustOf(m.isActive, m.isEmailVerified, k);
        m.trend = trendOf(activeDays, ballots);
        for (const QJsonObject *a : activityByUser.value(m.id)) {
            // Takes the first six entries in the order the rows arrive; nothing is sorted here, so
            // the input order decides which ones are shown.
            if (m.timeline.size() == 6)
                break;
            LeadershipTimelineEntry e;
            e.description = text(*a, "description");
            if (e.description.isEmpty())
                e.description = QStringLiteral("Activity recorded.");
            // An entry without a readable time is shown as happening now.
            e.createdAt = stamp(*a, "created_at").value_or(now);
            const ActivityIcon icon = ActivityLogService::getActivityIcon(text(*a, "icon_type"));
            e.icon = icon.icon;
            e.color = icon.color;
            m.timeline << e;
        }
        // Comes last because it reads the suitabilities and the trust status filled in above.
        m.aiSummary = aiSummary(m.bestSuitability(), m.currentRole, m.trustStatus);
        out << m;
    }
    // Members with equal readiness keep the order of the input rows.
    std::stable_sort(out.begin(), out.end(),
                     [](const LeadershipMemberRecord &a, const LeadershipMemberRecord &b) {
                         return a.readinessScore > b.readinessScore;
                     });
    return out;
}

LeadershipDashboardData buildDashboard(const QString &associationName,
                                       QList<LeadershipMemberRecord> members,
                                       QList<LeadershipHistoryEntry> history) {
    LeadershipDashboardData d;
    d.associationName = associationName;
    d.totalMembers = int(members.size());
    QSet<LeadershipRole> held;
    for (const LeadershipMemberRecord &m : members) {
        // Counts people, not offices: two holders of the same role add 2 here but fill one office.
        if (m.isLeader()) {
            ++d.currentExecutives;
            held.insert(m.currentRole);
        }
        if (m.isActive && m.isEmailVerified && m.readinessScore >= 68)
            ++d.qualifiedCount;
        if (m.metrics.duesCompliance >= 0.68)
            ++d.duesCompliantCount;
        if (m.metrics.onlineActivityRate >= 0.7)
            ++d.highActivityCount;
        if (m.bestSuitability().isRecommended())
            ++d.recommendedCount;
    }
    // Lists each office without a holder, in the order of allLeadershipRoles(); being a plain
    // member is not an office.
    for (LeadershipRole role : allLeadershipRoles())
        if (role != LeadershipRole::member && !held.contains(role))
            d.vacantRoles << role;
    // Moved only after the counting is done, since the list must not be read afterwards.
    d.members = std::move(members);
    d.history = std::move(history);
    return d;
}

// A member has to pass the search text, the role, all four minimums and the current tab. The
// target role affects the recommended and vote-based tabs and the highest-score order.
QList<LeadershipMemberRecord> applyFilters(const QList<LeadershipMemberRecord> &members,
                                           const LeadershipFilters &filters,
                                           LeadershipRole targetRole) {
    const QString query = filters.query.trimmed().toLower();
    QList<LeadershipMemberRecord> out;
    QHash<QString, double> target; // the target-role score of each kept member
    for (const LeadershipMemberRecord &m : members) {
        // Matches part of the name, the email or the current role's label, ignoring case; a blank
        // query lets everyone through.
        if (!query.isEmpty() && !m.fullName.toLower().contains(query) &&
            !m.email.toLower().contains(query) && !labelOf(m.currentRole).toLower().contains(query))
            continue;
        if (filters.selectedRole && m.currentRole != *filters.selectedRole)
            continue;
        const LeadershipMetricPack &k = m.metrics;
        // The minimums are inclusive: a rate equal to the limit is kept.
        if (k.attendanceRate < filters.minimumAttendance ||
            k.onlineActivityRate < filters.minimumActivity ||
            k.duesCompliance < filters.minimumDuesCompliance ||
            k.votingParticipation < filters.minimumVotingParticipation)
            continue;
        const LeadershipSuitability fit = m.suitabilityFor(targetRole);
        bool keep = true;
        switch (filters.currentTab) {
        case LeadershipFilterTab::allMembers:
            break;
        case LeadershipFilterTab::recommended:
            keep = fit.isRecommended();
            break;
        case LeadershipFilterTab::currentLeaders:
        case LeadershipFilterTab::roleChanges:
            keep = m.currentRole != LeadershipRole::member;
            break;
        case LeadershipFilterTab::highPerformance:
            keep = m.readinessScore >= 72;
            break;
        case LeadershipFilterTab::needsReview:
            // One reason is enough, so an inactive member with a high readiness score is listed
            // too.
            keep = !m.isActive || m.readinessScore < 52 ||
                   m.trustStatus == LeadershipTrustStatus::atRisk;
            break;
        case LeadershipFilterTab::voteBasedAssignments:
            keep = fit.score >= 64;
            break;
        }
        if (!keep)
            continue;
        // Remembered by member id so that the sort does not look up the suitability again for
        // every comparison.
        target.insert(m.id, fit.score);
        out << m;
    }
    const auto seen = [](const LeadershipMemberRecord &m) {
        // Members never seen are given time 0 and so end up after those with a recent visit.
        return m.lastSeen ? m.lastSeen->toMSecsSinceEpoch() : qint64(0);
    };
    const auto byGroup = [](bool aFirst, bool bFirst, const LeadershipMemberRecord &a,
                            const LeadershipMemberRecord &b) {
        // The group decides first and readiness orders members within it. Returning aFirst keeps
        // the comparison consistent when a and b are swapped, as std::stable_sort requires.
        if (aFirst != bFirst)
            return aFirst;
        return a.readinessScore > b.readinessScore;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const LeadershipMemberRecord &a, const LeadershipMemberRecord &b) {
                         // Each case compares strictly, as the sort requires, and ties keep the
                         // incoming order.
                         switch (filters.sortOption) {
                         case LeadershipSortOption::highestScore:
                             return target.value(a.id) > target.value(b.id);
                         case LeadershipSortOption::mostActive:
                             return a.metrics.onlineActivityRate > b.metrics.onlineActivityRate;
                         case LeadershipSortOption::bestAttendance:
                             return a.metrics.attendanceRate > b.metrics.attendanceRate;
                         case LeadershipSortOption::bestDuesCompliance:
                             return a.metrics.duesCompliance > b.metrics.duesCompliance;
                         case LeadershipSortOption::latestActive:
                             return seen(a) > seen(b);
                         case LeadershipSortOption::currentlyMemberOnly:
                             // Moves plain members to the front but removes nobody; leaders
                             // follow, also ordered by readiness.
                             return byGroup(!a.isLeader(), !b.isLeader(), a, b);
                         case LeadershipSortOption::currentRoleHolders:
                             return byGroup(a.isLeader(), b.isLeader(), a, b);
                         }
                         // Reached only by a value outside the enum; treating all members as equal
                         // leaves their order unchanged.
                         return false;
                     });
    return out;
}

} // namespace kelmar::role_assignment::scoring
