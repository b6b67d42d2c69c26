// subscription-email-notify: the notice goes to the association's own addresses, found by the
// server, and only an administrator of that association can send it.
#include "lifecycle_fixture.h"

#include "functions/lifecycle_functions.h"
#include "support/admin_sql.h"

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kNotify = QStringLiteral("subscription-email-notify");

// The association name is deliberately not the stored one, so a mail that carries it shows that
// the request was believed. The plan, period and summary texts are plain display values.
QJsonObject noticeBody(const QString &associationId) {
    return QJsonObject{{"associationId", associationId},
                       {"associationName", "Somebody Else's Name"},
                       {"planDisplayName", "Free"},
                       {"oldPlanName", "Standard"},
                       {"billingInterval", "monthly"},
                       {"amountDisplay", "Free"},
                       {"paymentProvider", "Kelmar"},
                       {"periodStartsAt", "2026-12-27T10:00:00.000"},
                       {"periodEndsAt", "2027-01-27T00:00:00.000"},
                       {"gatewayReference", QJsonValue::Null},
                       {"summaryLine", "Restored workspace access on the Free plan."}};
}

// Gives the association a fresh contact address, so mailsTo() on it counts this test's mails and
// no others.
QString contactAddress(const TestTenant &t) {
    const QString email = uniqueEmail("contact");
    adminSql("update public.associations set email = $2 where id = $1",
             {t.associationId.toUtf8(), email.toUtf8()});
    return email;
}

} // namespace

TEST(LifecycleNotify, MailsTheAssociationsContactAndAdministrators) {
    const TestTenant t = createTenant();
    const QString contact = contactAddress(t);
    const HttpResult r = callFunction(kNotify, noticeBody(t.associationId), t.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value("ok"), QJsonValue(true));
    // Two recipients are the contact address and the one administrator; the plain member gets
    // nothing.
    EXPECT_EQ(r.object().value("recipients").toInt(), 2);

    // The subject names the association as stored, not as the request calls it.
    EXPECT_EQ(mailsTo(contact, t.name), 1);
    EXPECT_EQ(mailsTo(t.admin.email, t.name), 1);
    EXPECT_EQ(mailsTo(t.member.email), 0);
    // Reads the newest mail to the contact, since the body is where a wrongly used name from the
    // request would also show.
    const SqlResult body =
        adminSql("select body from kelmar_meta.mail_outbox where lower(to_email) = lower($1) "
                 "order by id desc limit 1",
                 {contact.toUtf8()});
    EXPECT_TRUE(body.value().contains("Restored workspace access on the Free plan."));
    EXPECT_TRUE(body.value().contains("Previous plan: Standard"));
    EXPECT_FALSE(body.value().contains("Somebody Else"));
}

TEST(LifecycleNotify, RefusesEveryoneButTheAssociationsAdministrator) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString contact = contactAddress(t);
    struct Case {
        const char *who;
        QByteArray token;
        int status;
    };
    // The three 403 rows are signed-in callers who lack the administrator role in this
    // association; other.admin holds it elsewhere, which must not count.
    const Case cases[] = {
        {"anonymous", {}, 401},
        {"member", t.member.token, 403},
        {"secretary", t.secretary.token, 403},
        {"another association's administrator", other.admin.token, 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const HttpResult r = callFunction(kNotify, noticeBody(t.associationId), c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    }
    // Sent with a valid administrator's token, so the 400 comes from the malformed id and not from
    // the caller's rights.
    EXPECT_EQ(callFunction(kNotify, noticeBody("not-an-id"), t.admin.token).status, 400);
    // Checked after all the refusals, so one mail sent by any of them would show here.
    EXPECT_EQ(mailsTo(contact), 0);
    EXPECT_EQ(mailsTo(t.admin.email), 0);
}

TEST(LifecycleNotify, LimitsHowOftenAnAssociationIsMailed) {
    const TestTenant t = createTenant();
    // Uses up the whole allowance with the server's own constant, so the test follows a changed
    // limit. Each call must succeed, or the next one would not be the first above the limit.
    for (int i = 0; i < kelmar::backend::LifecycleFunctions::kMaxNoticesPerAssociation; ++i)
        ASSERT_EQ(callFunction(kNotify, noticeBody(t.associationId), t.admin.token).status, 200);
    const HttpResult r = callFunction(kNotify, noticeBody(t.associationId), t.admin.token);
    EXPECT_EQ(r.status, 429) << r.body.toStdString();
    // The count equals the limit exactly, which shows that the call answered with 429 mailed
    // nobody.
    EXPECT_EQ(mailsTo(t.admin.email),
              kelmar::backend::LifecycleFunctions::kMaxNoticesPerAssociation);
}
