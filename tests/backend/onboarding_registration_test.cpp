// Registering an association as the registration form does: the function's rows, the sign-up
// whose metadata makes the first administrator, confirmation, sign-in, the welcome survey, the
// platform notice; and everything the sign-up metadata or the function must refuse.
#include "onboarding_fixture.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// The sign-up reply may hold the user under "user" or be the user itself; both shapes are read
// here.
QString signedUpId(const HttpResult &r) {
    const QJsonObject o = r.object();
    return o.contains("user") ? o.value("user").toObject().value("id").toString()
                              : o.value("id").toString();
}

HttpResult passwordGrant(const QString &email, const QString &password) {
    return api("POST", "/auth/v1/token?grant_type=password",
               toJson(QJsonObject{{"email", email}, {"password", password}}));
}

HttpResult checkEmail(const QString &email) {
    return api("POST", "/rest/v1/rpc/check_email_exists", toJson(QJsonObject{{"p_email", email}}));
}

// The first asks for a single object in place of an array, so a test can read it with object().
// The second asks for the written rows in the reply, where a write otherwise answers without them.
const Headers kOne{{"Accept", "application/vnd.pgrst.object+json"}};
const Headers kReturn{{"Prefer", "return=representation"}};

} // namespace

// One association followed from the form to a working administrator. The steps build on each
// other: the secret comes from the registration, the user id from the sign-up, and the session
// from the confirmed address, so most of the early checks are ASSERTs that stop the test.
TEST(OnboardingRegistration, RegistersSignsUpConfirmsSignsInAndAnswersTheSurvey) {
    // Made before the notice is sent, because the mail to this staff member's address is what
    // proves the notice further down.
    const TestMember staff = createStaff();
    const QJsonObject body = registrationBody();
    const HttpResult reg = registerFrom(uniqueLoopback(), body);
    ASSERT_EQ(reg.status, 200) << reg.body.toStdString();
    const QJsonObject assoc = reg.object();
    const QString associationId = assoc.value("id").toString();
    ASSERT_FALSE(associationId.isEmpty());
    // The row as inserted: texts untouched, the slug issued by the backend.
    EXPECT_EQ(assoc.value("name"), body.value("name"));
    EXPECT_EQ(assoc.value("phone"), body.value("phone"));
    EXPECT_EQ(assoc.value("country").toString(), "");
    EXPECT_EQ(assoc.value("currency").toString(), "USD");
    EXPECT_FALSE(assoc.value("slug").toString().isEmpty());
    EXPECT_TRUE(assoc.value("establishment_date").toString().startsWith("1990-01-01"));

    // Registering also opens a subscription to the free plan. Every column is cast to text so that
    // the whole row can be compared at once: active, 50 members, no trial end, no cancellation,
    // five features.
    const SqlResult sub =
        adminSql("select p.name, s.status, s.member_limit::text, (s.trial_ends_at is null)::text, "
                 "(s.cancelled_at is null)::text, jsonb_array_length(s.features_snapshot)::text "
                 "from public.subscriptions s join public.plans p on p.id = s.plan_id "
                 "where s.association_id = $1::uuid",
                 {associationId.toUtf8()});
    ASSERT_EQ(sub.rows.size(), 1);
    EXPECT_EQ(sub.rows[0], (QStringList{"free", "active", "50", "true", "true", "5"}));

    const QString email = uniqueEmail("founder");
    // The secret is handed out once, and the backend keeps only its digest.
    const QString secret = assoc.value("claim_secret").toString();
    ASSERT_GE(secret.size(), 32);
    // One row with a digest that differs from the secret: a secret stored as plain text would
    // bring the count to 0.
    EXPECT_EQ(adminSql("select count(*) from kelmar.association_registrations "
                       "where association_id = $1::uuid and claim_digest is not null "
                       "and claim_digest <> $2",
                       {associationId.toUtf8(), secret.toUtf8()})
                  .value(),
              "1");
    const HttpResult up = signUp(email, kSignUpPassword, claimMetadata(assoc));
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    // Nor does the account keep it: its metadata carries everything but the secret.
    EXPECT_FALSE(up.object().value("user_metadata").toObject().contains("claim_secret"));
    // Searches the whole metadata as text, so the secret would be found under any key and at any
    // depth.
    EXPECT_EQ(adminSql("select count(*) from auth.users where raw_user_meta_data::text like "
                       "'%' || $1 || '%'",
                       {secret.toUtf8()})
                  .value(),
              "0");
    const QString userId = signedUpId(up);
    ASSERT_FALSE(userId.isEmpty());
    const QJsonObject row = userRow(userId);
    EXPECT_EQ(row.value("association_id").toString(), associationId);
    EXPECT_EQ(row.value("role_slug").toString(), "assoc_admin");
    EXPECT_EQ(row.value("first_name").toString(), "Amara");
    EXPECT_EQ(row.value("last_name").toString(), "Bello");
    EXPECT_EQ(row.value("phone").toString(), "+1 415 555 0142");
    // The users row holds the address in lower case, whatever case it was typed in.
    EXPECT_EQ(row.value("email").toString(), email.toLower());
    EXPECT_EQ(row.value("is_email_verified").toString(), "false");
    EXPECT_EQ(row.value("survey_completed").toString(), "false");

    // Refused until the address is confirmed.
    const HttpResult early = passwordGrant(email, kSignUpPassword);
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(early.object().value("error_code").toString(), "email_not_confirmed");

    // The platform hears of it once, from what the backend recorded.
    const HttpResult notice = api("POST", "/functions/v1/association-signup-notify",
                                  toJson(QJsonObject{{"associationId", associationId},
                                                     {"associationName", "Something Else"},
                                                     {"adminEmail", "attacker@example.com"}}));
    EXPECT_EQ(notice.status, 200) << notice.body.toStdString();
    // The request named another association and another administrator. The query finds the mail
    // only if its body holds the real address, and the checks below want the registered name in
    // the subject and no trace of the address sent along.
    const SqlResult mail = adminSql(
        "select subject, body from kelmar_meta.mail_outbox where lower(to_email) = lower($1) "
        "and subject like 'New association registered:%' and body like '%' || $2 || '%'",
        {staff.email.toUtf8(), email.toLower().toUtf8()});
    ASSERT_EQ(mail.rows.size(), 1);
    EXPECT_TRUE(mail.value(0, 0).contains(body.value("name").toString()));
    EXPECT_FALSE(mail.value(0, 1).contains("attacker@example.com"));
    // The same call a second time answers 404, so repeating it cannot send the platform a second
    // notice.
    EXPECT_EQ(api("POST", "/functions/v1/association-signup-notify",
                  toJson(QJsonObject{{"associationId", associationId}}))
                  .status,
              404);

    // The confirmation link of the outbox, then the sign-in goes through.
    const QString link = latestMailLink(email);
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(link.contains("/auth/v1/verify"));
    // backendTarget turns the mailed link into a target for the test's own http call. Opening it
    // is what confirms the address, so it has to come before signIn.
    const HttpResult opened = http("GET", backendTarget(link));
    EXPECT_EQ(opened.status, 303);
    const TestUser admin = signIn(email, kSignUpPassword);
    ASSERT_FALSE(admin.accessToken.isEmpty());
    EXPECT_EQ(userRow(userId).value("is_email_verified").toString(), "true");

    // What the first screens read: the own row, the subscription with its plan.
    const HttpResult own = api("GET",
                               "/rest/v1/users?select=association_id,role_slug,"
                               "survey_completed&id=eq." +
                                   userId,
                               {}, admin.accessToken, kOne);
    ASSERT_EQ(own.status, 200) << own.body.toStdString();
    EXPECT_EQ(own.object().value("role_slug").toString(), "assoc_admin");
    // `plan:plan_id(*)` follows the foreign key and places the plan's row under "plan", so one
    // request shows both the subscription and its plan.
    const HttpResult plan = api(
        "GET", "/rest/v1/subscriptions?select=*,plan:plan_id(*)&association_id=eq." + associationId,
        {}, admin.accessToken, kOne);
    ASSERT_EQ(plan.status, 200) << plan.body.toStdString();
    EXPECT_EQ(plan.object().value("member_limit").toInt(), 50);
    EXPECT_EQ(plan.object().value("plan").toObject().value("name").toString(), "free");

    // The welcome survey: five rows read back, then the flag.
    QJsonArray rows;
    // All five answers go in one array and so in one insert. The fourth holds a comma-separated
    // list, which must be accepted as plain text.
    for (int n = 1; n <= 5; ++n)
        rows.append(QJsonObject{{"user_id", userId},
                                {"association_id", associationId},
                                {"question_number", n},
                                {"question_text", QStringLiteral("Question %1").arg(n)},
                                {"answer", n == 4 ? "document-vault, role-access" : "x"}});
    const HttpResult saved =
        api("POST", "/rest/v1/survey_responses?select=*", toJson(rows), admin.accessToken, kReturn);
    ASSERT_EQ(saved.status, 201) << saved.body.toStdString();
    EXPECT_EQ(saved.array().size(), 5);
    // No returned row is asked for here, so success is 204 with an empty body; the flag is then
    // read from the database.
    const HttpResult flagged =
        api("PATCH", "/rest/v1/users?id=eq." + userId,
            toJson(QJsonObject{{"survey_completed", true}}), admin.accessToken);
    EXPECT_EQ(flagged.status, 204) << flagged.body.toStdString();
    EXPECT_EQ(userRow(userId).value("survey_completed").toString(), "true");

    // A second registration with the same address is refused in the words the form looks for,
    // and its association stays without an administrator.
    const QJsonObject againReg = registerAssociation();
    const QString again = againReg.value("id").toString();
    const HttpResult twice = signUp(email, kSignUpPassword, claimMetadata(againReg));
    EXPECT_EQ(twice.status, 422);
    EXPECT_TRUE(twice.object().value("msg").toString().contains("already registered"));
    // The refused sign-up must leave no row behind: 0 users belong to the second association.
    EXPECT_EQ(adminSql("select count(*) from public.users where association_id = $1::uuid",
                       {again.toUtf8()})
                  .value(),
              "0");

    // The registration form's address check now knows the address.
    EXPECT_EQ(checkEmail(email.toLower()).body.trimmed(), "true");

    // A forgotten password: the mailed link ends on the site's reset page.
    const QString resetPage = backend().siteUrl + "/reset-password/";
    ASSERT_EQ(api("POST", "/auth/v1/recover",
                  toJson(QJsonObject{{"email", email}, {"redirect_to", resetPage}}))
                  .status,
              200);
    const QString resetLink = latestMailLink(email);
    // A different link shows that the recovery mail has arrived and that this is not the
    // confirmation link read again.
    ASSERT_NE(resetLink, link);
    const HttpResult reset = http("GET", backendTarget(resetLink));
    ASSERT_EQ(reset.status, 303);
    // The fragment is cut off before comparing, so only the page itself has to match the
    // redirect_to sent above.
    EXPECT_EQ(QUrl::fromEncoded(reset.header("location")).adjusted(QUrl::RemoveFragment).toString(),
              resetPage);
}

// Tries sign-ups whose metadata asks for more than their registration allows. Most cases aim at
// the same fresh registration, so the sign-up at the end can also prove that failed claims do not
// use it up.
TEST(OnboardingRegistration, SignUpMetadataGrantsNoMoreThanTheRegistration) {
    const TestTenant tenant = createTenant();
    const QJsonObject claimedReg = registerAssociation();
    const QString claimed = claimedReg.value("id").toString();
    // Spends this registration's secret, which the "a used secret" case then offers again.
    ASSERT_EQ(signUp(uniqueEmail("first"), kSignUpPassword, claimMetadata(claimedReg)).status, 200);
    const QJsonObject staleReg = registerAssociation();
    // Moves the registration 31 minutes into the past instead of waiting; at that age its secret
    // no longer counts.
    adminSql("update kelmar.association_registrations set created_at = now() - interval '31 "
             "minutes' where association_id = $1::uuid",
             {staleReg.value("id").toString().toUtf8()});
    const QJsonObject freshReg = registerAssociation();
    const QString fresh = freshReg.value("id").toString();
    const QJsonObject otherReg = registerAssociation();
    // Takes the metadata by value, so each case changes its own copy. The secret is a QJsonValue
    // so that a number can stand in its place.
    auto withSecret = [&](QJsonObject metadata, const QJsonValue &secret) {
        metadata.insert("claim_secret", secret);
        return metadata;
    };
    // Made outside the registration function.
    const SqlResult bare = adminSql("insert into public.associations (name, type) values "
                                    "('Bare Association', 'Club') returning id");

    struct Case {
        const char *what;
        QJsonObject metadata;
    };
    const Case cases[] = {
        {"a platform role", adminMetadata(fresh, "super_admin")},
        {"a platform role spelt as a label", adminMetadata(fresh, "Super Admin")},
        {"another association's id", adminMetadata(tenant.associationId)},
        {"an association not made by the registration", adminMetadata(bare.value())},
        {"a used secret", claimMetadata(claimedReg)},
        {"an expired secret", claimMetadata(staleReg)},
        {"no secret (the public id alone)", adminMetadata(fresh)},
        {"a wrong secret", withSecret(adminMetadata(fresh), "not-the-secret")},
        {"another registration's secret",
         withSecret(adminMetadata(fresh), otherReg.value("claim_secret"))},
        {"the secret as no text", withSecret(adminMetadata(fresh), 42)},
        {"the secret with a platform role",
         withSecret(adminMetadata(fresh, "super_admin"), freshReg.value("claim_secret"))},
        {"membership without an invitation", adminMetadata(fresh, "member")},
        {"another role of a fresh registration", adminMetadata(fresh, "treasurer")},
        {"a malformed id", adminMetadata("not-a-uuid")},
        {"an id that is no text",
         QJsonObject{{"association_id", 42}, {"role_slug", "assoc_admin"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult up = signUp(uniqueEmail("escalate"), kSignUpPassword, c.metadata);
        // The sign-up itself succeeds. A claim that does not hold is ignored and the account
        // becomes a plain member without an association, so the status alone tells nothing and the
        // row has to be read.
        ASSERT_EQ(up.status, 200) << up.body.toStdString();
        const QString id = signedUpId(up);
        const QJsonObject row = userRow(id);
        EXPECT_EQ(row.value("association_id").toString(), "");
        EXPECT_EQ(row.value("role_slug").toString(), "member");
        // Platform rights have a table of their own, so a harmless role in the users row would not
        // be proof enough.
        EXPECT_EQ(adminSql("select count(*) from public.super_admins where auth_user_id = $1::uuid",
                           {id.toUtf8()})
                      .value(),
                  "0");
    }
    // No notice before the administrator signed up.
    EXPECT_EQ(api("POST", "/functions/v1/association-signup-notify",
                  toJson(QJsonObject{{"associationId", fresh}}))
                  .status,
              404);
    // None of them used up the fresh registration: its administrator still gets in.
    const HttpResult founder =
        signUp(uniqueEmail("founder"), kSignUpPassword, claimMetadata(freshReg));
    EXPECT_EQ(userRow(signedUpId(founder)).value("role_slug").toString(), "assoc_admin");
    // Exactly 1, the founder: none of the cases above left a user in this association.
    EXPECT_EQ(adminSql("select count(*) from public.users where association_id = $1::uuid",
                       {fresh.toUtf8()})
                  .value(),
              "1");
}

// The counterpart to the sign-up cases: app metadata does place an account in an association, but
// only when the account is made through the admin endpoint with service().
TEST(OnboardingRegistration, OnlyServerMadeAccountsJoinThroughAppMetadata) {
    const TestTenant tenant = createTenant();
    struct Case {
        const char *what;
        QString role;
        QString expectedRole, expectedAssociation;
    };
    // An ordinary role is taken over, a missing one becomes member, and a platform role also falls
    // back to member while the association is kept.
    const Case cases[] = {
        {"an invited treasurer", "treasurer", "treasurer", tenant.associationId},
        {"no role named", "", "member", tenant.associationId},
        {"never a platform role", "superadmin", "member", tenant.associationId},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject app{{"association_id", tenant.associationId}};
        // An empty role leaves the key out altogether, which is a different input from an empty
        // text.
        if (!c.role.isEmpty())
            app.insert("role_slug", c.role);
        const HttpResult made = service("POST", "/auth/v1/admin/users",
                                        toJson(QJsonObject{{"email", uniqueEmail("invited")},
                                                           {"password", kSignUpPassword},
                                                           {"email_confirm", true},
                                                           {"app_metadata", app}}));
        ASSERT_EQ(made.status, 200) << made.body.toStdString();
        const QJsonObject row = userRow(made.object().value("id").toString());
        EXPECT_EQ(row.value("role_slug").toString(), c.expectedRole);
        EXPECT_EQ(row.value("association_id").toString(), c.expectedAssociation);
    }
    // A sign-up cannot bring app metadata of its own.
    const HttpResult up = api(
        "POST", "/auth/v1/signup",
        toJson(QJsonObject{{"email", uniqueEmail("sneaky")},
                           {"password", kSignUpPassword},
                           {"app_metadata", QJsonObject{{"association_id", tenant.associationId},
                                                        {"role_slug", "assoc_admin"}}}}));
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    // The public sign-up answers 200 but drops the app metadata it was sent: the account has no
    // association.
    EXPECT_EQ(userRow(signedUpId(up)).value("association_id").toString(), "");
}

// Each case spoils one field of an otherwise valid body, so a 400 can be traced to that field
// alone.
TEST(OnboardingRegistration, FunctionValidatesItsInput) {
    const QString from = uniqueLoopback();
    const QString marker = unique("Invalid ");
    struct Case {
        const char *key;
        QJsonValue value;
    };
    // Undefined stands for a missing key, as opposed to Null, which is sent. The others sit close
    // to a limit: a name of 201 characters, a currency of two letters or with a sign in it, month
    // 13, a date with a time zone, and a year before 1000.
    const Case cases[] = {
        {"name", QJsonValue::Undefined},
        {"name", "   "},
        {"name", 42},
        {"name", QString(201, 'n')},
        {"type", ""},
        {"phone", QJsonValue::Null},
        {"currency", "US"},
        {"currency", "US$"},
        {"country", "U1"},
        {"establishment_date", "1990-13-01T00:00:00.000"},
        {"establishment_date", "1990-01-01T00:00:00Z"},
        {"establishment_date", "next year"},
        {"establishment_date", "0990-01-01T00:00:00.000"},
    };
    for (const Case &c : cases) {
        // QJsonDocument takes only an array or an object, so the single value is wrapped in an
        // array for the trace.
        SCOPED_TRACE(std::string(c.key) + " = " +
                     QJsonDocument(QJsonArray{c.value}).toJson().toStdString());
        QJsonObject body = registrationBody(marker);
        if (c.value.isUndefined())
            body.remove(c.key);
        else
            body.insert(c.key, c.value);
        // All 13 cases come from one address, although the eleventh registration from an address
        // is refused with 429. That each still gets 400 shows that invalid bodies do not use up
        // the allowance.
        const HttpResult r = registerFrom(from, body);
        EXPECT_EQ(r.status, 400) << r.body.toStdString();
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
    }
    // The marker begins the name in every body that keeps its name, so a row written despite the
    // 400 would be counted here.
    EXPECT_EQ(adminSql("select count(*) from public.associations where name like $1 || '%'",
                       {marker.toUtf8()})
                  .value(),
              "0");

    // No year is fine; the publishable key is still required.
    QJsonObject noYear = registrationBody();
    noYear.insert("establishment_date", QJsonValue::Null);
    EXPECT_EQ(registerFrom(from, noYear).status, 200);
    // Sent through plain http() with only a content type, so no key goes along; the body is valid
    // and the 401 is due to the key alone.
    EXPECT_EQ(http("POST", "/functions/v1/association-registration", toJson(registrationBody()),
                   {{"Content-Type", "application/json"}})
                  .status,
              401);
}

// Ten registrations from one address pass and the eleventh is refused. The address is fresh, so
// nothing another test sent counts towards the ten.
TEST(OnboardingRegistration, LimitsRegistrationsPerAddress) {
    const QString from = uniqueLoopback();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(registerFrom(from, registrationBody()).status, 200) << i;
    const QString marker = unique("Over Limit ");
    const HttpResult over = registerFrom(from, registrationBody(marker));
    EXPECT_EQ(over.status, 429);
    // The form looks for "already registered" to recognise a known address, so the limit must not
    // answer in those words.
    EXPECT_FALSE(over.object().value("error").toString().contains("already registered"));
    EXPECT_EQ(
        adminSql("select count(*) from public.associations where name = $1", {marker.toUtf8()})
            .value(),
        "0");
    // Another address still gets through at once, so the limit belongs to the address and not to
    // the function as a whole.
    EXPECT_EQ(registerFrom(uniqueLoopback(), registrationBody()).status, 200);
}

// Three registrations tell the two conditions apart: `abandoned` is old and unclaimed, `recent` is
// unclaimed but new, `claimed` is old but has its administrator. Only the first may go.
TEST(OnboardingRegistration, AssociationsThatNeverGotTheirAdministratorGoAfterADay) {
    const QString abandoned = registerAssociation().value("id").toString();
    const QString recent = registerAssociation().value("id").toString();
    const QJsonObject claimedReg = registerAssociation();
    const QString claimed = claimedReg.value("id").toString();
    // Has to come before the ageing below, since the secret of an old registration is no longer
    // accepted.
    ASSERT_EQ(signUp(uniqueEmail("kept"), kSignUpPassword, claimMetadata(claimedReg)).status, 200);
    adminSql("update kelmar.association_registrations set created_at = now() - interval '2 days' "
             "where association_id in ($1::uuid, $2::uuid)",
             {abandoned.toUtf8(), claimed.toUtf8()});
    // This registration is what sets off the clean-up. Its own result is of no interest, and
    // without it the old rows would still be there for the counts.
    registerAssociation();
    const QByteArray exists = "select count(*) from public.associations where id = $1::uuid";
    EXPECT_EQ(adminSql(exists, {abandoned.toUtf8()}).value(), "0");
    EXPECT_EQ(adminSql(exists, {recent.toUtf8()}).value(), "1");
    EXPECT_EQ(adminSql(exists, {claimed.toUtf8()}).value(), "1");
}

// The answer must be a bare true or false in every case, including an empty address, so the form
// can read it without handling errors.
TEST(OnboardingRegistration, CheckEmailExistsAnswersOnlyTrueOrFalse) {
    const TestTenant tenant = createTenant();
    const TestMember lone = createLoneUser();
    struct Case {
        QString email;
        const char *answer;
    };
    // Upper and lower case find the same member. An account outside any association counts as
    // unknown, because the question is about membership and not about accounts.
    const Case cases[] = {
        {tenant.member.email.toLower(), "true"}, {tenant.member.email.toUpper(), "true"},
        {lone.email.toLower(), "false"}, // an account without an association
        {uniqueEmail("nobody"), "false"},        {"", "false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        const HttpResult anon = checkEmail(c.email);
        ASSERT_EQ(anon.status, 200) << anon.body.toStdString();
        EXPECT_EQ(anon.body.trimmed(), QByteArray(c.answer));
        // Asked again with a session: being signed in must not change the answer.
        EXPECT_EQ(api("POST", "/rest/v1/rpc/check_email_exists",
                      toJson(QJsonObject{{"p_email", c.email}}), lone.token)
                      .body.trimmed(),
                  QByteArray(c.answer));
    }
    // The membership rows themselves stay closed to visitors.
    const HttpResult read =
        api("GET", "/rest/v1/users?select=email&email=eq." + tenant.member.email);
    EXPECT_NE(read.status, 200);
}

// Asks from one client address until it is refused. The address asked about exists, so every real
// answer is "true" and anything else stands out.
TEST(OnboardingRegistration, CheckEmailExistsIsLimitedPerClient) {
    const TestTenant tenant = createTenant();
    const QString client = uniqueLoopback();
    const QString target = QStringLiteral("/rest/v1/rpc/check_email_exists");
    int answered = 0;
    HttpResult refused;
    QElapsedTimer clock;
    clock.start();
    // 80 tries leave room for the 60 of the burst and for those regained while the loop runs; the
    // first refusal ends it.
    for (int i = 0; i < 80; ++i) {
        const HttpResult r = postFrom(client, target, {{"p_email", tenant.member.email}});
        if (r.status != 200) {
            refused = r;
            break;
        }
        EXPECT_EQ(r.body.trimmed(), "true");
        ++answered;
    }
    // A burst of 60, then one more every 2 s: on a loaded machine the burst itself can take
    // that long.
    EXPECT_GE(answered, 60);
    // Whole steps of two seconds only: after 5000 ms the division gives 2, so up to 62 answers are
    // accepted.
    EXPECT_LE(answered, 60 + int(clock.elapsed() / 2000));
    EXPECT_EQ(refused.status, 429) << refused.body.toStdString();
    // A refusal that read as "false" would tell the form that the address is still free.
    EXPECT_NE(refused.body.trimmed(), "false");
    // The same question from the tests' usual address is still answered, so only the one client
    // was held back.
    EXPECT_EQ(checkEmail(tenant.member.email).body.trimmed(), "true");
}

// Plans can be read without a session, while a subscription is visible only inside its own
// association. Neither can be changed by an association's administrator.
TEST(OnboardingRegistration, PlansAreOpenAndSubscriptionsStayWithTheirAssociation) {
    const HttpResult plans = api("GET", "/rest/v1/plans?select=name,tier,member_limit&is_active=eq."
                                        "true&order=tier.asc");
    ASSERT_EQ(plans.status, 200);
    const QJsonArray list = plans.array();
    ASSERT_GE(list.size(), 4);
    QStringList names;
    for (const QJsonValue &p : list)
        names << p.toObject().value("name").toString();
    // Compares only the first four in tier order, so further plans may follow without breaking the
    // test.
    EXPECT_EQ(names.mid(0, 4), (QStringList{"free", "basic", "standard", "premium"}));
    EXPECT_EQ(list[3].toObject().value("member_limit").toInt(), 999999);
    // The tier has to arrive as a JSON number, not as text.
    EXPECT_TRUE(list[0].toObject().value("tier").isDouble());

    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Names only the association and the plan. The member limit of 150 read back below is
    // therefore filled in by the backend and not by this insert.
    adminSql("insert into public.subscriptions (association_id, plan_id) select $1::uuid, id "
             "from public.plans where name = 'basic'",
             {a.associationId.toUtf8()});
    const QString target = "/rest/v1/subscriptions?select=association_id,member_limit";
    // A plain member of `a` sees the row, while even the administrator of `b` and a visitor
    // without a session see none.
    EXPECT_EQ(api("GET", target, {}, a.member.token).array().size(), 1);
    EXPECT_EQ(api("GET", target, {}, b.admin.token).array().size(), 0);
    EXPECT_EQ(api("GET", target).array().size(), 0);
    EXPECT_EQ(
        api("GET", target, {}, a.member.token).array()[0].toObject().value("member_limit").toInt(),
        150);
    // Plans and subscriptions are written by the server only.
    EXPECT_GE(api("PATCH", "/rest/v1/subscriptions?association_id=eq." + a.associationId,
                  toJson(QJsonObject{{"member_limit", 999999}}), a.admin.token, kReturn)
                  .status,
              400);
    EXPECT_GE(api("PATCH", "/rest/v1/plans?name=eq.free", toJson(QJsonObject{{"member_limit", 1}}),
                  a.admin.token, kReturn)
                  .status,
              400);
    // Read past the API: the limit is still 50 and not the 1 that the request tried to set.
    EXPECT_EQ(adminSql("select member_limit::text from public.plans where name = 'free'").value(),
              "50");
}

// An answer is tied to both the user and the association of the session. Each refused case changes
// only one of these, or leaves the session out, so each rule is tested by itself.
TEST(OnboardingRegistration, SurveyAnswersAreTheirAuthorsOwn) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Builds a body with one answer in which only the two ids vary, so a refusal can only come
    // from them or from the session.
    auto answer = [](const QString &userId, const QString &associationId) {
        return toJson(QJsonArray{QJsonObject{{"user_id", userId},
                                             {"association_id", associationId},
                                             {"question_number", 1},
                                             {"question_text", "Q"},
                                             {"answer", "meetings"}}});
    };
    EXPECT_EQ(
        api("POST", "/rest/v1/survey_responses", answer(a.admin.id, a.associationId), a.admin.token)
            .status,
        201);
    // Not in someone else's name, nor under another association, nor without a session.
    EXPECT_EQ(api("POST", "/rest/v1/survey_responses", answer(a.member.id, a.associationId),
                  a.admin.token)
                  .status,
              403);
    EXPECT_EQ(
        api("POST", "/rest/v1/survey_responses", answer(a.admin.id, b.associationId), a.admin.token)
            .status,
        403);
    EXPECT_NE(api("POST", "/rest/v1/survey_responses", answer(a.admin.id, a.associationId)).status,
              201);
    // Just the first answer is there for its author. The member below belongs to the same
    // association and still sees none, so sharing an association does not open the answers.
    EXPECT_EQ(api("GET", "/rest/v1/survey_responses?select=id", {}, a.admin.token).array().size(),
              1);
    EXPECT_EQ(api("GET", "/rest/v1/survey_responses?select=id", {}, a.member.token).array().size(),
              0);
}
