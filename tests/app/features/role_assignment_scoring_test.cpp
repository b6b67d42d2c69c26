// The leadership model as tables of the figures it must give: the participation rates, the
// last-seen steps, activity, ballots and vote eligibility, the role fit and its sentences, trust
// and trend, the dues merge, the dashboard counts, the hub's filters and sorts, and the election
// draft.
#include "features/role_assignment/models/leadership_vote_draft.h"
#include "features/role_assignment/services/leadership_scoring.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::role_assignment;
using namespace kelmar::role_assignment::scoring;
using financial_reports::DuesComplianceMemberReport;

namespace {

// The record builder takes this as an argument, so the figures do not depend on the day the tests
// run. It is local time with no zone of its own, and stampText writes it without an offset.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// Puts a standing clock in place for its lifetime and restores the former one. It is needed where
// the code under test takes no time argument, as with buildLeadershipVoteDraft and its start and
// end.
struct ClockAt {
    explicit ClockAt(const QDateTime &now) {
        m_previous = platform::replaceClock(std::make_unique<platform::ManualClock>(now));
    }
    ~ClockAt() { platform::replaceClock(std::move(m_previous)); }
    std::unique_ptr<platform::Clock> m_previous;
};

QString stampText(const QDateTime &t) {
    return t.toString(Qt::ISODateWithMs);
}

QJsonObject memberRow(const QString &id, const QString &role = QStringLiteral("member"),
                      bool active = true, std::optional<QDateTime> lastSeen = std::nullopt) {
    QJsonObject row{{"id", id},
                    {"first_name", "Ada"},
                    {"last_name", id},
                    {"email", id + "@example.org"},
                    {"role_slug", role},
                    {"is_active", active},
                    {"is_email_verified", true},
                    {"created_at", "2025-03-02T10:00:00"}};
    if (lastSeen)
        row.insert("last_seen", stampText(*lastSeen));
    return row;
}

// One participation per (rsvp, attendance) pair for member `id`.
void addMeetings(LeadershipRawRows &rows, const QString &id,
                 const QList<QPair<QString, QString>> &answers) {
    // An empty text adds no row, which is how a meeting without an answer or without a recorded
    // attendance is given. {"notAttending", ""} as member m's first pair becomes participation
    // m-p0, one rsvp row and no attendance row.
    for (int i = 0; i < answers.size(); ++i) {
        const QString pid = id + "-p" + QString::number(i);
        rows.participations << QJsonObject{{"id", pid}, {"user_id", id}};
        if (!answers[i].first.isEmpty())
            rows.rsvps << QJsonObject{{"participant_id", pid}, {"status", answers[i].first}};
        if (!answers[i].second.isEmpty())
            rows.attendance << QJsonObject{{"participant_id", pid}, {"status", answers[i].second}};
    }
}

// Builds the records from all rows and picks one, since some figures compare a member with the
// others, such as active days with the busiest member's. An id not found is reported as a failure
// and gives an empty record, so the test runs on to its checks.
LeadershipMemberRecord only(const LeadershipRawRows &rows, const QString &id) {
    for (const LeadershipMemberRecord &m : buildMemberRecords(rows, kNow))
        if (m.id == id)
            return m;
    ADD_FAILURE() << "no record " << id.toStdString();
    return {};
}

LeadershipMetricPack uniform(double v) {
    LeadershipMetricPack m;
    m.attendanceRate = m.rsvpResponseRate = m.punctualityRate = m.duesCompliance =
        m.onlineActivityRate = m.votingParticipation = m.engagement = m.reliability = m.civic = v;
    return m;
}

} // namespace

TEST(LeadershipScoring, ParticipationRates) {
    // Two figures traced. In the first case one of two meetings was attended and both rsvps were
    // going: 0.8 * 0.5 + 0.2 * 1 = 0.6. In the fourth both were attended and one of two rsvps
    // counts, since pending is no answer: 0.8 * 1 + 0.2 * 0.5 = 0.9. Punctuality goes by the
    // meetings attended: the absence in the first case leaves it at 1, and one late of two gives
    // 0.5.
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> answers;
        double attendance, rsvp, punctuality;
    } const cases[] = {
        {"present and absent, both going", {{"going", "present"}, {"going", "absent"}}, 0.6, 1, 1},
        {"no participations", {}, 0, 0, 0},
        // a declined meeting is tracked and not attended
        {"only declined", {{"notAttending", ""}, {"notAttending", ""}}, 0, 1, 0},
        {"late counts as attended, not punctual",
         {{"maybe", "late"}, {"pending", "present"}},
         0.8 * 1 + 0.2 * 0.5,
         0.5,
         0.5},
        {"statuses in other cases", {{"GOING", "Present"}}, 1, 1, 1},
    };
    for (const Case &c : cases) {
        LeadershipRawRows rows;
        rows.members << memberRow("m");
        addMeetings(rows, "m", c.answers);
        const LeadershipMemberRecord m = only(rows, "m");
        EXPECT_NEAR(m.metrics.attendanceRate, c.attendance, 1e-9) << c.name;
        EXPECT_NEAR(m.metrics.rsvpResponseRate, c.rsvp, 1e-9) << c.name;
        EXPECT_NEAR(m.metrics.punctualityRate, c.punctuality, 1e-9) << c.name;
    }
}

TEST(LeadershipScoring, NoParticipationsWatchesAndBlocksEveryRole) {
    LeadershipRawRows rows;
    rows.members << memberRow("m");
    const LeadershipMemberRecord m = only(rows, "m");
    // An active, verified member with no meetings gets the same watch item and blocker in each
    // role, so a blank record cannot come out as recommended: a blocker rules that out whatever
    // the score.
    for (LeadershipRole role : allLeadershipRoles()) {
        const LeadershipSuitability s = m.suitabilityFor(role);
        EXPECT_TRUE(s.watchItems.contains("Attendance participation is below target"));
        EXPECT_TRUE(s.blockers.contains("Attendance and RSVP participation need review"));
    }
}

TEST(LeadershipScoring, LastSeenSteps) {
    // The upper end of a step belongs to it: 7 days still gives 0.75, 14 gives 0.58 and 30 gives
    // 0.45. A time in the future, -1 here, counts as just seen. No last-seen time gives 0.35,
    // which is above the 0.28 of a member last seen 31 days ago.
    struct Case {
        std::optional<int> days;
        double score;
    } const cases[] = {{2, 0.92},  {3, 0.75},  {7, 0.75},  {14, 0.58},          {15, 0.45},
                       {30, 0.45}, {31, 0.28}, {-1, 0.92}, {std::nullopt, 0.35}};
    for (const Case &c : cases) {
        const std::optional<QDateTime> seen =
            c.days ? std::optional(kNow.addDays(-*c.days)) : std::nullopt;
        EXPECT_DOUBLE_EQ(recentSeenScore(seen, kNow), c.score)
            << (c.days ? *c.days : 9999) << " days";
    }
}

TEST(LeadershipScoring, ActivityAgainstTheBusiestMember) {
    LeadershipRawRows rows;
    rows.members << memberRow("a", "member", true, kNow.addDays(-3)) << memberRow("busy");
    // kNow is at 12:00, so hour 0 lands on 06:00 and hour 1 on 07:00, far enough from midnight
    // that both entries of a day stay on one date.
    const auto day = [&](const QString &user, int daysAgo, int hour) {
        rows.activity << QJsonObject{
            {"user_id", user},
            {"created_at", stampText(kNow.addDays(-daysAgo).addSecs(hour * 3600 - 6 * 3600))}};
    };
    for (int d = 0; d < 5; ++d) {
        day("a", d + 1, 0);
        day("a", d + 1, 1); // a second entry on the same day counts once
    }
    for (int d = 0; d < 10; ++d)
        day("busy", d + 1, 0);
    day("busy", 40, 0); // older than 30 days: no active day
    const LeadershipMemberRecord a = only(rows, "a");
    // Recency weighs 0.6 and active days 0.4. a was seen 3 days ago (0.75) and has 5 days against
    // 10: 0.45 + 0.2 = 0.65. The busiest member has no last-seen time (0.35) but the full share of
    // days: 0.21 + 0.4 = 0.61.
    EXPECT_NEAR(a.metrics.onlineActivityRate, 0.6 * 0.75 + 0.4 * 0.5, 1e-9);
    EXPECT_NEAR(only(rows, "busy").metrics.onlineActivityRate, 0.6 * 0.35 + 0.4 * 1, 1e-9);
}

TEST(LeadershipScoring, ActiveDaysTakeTheStoredDay) {
    // 23:30 UTC and 00:30 UTC the next day are two days, whatever the local zone
    LeadershipRawRows rows;
    rows.members << memberRow("a") << memberRow("b");
    const QDate d = kNow.date().addDays(-2);
    // Both spellings of UTC occur, +00:00 and Z. Turned into a zone one hour ahead, the two stamps
    // would become 00:30 and 01:30 of the same date, a would have one active day like b, and both
    // would score the same.
    rows.activity << QJsonObject{{"user_id", "a"},
                                 {"created_at", d.toString(Qt::ISODate) + "T23:30:00+00:00"}}
                  << QJsonObject{{"user_id", "a"},
                                 {"created_at", d.addDays(1).toString(Qt::ISODate) + "T00:30:00Z"}}
                  << QJsonObject{{"user_id", "b"},
                                 {"created_at", d.toString(Qt::ISODate) + "T10:00:00"}};
    const double a = only(rows, "a").metrics.onlineActivityRate;
    const double b = only(rows, "b").metrics.onlineActivityRate;
    EXPECT_NEAR(a, 0.6 * 0.35 + 0.4 * 1, 1e-9);
    EXPECT_NEAR(b, 0.6 * 0.35 + 0.4 * 0.5, 1e-9);
}

TEST(LeadershipScoring, BallotsAndEligibility) {
    struct Vote {
        const char *id, *status, *audience;
        bool requiresActive;
    };
    // Votes that are active, closed or archived count; scheduled and cancelled ones do not. The
    // audience is matched without regard to case or outer spaces, and one that is not known is
    // treated like allMembers, which is why v-odd is in each count below.
    const Vote votes[] = {{"v-all", "active", "allMembers", false},
                          {"v-exec", "closed", "executivesOnly", false},
                          {"v-comm", "archived", " CommitteeMembers ", false},
                          {"v-sel", "active", "selectedMembers", false},
                          {"v-odd", "active", "somethingElse", false},
                          {"v-act", "active", "allMembers", true},
                          {"v-draft", "scheduled", "allMembers", false},
                          {"v-gone", "cancelled", "allMembers", false}};
    // The rate is distinct votes with a ballot over eligible votes. The upper figure does not ask
    // for eligibility: v-act is not among the inactive member's eligible votes, yet the ballot on
    // it counts, giving 2 / 2 = 1 and not 1 / 2.
    struct Case {
        const char *name;
        QString role;
        bool active;
        bool selected;
        QStringList ballots;
        double voting;
        int trendBallots;
    } const cases[] = {
        // eligible: all, odd, act = 3; three ballots on one vote count once
        {"empty slug", "", true, false, {"v-all", "v-all", "v-all"}, 1.0 / 3, 1},
        // eligible: all, exec, comm, odd, act = 5
        {"stored label Treasurer", "Treasurer", true, false, {"v-all", "v-exec"}, 2.0 / 5, 2},
        // eligible: all, odd = 2 (not v-act)
        {"inactive member", "member", false, false, {"v-all", "v-act"}, 1, 2},
        // eligible: all, sel, odd, act = 4; ballots outside active, closed, archived ignored
        {"selected member", "member", true, true, {"v-sel", "v-draft", "v-gone"}, 1.0 / 4, 1},
    };
    for (const Case &c : cases) {
        LeadershipRawRows rows;
        rows.members << memberRow("m", c.role, c.active);
        for (const Vote &v : votes)
            rows.votes << QJsonObject{{"id", v.id},
                                      {"status", v.status},
                                      {"audience", v.audience},
                                      {"requires_active_membership", v.requiresActive}};
        rows.eligibilityRules << QJsonObject{
            {"vote_id", "v-sel"}, {"selected_member_id", c.selected ? "m" : "someone-else"}};
        for (const QString &b : c.ballots)
            rows.ballots << QJsonObject{{"voter_user_id", "m"}, {"vote_id", b}};
        const LeadershipMemberRecord m = only(rows, "m");
        EXPECT_NEAR(m.metrics.votingParticipation, c.voting, 1e-9) << c.name;
    }
}

TEST(LeadershipScoring, WithoutEligibleVotesAnyBallotCountsWhole) {
    LeadershipRawRows rows;
    rows.members << memberRow("m", "");
    // The member has no role and the one vote is for executives, so there are no eligible votes to
    // divide by. A ballot then gives the full rate of 1 in place of a division by zero.
    rows.votes << QJsonObject{{"id", "v"}, {"status", "closed"}, {"audience", "executivesOnly"}};
    rows.ballots << QJsonObject{{"voter_user_id", "m"}, {"vote_id", "v"}};
    EXPECT_DOUBLE_EQ(only(rows, "m").metrics.votingParticipation, 1);
}

TEST(LeadershipScoring, RoleFitAndItsTexts) {
    // a treasurer candidate at A = V = Act = 0.5 and D = 1
    LeadershipMetricPack m = uniform(0.5);
    // Dues and reliability are lifted to 1 and the rest stays at 0.5, so dues compliance is the
    // one strength named. A score of 69 lies between 60 and 72 and takes the "shows promise"
    // sentence, short of the 75 needed for a recommendation.
    m.duesCompliance = m.reliability = 1;
    const LeadershipSuitability t =
        buildSuitability(true, true, "Ada Lovelace", m, LeadershipRole::treasurer);
    EXPECT_NEAR(t.score, 69, 1e-9);
    // equal signals keep attendance, voting, activity: activity is the last of the three
    EXPECT_EQ(t.summary, "Ada Lovelace shows promise for Treasurer, but activity needs to "
                         "improve before this recommendation becomes strong.");
    EXPECT_EQ(t.strengths, QStringList{"Strong dues compliance record"});
    EXPECT_TRUE(t.blockers.isEmpty());

    // The sentence depends on score and blockers together: 82 without a blocker is highly
    // qualified, while the same 82 with one drops to a solid fit. The blocker's own text plays no
    // part in the opening checked here. 59.9 against 60 shows that the score is compared
    // unrounded.
    struct Band {
        double score;
        int blockers;
        const char *start;
    } const bands[] = {
        {82, 0, "Ada is highly qualified for Secretary. The strongest current signal is "},
        {82, 1, "Ada is a solid fit for Secretary. attendance is strong, but "},
        {72, 0, "Ada is a solid fit for Secretary. "},
        {60, 0, "Ada shows promise for Secretary, but "},
        {59.9, 0, "Ada is not yet an ideal fit for Secretary. The lowest current source signal "},
    };
    const LeadershipSignals equal{0.7, 0.7, 0.7, 0.7};
    for (const Band &b : bands) {
        const QStringList blockers = b.blockers ? QStringList{"x"} : QStringList{};
        const QString s =
            recommendationSummary("Ada", LeadershipRole::secretary, equal, blockers, b.score);
        EXPECT_TRUE(s.startsWith(QString::fromUtf8(b.start))) << s.toStdString();
    }
    // equal signals: attendance strongest, dues compliance weakest
    EXPECT_TRUE(recommendationSummary("Ada", LeadershipRole::secretary, equal, {}, 72)
                    .contains("but dues compliance still needs monitoring"));
    EXPECT_TRUE(recommendationSummary("Ada", LeadershipRole::member, equal, {}, 70)
                    .startsWith("Ada has a strong general member readiness profile driven by "
                                "attendance."));
    EXPECT_TRUE(recommendationSummary("Ada", LeadershipRole::member, equal, {}, 69.9)
                    .startsWith("Member is a standard participation role"));
}

TEST(LeadershipScoring, TrustTrendAndReadiness) {
    EXPECT_EQ(trendOf(10, 0), LeadershipTrendDirection::rising);
    EXPECT_EQ(trendOf(2, 1), LeadershipTrendDirection::stable);
    EXPECT_EQ(trendOf(3, 0), LeadershipTrendDirection::declining);
    // A false first flag, for an inactive account, outranks the figures: the status is atRisk even
    // with each rate at 1. A false second flag costs less: rates of 0.9, which are enough for
    // trusted, stop at stable.
    EXPECT_EQ(trustOf(false, true, uniform(1)), LeadershipTrustStatus::atRisk);
    LeadershipMetricPack strong = uniform(0.9);
    EXPECT_EQ(trustOf(true, false, strong), LeadershipTrustStatus::stable);
    EXPECT_EQ(trustOf(true, true, strong), LeadershipTrustStatus::trusted);
    EXPECT_NEAR(readinessScore(uniform(0.5)), 50, 1e-9);
}

TEST(LeadershipRecords, RolesVerdictsAndFilters) {
    // Both slugs and labels are read, trimmed and without regard to case. Text that matches
    // neither becomes member without an error, so a hyphen for a space in "vice-chairperson" costs
    // the member the role.
    struct Slug {
        const char *text;
        LeadershipRole role;
    } const slugs[] = {{"  ASSOC_ADMIN ", LeadershipRole::assocAdmin},
                       {"Association Administrator", LeadershipRole::assocAdmin},
                       {"vice chairperson", LeadershipRole::viceChairperson},
                       {"Public Relations Officer", LeadershipRole::publicRelationsOfficer},
                       {"vice-chairperson", LeadershipRole::member},
                       {"vice president", LeadershipRole::member},
                       {"", LeadershipRole::member}};
    for (const Slug &s : slugs)
        EXPECT_EQ(leadershipRoleFromSlug(s.text), s.role) << s.text;

    // Recommended means a score of at least 75 and no blocker: 74.99 fails on the score, and 95
    // with one blocker fails as well.
    LeadershipSuitability s;
    s.score = 75;
    EXPECT_TRUE(s.isRecommended());
    s.score = 74.99;
    EXPECT_FALSE(s.isRecommended());
    s.score = 95;
    s.blockers << "Member account is inactive";
    EXPECT_FALSE(s.isRecommended());

    LeadershipMemberRecord equalScores;
    for (LeadershipRole r : allLeadershipRoles()) {
        LeadershipSuitability v;
        v.role = r;
        v.score = 70;
        equalScores.suitabilityByRole.insert(r, v);
    }
    EXPECT_EQ(equalScores.bestSuitability().role, LeadershipRole::assocAdmin);
    const LeadershipSuitability missing =
        LeadershipMemberRecord{}.suitabilityFor(LeadershipRole::treasurer);
    EXPECT_EQ(missing.summary, "No recommendation available yet.");
    EXPECT_FALSE(missing.isRecommended());

    LeadershipFilters f;
    LeadershipFiltersChange change;
    // When a change both clears and sets the role, clearing wins; the treasurer given with it is
    // dropped.
    change.clearRole = true;
    change.selectedRole = LeadershipRole::treasurer;
    EXPECT_FALSE(f.copyWith(change).selectedRole.has_value());
    EXPECT_EQ(f.copyWith(), f);
    EXPECT_EQ(assignmentSourceFromStored("Manual"), LeadershipAssignmentSource::manual);
    // Stored text that is not recognised counts as manual, and the underscore spelling is not
    // recognised: just "voteBased" gives the vote-based source.
    EXPECT_EQ(assignmentSourceFromStored("vote_based"), LeadershipAssignmentSource::manual);
    EXPECT_EQ(assignmentSourceFromStored("voteBased"), LeadershipAssignmentSource::voteBased);
}

TEST(LeadershipScoring, DuesMergeAndDashboard) {
    const auto row = [](const char *id, int raised, double rate) {
        DuesComplianceMemberReport r;
        r.memberId = id;
        r.invoicesRaised = raised;
        r.complianceRate = rate;
        return r;
    };
    // this month decides when it has invoices; all time otherwise; no row: none
    QSet<QString> thisMonth;
    // a has two invoices this month, so this month's 0.5 replaces the all-time 1.0. b has none
    // this month, and its 0 would be no real rate, so the all-time 0.8 stays. The set passed by
    // pointer collects the members whose figure is of this month, here a alone.
    const QList<DuesComplianceMemberReport> merged = mergeDuesComplianceRows(
        {row("a", 6, 1.0), row("b", 5, 0.8)}, {row("a", 2, 0.5), row("b", 0, 0)}, &thisMonth);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_DOUBLE_EQ(merged[0].complianceRate, 0.5);
    EXPECT_DOUBLE_EQ(merged[1].complianceRate, 0.8);
    // Which period each figure is of, for its label.
    EXPECT_EQ(thisMonth, QSet<QString>{"a"});
    {
        LeadershipRawRows r;
        r.members << memberRow("a") << memberRow("b");
        r.dues = merged;
        r.duesThisMonth = thisMonth;
        const QList<LeadershipMemberRecord> records = buildMemberRecords(r, kNow);
        ASSERT_EQ(records.size(), 2);
        for (const LeadershipMemberRecord &m : records)
            EXPECT_EQ(m.metrics.duesThisMonth, m.id == "a") << m.id.toStdString();
    }

    const LeadershipDashboardData empty = buildDashboard("Club", {}, {});
    EXPECT_EQ(empty.vacantRoles.size(), 9);
    EXPECT_FALSE(empty.vacantRoles.contains(LeadershipRole::member));

    LeadershipRawRows rows;
    rows.members << memberRow("t", "Treasurer") << memberRow("m");
    rows.dues = merged;
    const LeadershipDashboardData d = buildDashboard("Club", buildMemberRecords(rows, kNow), {});
    EXPECT_FALSE(d.vacantRoles.contains(LeadershipRole::treasurer));
    EXPECT_EQ(d.currentExecutives, 1);
    EXPECT_EQ(d.totalMembers, 2);
}

TEST(LeadershipFilters, TabsMinimumsSearchAndSorts) {
    // The suitability is stored for Secretary alone, the target passed to applyFilters below, so
    // `target` is the role score the tabs judge by.
    const auto rec = [](const char *id, double readiness, bool active, LeadershipRole role,
                        double target) {
        LeadershipMemberRecord m;
        m.id = id;
        m.fullName = QString::fromLatin1(id);
        m.readinessScore = readiness;
        m.isActive = active;
        m.currentRole = role;
        m.trustStatus = LeadershipTrustStatus::stable;
        LeadershipSuitability s;
        s.role = LeadershipRole::secretary;
        s.score = target;
        m.suitabilityByRole.insert(LeadershipRole::secretary, s);
        return m;
    };
    const QList<LeadershipMemberRecord> members{
        rec("r52", 52, true, LeadershipRole::member, 64),
        rec("r519", 51.9, true, LeadershipRole::member, 63.9),
        rec("inactive90", 90, false, LeadershipRole::treasurer, 75),
        rec("lead", 72, true, LeadershipRole::secretary, 74.9)};
    const auto ids = [&](const LeadershipFilters &f) {
        QStringList out;
        for (const LeadershipMemberRecord &m : applyFilters(members, f, LeadershipRole::secretary))
            out << m.id;
        out.sort();
        return out;
    };
    LeadershipFilters f;
    // The figures sit on the bounds. A target score of 64 stays under vote-based and 63.9 goes; 75
    // is recommended and 74.9 is not. Needs review takes a readiness under 52 and also an inactive
    // member, even at 90: r52 is left out while r519 and inactive90 are in.
    struct Tab {
        LeadershipFilterTab tab;
        QStringList kept;
    } const tabs[] = {{LeadershipFilterTab::needsReview, {"inactive90", "r519"}},
                      {LeadershipFilterTab::voteBasedAssignments, {"inactive90", "lead", "r52"}},
                      {LeadershipFilterTab::recommended, {"inactive90"}},
                      {LeadershipFilterTab::currentLeaders, {"inactive90", "lead"}},
                      {LeadershipFilterTab::roleChanges, {"inactive90", "lead"}},
                      {LeadershipFilterTab::highPerformance, {"inactive90", "lead"}}};
    for (const Tab &t : tabs) {
        f.currentTab = t.tab;
        EXPECT_EQ(ids(f), t.kept) << labelOf(t.tab).toStdString();
    }

    QList<LeadershipMemberRecord> rated = members;
    // The minimum is inclusive: 0.5 stays and 0.49 goes. The two members without a rate set go
    // too.
    rated[0].metrics.attendanceRate = 0.5;
    rated[1].metrics.attendanceRate = 0.49;
    LeadershipFilters min;
    min.minimumAttendance = 0.5;
    const QList<LeadershipMemberRecord> kept = applyFilters(rated, min, LeadershipRole::secretary);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].id, "r52");

    LeadershipFilters search;
    // The search text is trimmed and matched without case against more than the name: inactive90
    // is found through the role Treasurer, since its id and name do not contain "trea". Spaces
    // alone count as no search, so the four members stay.
    search.query = "  TREA ";
    const QList<LeadershipMemberRecord> found =
        applyFilters(members, search, LeadershipRole::secretary);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, "inactive90");
    search.query = "   ";
    EXPECT_EQ(applyFilters(members, search, LeadershipRole::secretary).size(), 4);

    QList<LeadershipMemberRecord> seen = members;
    // The index is the member's place in the list above: 0 is r52, 1 r519, 2 inactive90, 3 lead.
    // Equal values keep this order, not the order by score: under most active r52 leads with 0.9
    // and the other three, with no rate set, follow as listed.
    seen[0].lastSeen = kNow.addDays(-1);
    seen[1].lastSeen = kNow.addDays(-7);
    seen[0].metrics.onlineActivityRate = 0.9;
    seen[3].metrics.duesCompliance = 1;
    seen[2].metrics.attendanceRate = 0.8;
    // Sorting drops nobody. Even the option named for members only puts the two plain members
    // first and the two leaders after them.
    struct Sort {
        LeadershipSortOption option;
        QStringList order;
    } const sorts[] = {
        {LeadershipSortOption::highestScore, {"inactive90", "lead", "r52", "r519"}},
        {LeadershipSortOption::latestActive, {"r52", "r519", "inactive90", "lead"}},
        {LeadershipSortOption::mostActive, {"r52", "r519", "inactive90", "lead"}},
        {LeadershipSortOption::bestDuesCompliance, {"lead", "r52", "r519", "inactive90"}},
        {LeadershipSortOption::bestAttendance, {"inactive90", "r52", "r519", "lead"}},
        {LeadershipSortOption::currentlyMemberOnly, {"r52", "r519", "inactive90", "lead"}},
        {LeadershipSortOption::currentRoleHolders, {"inactive90", "lead", "r52", "r519"}}};
    for (const Sort &s : sorts) {
        LeadershipFilters sf;
        sf.sortOption = s.option;
        QStringList order;
        for (const LeadershipMemberRecord &m : applyFilters(seen, sf, LeadershipRole::secretary))
            order << m.id;
        EXPECT_EQ(order, s.order) << labelOf(s.option).toStdString();
    }
}

TEST(LeadershipVoteDraft, ElectionOfTheTargetRole) {
    ClockAt clock(kNow);
    LeadershipMemberRecord a;
    a.fullName = "Ada";
    a.metrics.attendanceRate = 0.675;
    a.metrics.votingParticipation = 0.004;
    a.metrics.reliability = 0.5;
    a.avatarUrl = "https://example.org/a.png";
    LeadershipSuitability s;
    s.role = LeadershipRole::publicRelationsOfficer;
    s.summary = "Strong fit.";
    a.suitabilityByRole.insert(s.role, s);
    LeadershipMemberRecord b;
    b.fullName = "Bo";

    const voting::VoteDraft one = buildLeadershipVoteDraft(
        "Riverside", {a}, LeadershipRole::publicRelationsOfficer, "America/New_York");
    EXPECT_EQ(one.title, "Public Relations Officer Appointment");
    EXPECT_EQ(one.description, "Members of Riverside are invited to decide who should serve as "
                               "public relations officer. This vote was prepared from the "
                               "leadership recommendation workspace.");
    EXPECT_EQ(one.voteMethod, voting::VoteMethod::singleWinner);
    EXPECT_EQ(one.timezone, "America/New_York");
    // The draft starts 4 hours and ends 72 hours after the clock's now, written as the wall-clock
    // time of the association's zone. The expected value goes through the same conversion, so the
    // test holds whatever the local zone of the machine.
    EXPECT_EQ(one.startAt, zones::wallClockInZone(kNow.addSecs(4 * 3600), "America/New_York"));
    EXPECT_EQ(one.endAt, zones::wallClockInZone(kNow.addSecs(72 * 3600), "America/New_York"));
    EXPECT_EQ(one.type, voting::VoteType::leadershipElection);
    EXPECT_EQ(one.optionMode, voting::VoteOptionMode::custom);
    EXPECT_EQ(one.category, "Leadership Appointment");
    EXPECT_TRUE(one.requiresActiveMembership);
    EXPECT_FALSE(one.publishImmediately);
    ASSERT_EQ(one.candidates.size(), 1);
    EXPECT_EQ(one.candidates[0].shortBio, "Attendance 68% • Voting 0% • Reliability 50%");
    EXPECT_EQ(one.candidates[0].statement, "Strong fit.");
    EXPECT_EQ(one.candidates[0].positionTitle, "Public Relations Officer");
    EXPECT_EQ(one.candidates[0].avatarUrl, "https://example.org/a.png");

    // Two candidates make it a standard vote, while one, and none further down, give a single
    // winner. A zone of blanks counts as missing and falls back to Africa/Lagos. Bo has no
    // suitability for Treasurer, so the statement is the placeholder text.
    const voting::VoteDraft two =
        buildLeadershipVoteDraft("Riverside", {a, b}, LeadershipRole::treasurer, "  ");
    EXPECT_EQ(two.voteMethod, voting::VoteMethod::standard);
    EXPECT_EQ(two.timezone, "Africa/Lagos");
    EXPECT_EQ(two.candidates[1].statement, "No recommendation available yet.");
    EXPECT_EQ(buildLeadershipVoteDraft("R", {}, LeadershipRole::treasurer).voteMethod,
              voting::VoteMethod::singleWinner);
}
