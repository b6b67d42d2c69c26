// Voting records without a backend: vocabulary readers, strict integers, ballot counts, turnout
// and size labels, the effective status, the zone round trip, and the local draft's JSON.
#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/time/zone_table.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/voting/models/vote_draft.h"
#include "features/voting/models/voting_models.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::voting;

// Names are matched in camelCase, PascalCase or snake_case. quickPoll is also the fallback of
// VoteType, so the leadershipElection row is the one that tells a match from a fallback.
TEST(VotingModels, VocabulariesReadExactNamesOnlyAndFallBackToTheirDefaults) {
    EXPECT_EQ(readVoteValue<VoteType>(QJsonValue("QuickPoll")), VoteType::quickPoll);
    EXPECT_EQ(readVoteValue<VoteType>(QJsonValue("quick_poll")), VoteType::quickPoll);
    EXPECT_EQ(readVoteValue<VoteType>(QJsonValue("leadershipElection")),
              VoteType::leadershipElection);
    // This is the label the results export prints for the type, not a stored name. The space keeps
    // it from matching, so the reader falls back to quickPoll.
    EXPECT_EQ(readVoteValue<VoteType>(QJsonValue("Leadership Election")), VoteType::quickPoll);
    // A number is not taken as an index into the enum; anything but text gives the default.
    EXPECT_EQ(readVoteValue<VoteType>(QJsonValue(2)), VoteType::quickPoll) << "not text";
    EXPECT_EQ(readVoteValue<VoteStatus>(QJsonValue("paused")), VoteStatus::draft);
    EXPECT_EQ(readVoteValue<VoteStatus>(QJsonValue()), VoteStatus::draft);
    EXPECT_EQ(readVoteValue<VoteResultVisibility>(QJsonValue("x")),
              VoteResultVisibility::visibleAfterClose);
    EXPECT_EQ(readVoteValue<VoteReminderSchedule>(QJsonValue::Null),
              VoteReminderSchedule::oneDayBefore);
    EXPECT_EQ(readVoteValue<VoteAudience>(QJsonValue("selectedMembers")),
              VoteAudience::selectedMembers);
    // Labels are not built from the enumerator names: opinionSurvey shows as "Opinion Poll", so
    // renaming either one must leave the other alone.
    EXPECT_EQ(voteLabel(VoteType::opinionSurvey), "Opinion Poll");
    EXPECT_EQ(voteLabel(VoteOptionMode::yesNoAbstain), "Yes / No / Abstain");
}

// Null takes the fallback given as the second argument, while a value of the wrong kind throws, so
// a damaged column is not mistaken for an unset one.
TEST(VotingModels, IntegerColumnsAcceptOnlyWholeNumbers) {
    EXPECT_EQ(readStrictInteger(QJsonValue(), 50, "x"), 50);
    EXPECT_EQ(readStrictInteger(QJsonValue::Null, 50, "x"), 50);
    EXPECT_EQ(readStrictInteger(QJsonValue(75), 50, "x"), 75);
    // 50.5 is neither rounded nor cut to 50, although 50 is also the fallback here.
    EXPECT_THROW(readStrictInteger(QJsonValue(50.5), 50, "x"), std::runtime_error);
    EXPECT_THROW(readStrictInteger(QJsonValue("50"), 50, "x"), std::runtime_error);
    // The row reader applies the same rule, so one fractional order_index makes the whole option
    // row throw.
    EXPECT_THROW(voteOptionFromRow({{"id", "o"}, {"order_index", 1.5}}), std::runtime_error);
}

// Expected counts, ballot by ballot: a is named by the first and second ballots (2), b by the
// second (1), c by the third (1), d by the third and fourth (2).
TEST(VotingModels, BallotCountsNameEachChoiceOncePerBallot) {
    QList<VoteOptionRecord> options{{"a", "A", {}, 0, 0}, {"b", "B", {}, 1, 0}};
    QList<VoteCandidateRecord> candidates;
    candidates << VoteCandidateRecord{"c", "C", {}, {}, {}, 0, 0, {}}
               << VoteCandidateRecord{"d", "D", {}, {}, {}, 1, 0, {}};
    // The first ballot repeats one id in a single list and the third names c in both of its lists.
    // Either would count twice if the ids were added up without being made unique per ballot.
    const QList<QJsonObject> ballots{
        {{"selected_option_ids", QJsonArray{"a", "a"}}},
        {{"selected_option_ids", QJsonArray{"a", "b"}}},
        {{"selected_candidate_ids", QJsonArray{"c"}}, {"ranking", QJsonArray{"c", "d"}}},
        {{"ranking", QJsonArray{"d"}}},
    };
    // The counts are written into the voteCount of the records passed in, matched by id, which is
    // why both lists are mutable.
    countBallots(ballots, options, candidates);
    EXPECT_EQ(options[0].voteCount, 2);
    EXPECT_EQ(options[1].voteCount, 1);
    EXPECT_EQ(candidates[0].voteCount, 1) << "named in both lists of one ballot";
    EXPECT_EQ(candidates[1].voteCount, 2);
}

TEST(VotingModels, TurnoutAndSizeLabels) {
    struct Turnout {
        int ballots, eligible;
        const char *label;
    };
    // The percentage is rounded to a whole number: 2/3 is 66.7 and prints 67, 1/8 is 12.5 and
    // prints 13. It is not capped at 100, and with nobody eligible it prints 0 instead of dividing
    // by zero.
    for (const Turnout &t :
         {Turnout{2, 3, "67% turnout"}, Turnout{0, 0, "0% turnout"}, Turnout{3, 0, "0% turnout"},
          Turnout{3, 2, "150% turnout"}, Turnout{1, 8, "13% turnout"}}) {
        VoteRecord v;
        v.eligibleCount = t.eligible;
        // Turnout depends on the number of responses and not on their content, so blank ones will
        // do.
        for (int i = 0; i < t.ballots; ++i)
            v.responses << VoteResponseRecord{};
        EXPECT_EQ(v.turnoutLabel(), t.label) << t.ballots << "/" << t.eligible;
    }
    // Units step by 1024 and carry one decimal from KB up: 1536 / 1024 = 1.5.
    EXPECT_EQ(VoteAttachment::sizeLabelFor(1536), "1.5 KB");
    // Zero is a case of its own: it prints in KB, although 1023 still prints in bytes. An unknown
    // size reads the same as zero.
    EXPECT_EQ(VoteAttachment::sizeLabelFor(0), "0 KB");
    EXPECT_EQ(VoteAttachment::sizeLabelFor(std::nullopt), "0 KB");
    EXPECT_EQ(VoteAttachment::sizeLabelFor(1023), "1023 B");
    // 1024 * 1024 is the first size shown in MB; the boundary value belongs to the larger unit.
    EXPECT_EQ(VoteAttachment::sizeLabelFor(1048576), "1.0 MB");
    // A fresh summary covers all members and requires active membership, so the label has a second
    // part before any rule is set.
    VoteEligibilitySummary defaults;
    EXPECT_EQ(eligibilitySummaryLabel(defaults), "All members • active members");
    defaults.requiresActiveMembership = false;
    defaults.requiresBranchEligibility = defaults.requiresDuesCompliance = true;
    // Each rule adds its own part, and dues come before branch. Switching off active membership
    // removes its part without leaving a stray separator.
    EXPECT_EQ(eligibilitySummaryLabel(defaults), "All members • dues-compliant • branch-qualified");
}

// Draft, cancelled, archived and closed win over the window. For active and scheduled votes the
// end is looked at first, then the start, and the start matters to a scheduled vote alone.
TEST(VotingModels, EffectiveStatusFollowsTheStoredStatusThenTheWindow) {
    using S = zones::ScheduledStatus;
    const QDateTime now = QDateTime::fromString("2025-05-01T12:00:00Z", Qt::ISODate);
    const std::optional<QDateTime> past = now.addSecs(-60), future = now.addSecs(60), none;
    // End stands before start here, as in the argument order of _effectiveStatus. Both have the
    // same type, so swapping them would still compile.
    struct Case {
        std::optional<QDateTime> end, start;
        S stored, expected;
    };
    // Both bounds are inclusive: an end equal to now already closes the vote, and a start equal to
    // now already makes a scheduled one active. A missing bound does not move the status.
    const QList<Case> cases{
        {past, past, S::draft, S::draft},
        {past, past, S::cancelled, S::cancelled},
        {past, past, S::archived, S::archived},
        {past, past, S::active, S::closed},
        {now, past, S::scheduled, S::closed},
        {future, future, S::active, S::active},
        {future, past, S::closed, S::closed},
        {future, now, S::scheduled, S::active},
        {future, future, S::scheduled, S::scheduled},
        {none, none, S::scheduled, S::scheduled},
        {none, past, S::scheduled, S::active},
    };
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(zones::_effectiveStatus(cases[i].end, now, cases[i].start, cases[i].stored),
                  cases[i].expected)
            << "case " << i;
}

// Every reading of a year in each of the sixteen zones converts to a moment that reads back as
// the same reading, except in the hour a zone's clock skips.
TEST(VotingModels, ZoneReadingsRoundTripThroughAYearInEverySelectableZone) {
    for (const TimezoneOption &zone : TimezoneBottomSheetField::options()) {
        int skipped = 0;
        // UTC has no clock changes, so hourly steps give each of the 8760 hours of 2025 once. The
        // half past keeps the readings off the full hour.
        for (QDateTime t(QDate(2025, 1, 1), QTime(0, 30), Qt::UTC); t.date().year() == 2025;
             t = t.addSecs(3600)) {
            // UTC is just a carrier: the date and time fields are taken from t and then read as a
            // wall clock in the zone under test.
            const zones::WallClockReading r = zones::WallClockReading::fromDateTime(t);
            const QDateTime moment = zones::_scheduledInstantFromWallClock(r, zone.id);
            // A reading that occurs twice when clocks go back passes too, because either of its
            // two moments shows the same clock face.
            if (zones::wallClockInZone(moment, zone.id) == r)
                continue;
            const zones::WallClockReading hourBefore =
                zones::WallClockReading::fromDateTime(t.addSecs(-3600));
            // A reading may fail to come back only where the zone's offset has just grown. In
            // Europe/Berlin, 02:30 on 30 March 2025 does not exist: the offset is one hour at
            // 01:30 and two from 03:00.
            EXPECT_GT(zones::_timezoneOffset(zone.id, r),
                      zones::_timezoneOffset(zone.id, hourBefore))
                << zone.id.toStdString() << " " << t.toString(Qt::ISODate).toStdString();
            ++skipped;
        }
        // Zones with summer time skip one hour a year and the others none, hence at most one.
        EXPECT_LE(skipped, 1) << zone.id.toStdString();
    }
}

TEST(VotingDraft, JsonKeepsMemberOrderMicrosecondsAndEveryField) {
    platform::ManualClock *clock = new platform::ManualClock;
    // The platform owns the clock from here on. The old one is kept so that the last line can put
    // it back for the tests that follow.
    auto previous = platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    VoteDraft d;
    d.title = "Board election";
    d.type = VoteType::leadershipElection;
    // The last field is microseconds. 250 needs six digits and is written as .000250, while 125000
    // is whole milliseconds and shortens to .125.
    d.startAt = {2025, 5, 1, 18, 30, 0, 250};
    d.endAt = {2025, 5, 3, 9, 0, 15, 125000};
    d.timezone = "Europe/Berlin";
    d.linkedMeetingId = "m1";
    d.audience = VoteAudience::selectedMembers;
    d.selectedMemberIds = {"u2", "u1"};
    // This and the zero turnout differ from the defaults, true and 50. A field lost on the way
    // would come back as its default and fail the final comparison.
    d.oneVotePerMember = false;
    d.minimumTurnoutPercent = 0;
    d.options = {{"A", "first"}, {"", ""}};
    d.candidates = {{"Ada", "Chair", "Bio", "Plan", ""}};

    const QByteArray text = d.toJsonText();
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(json.value("startAt").toString(), "2025-05-01T18:30:00.000250");
    EXPECT_EQ(json.value("endAt").toString(), "2025-05-03T09:00:15.125");
    // An unset link is written as an explicit null; with the key left out, isNull would be false.
    EXPECT_TRUE(json.value("linkedMeetingTitle").isNull());
    // Member order has to be checked on the raw text, since QJsonObject sorts its keys when it
    // parses.
    EXPECT_TRUE(text.startsWith("{\"title\":\"Board election\",\"description\":\"\",\"type\":"));
    EXPECT_TRUE(text.contains("\"requiresBranchEligibility\":false,\"selectedMemberIds\":[\"u2\","
                              "\"u1\"],\"options\":[{\"label\":\"A\",\"description\":\"first\"}"));
    EXPECT_TRUE(text.endsWith("\"candidates\":[{\"name\":\"Ada\",\"positionTitle\":\"Chair\","
                              "\"shortBio\":\"Bio\",\"statement\":\"Plan\",\"avatarUrl\":\"\"}]}"));
    // The comparison covers list order as well (u2 before u1) and the option whose label and
    // description are both empty.
    EXPECT_EQ(VoteDraft::fromJson(json), d);
    platform::replaceClock(std::move(previous));
}

TEST(VotingDraft, StoredDraftsReadByTheirRules) {
    // The clock must stand still here: default times are counted from now, and two drafts built at
    // different moments would not compare equal.
    platform::ManualClock *clock =
        new platform::ManualClock(QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
    auto previous = platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    auto read = [](const char *text) {
        return VoteDraft::fromJson(QJsonDocument::fromJson(text).object());
    };
    const VoteDraft empty = read("{}");
    EXPECT_EQ(empty, VoteDraft());
    EXPECT_EQ(empty.category, "Governance");
    EXPECT_EQ(empty.timezone, "UTC"); // the association's, UTC until its settings are read
    EXPECT_EQ(empty.minimumTurnoutPercent, 50);
    // Defaults count from the clock's 09:00 on 1 February: start two hours later, end 48 hours
    // later.
    EXPECT_EQ(empty.startAt, (zones::WallClockReading{2026, 2, 1, 11, 0, 0, 0}));
    EXPECT_EQ(empty.endAt, (zones::WallClockReading{2026, 2, 3, 9, 0, 0, 0}));

    EXPECT_EQ(read(R"({"type":"poll"})").type, VoteType::quickPoll);
    EXPECT_EQ(read(R"({"type":2})").type, VoteType::quickPoll);
    EXPECT_EQ(read(R"({"type":"leadershipElection"})").type, VoteType::leadershipElection);
    EXPECT_EQ(read(R"({"audience":"everyone"})").audience, VoteAudience::allMembers);
    // Null and text leave a flag at its default, which is true for oneVotePerMember; a real JSON
    // false is needed to clear it.
    EXPECT_TRUE(
        read(R"({"oneVotePerMember":null,"requiresActiveMembership":"no"})").oneVotePerMember);
    EXPECT_FALSE(read(R"({"oneVotePerMember":false})").oneVotePerMember);
    EXPECT_FALSE(read(R"({"isAnonymous":"true"})").isAnonymous);
    // Text fields are more lenient than flags: a number is turned into its text.
    EXPECT_EQ(read(R"({"title":42})").title, "42");
    // Each time falls back by itself. The end stays at 3 February, before the given start of 1
    // March, because reading does not compare the two.
    const VoteDraft startOnly = read(R"({"startAt":"2026-03-01T10:00:00.000"})");
    EXPECT_EQ(startOnly.startAt, (zones::WallClockReading{2026, 3, 1, 10, 0, 0, 0}));
    EXPECT_EQ(startOnly.endAt, empty.endAt) << "48 hours from now, not from the start";
    // An entry that is not an object is dropped, while an object lacking a member is kept with
    // that member empty.
    EXPECT_EQ(read(R"({"options":["x",{"label":"A"},{"description":"d"}]})").options,
              (QList<VoteDraftOption>{{"A", ""}, {"", "d"}}));
    EXPECT_EQ(read(R"({"candidates":[{"name":"Ada"}]})").candidates.value(0).avatarUrl, "");
    // A fractional percentage, or a list field holding something other than a list, makes the
    // whole draft throw, unlike unknown names and flags, which fall back.
    EXPECT_THROW(read(R"({"minimumTurnoutPercent":50.5})"), std::runtime_error);
    EXPECT_THROW(read(R"({"selectedMemberIds":"u1"})"), std::runtime_error);
    EXPECT_THROW(read(R"({"options":{}})"), std::runtime_error);
    platform::replaceClock(std::move(previous));
}
