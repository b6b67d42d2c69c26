// association-closure-management: pausing by an administrator, resuming when one signs in, and
// the refusals of everyone else.
#include "lifecycle_fixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kClosure = QStringLiteral("association-closure-management");

HttpResult pause(const QByteArray &token) {
    return callFunction(kClosure, QJsonObject{{"action", "pause_association"}}, token);
}

HttpResult resume(const QByteArray &token) {
    return callFunction(kClosure, QJsonObject{{"action", "resume_on_admin_login"}}, token);
}

// A refusal: {ok: false, error: <text>} with `status`.
void expectRefused(const HttpResult &r, int status) {
    EXPECT_EQ(r.status, status) << r.body.toStdString();
    // For 401 only the status is compared; the body's shape is left open.
    if (status != 401) {
        // A missing "ok" is an undefined value, which does not equal false, so a reply without the
        // field fails here too.
        EXPECT_EQ(r.object().value("ok"), QJsonValue(false)) << r.body.toStdString();
        EXPECT_FALSE(r.object().value("error").toString().trimmed().isEmpty());
    }
}

} // namespace

// Each transition is tried twice. The second pause and the second resume must answer 409, which
// shows that the state is checked and that a repeat does not pass silently.
TEST(LifecycleClosure, AdministratorPausesAndResumes) {
    const TestTenant t = createTenant();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const HttpResult paused = pause(t.admin.token);
    ASSERT_EQ(paused.status, 200) << paused.body.toStdString();
    EXPECT_EQ(paused.object().value("ok"), QJsonValue(true));
    const QDateTime reviewAt = QDateTime::fromString(
        paused.object().value("pause").toObject().value("pause_delete_after").toString(),
        Qt::ISODateWithMs);
    ASSERT_TRUE(reviewAt.isValid()) << paused.body.toStdString();
    // A year ahead is 365 or 366 days, depending on a leap day. The range leaves one more day
    // below that, and daysTo counts changes of date, not full periods of 24 hours.
    EXPECT_GE(before.daysTo(reviewAt), 364);
    EXPECT_LE(before.daysTo(reviewAt), 366);

    QJsonObject a = row("associations", t.associationId);
    EXPECT_EQ(a.value("is_paused"), QJsonValue(true));
    EXPECT_FALSE(a.value("pause_started_at").isNull());
    // Pausing is kept apart from the status: a paused association remains "active" and only
    // is_paused and its dates change.
    EXPECT_EQ(a.value("status").toString(), "active");

    expectRefused(pause(t.admin.token), 409); // already paused

    const HttpResult resumed = resume(t.admin.token);
    ASSERT_EQ(resumed.status, 200) << resumed.body.toStdString();
    EXPECT_EQ(resumed.object().value("ok"), QJsonValue(true));
    a = row("associations", t.associationId);
    EXPECT_EQ(a.value("is_paused"), QJsonValue(false));
    EXPECT_TRUE(a.value("pause_started_at").isNull());
    EXPECT_TRUE(a.value("pause_delete_after").isNull());

    expectRefused(resume(t.admin.token), 409); // nothing to resume
}

TEST(LifecycleClosure, OnlyAnActiveAdministratorOfTheAssociationActs) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // This member holds the administrator role but is not active, so the 403 can come only from
    // the deactivation.
    const TestMember formerAdmin = addMember(t.associationId, "assoc_admin", false);
    struct Case {
        const char *who;
        QByteArray token;
        int status;
    };
    // The same table serves both actions. Pausing is tried while the association is running and
    // resuming once it is paused, and each caller must get the same status both times.
    const Case cases[] = {
        {"anonymous", {}, 401},
        {"member", t.member.token, 403},
        {"treasurer", t.treasurer.token, 403},
        {"deactivated administrator", formerAdmin.token, 403},
        {"user without an association", createLoneUser().token, 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        expectRefused(pause(c.token), c.status);
        // The row is read after every refusal, so a call that answers with an error but has
        // already written is caught, and the trace names the caller.
        EXPECT_EQ(row("associations", t.associationId).value("is_paused"), QJsonValue(false));
    }

    // Once paused, only an administrator's sign-in resumes it; another association's
    // administrator resumes nothing here.
    ASSERT_EQ(pause(t.admin.token).status, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("resume: ") + c.who);
        expectRefused(resume(c.token), c.status);
    }
    // The request names no association, so it acts on the caller's own. This administrator may
    // make the call, but has nothing paused to resume, hence 409 and not 403.
    expectRefused(resume(other.admin.token), 409);
    EXPECT_EQ(row("associations", t.associationId).value("is_paused"), QJsonValue(true));
}

TEST(LifecycleClosure, RefusesUnknownActionsAndInactiveAssociations) {
    const TestTenant t = createTenant();
    expectRefused(
        callFunction(kClosure, QJsonObject{{"action", "delete_everything"}}, t.admin.token), 400);
    expectRefused(callFunction(kClosure, QJsonObject{}, t.admin.token), 400);
    // The association is made inactive only after the two 400 checks. The same administrator then
    // sends a valid action and is refused with 409 because of the association's state.
    makeInactive(t.associationId);
    expectRefused(pause(t.admin.token), 409);
    EXPECT_EQ(row("associations", t.associationId).value("is_paused"), QJsonValue(false));
}
