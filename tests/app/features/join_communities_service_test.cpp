// The applicant-side services and the review notices against the shared backend (and a scripted
// HTTP server where the site's or the function's answer is what is under test).
#include "app/backend/fault_http_server.h"
#include "app/core/shell_session_fixture.h"
#include "app/support/printed_lines.h"

#include "features/join_communities/models/association_model.h"
#include "features/join_communities/providers/join_providers.h"
#include "features/join_communities/services/join_communities_service.h"
#include "features/join_communities/services/pending_request_service.h"
#include "features/members/services/email_service.h"

#include <QJsonDocument>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::join_communities;

namespace {

// Writes a join request directly to the table, past the checks of the service, and returns its id.
// Despite the name, the status can be any that the table takes; the tests also store "approved"
// rows with it.
QString pending(const QString &associationId, const QString &email,
                const QString &status = QStringLiteral("pending")) {
    const SqlResult r = adminSql(
        "insert into public.association_join_requests (association_id, first_name, last_name, "
        "  email, status) values ($1, 'Ana', 'Lima', $2, $3) returning id",
        {associationId.toUtf8(), email.toUtf8(), status.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Counts the requests of an address over all associations and without regard to case, so a row
// stored in capitals or under another association would be noticed too.
int requestsOf(const QString &email) {
    return adminSql("select count(*) from public.association_join_requests where lower(email) = "
                    "lower($1)",
                    {email.toUtf8()})
        .value()
        .toInt();
}

// The names carry spaces on both sides on purpose: the storage test below expects them trimmed.
// Phone and message are absent unless given.
JoinRequestModel requestFor(const QString &associationId, const QString &email,
                            std::optional<QString> phone = std::nullopt,
                            std::optional<QString> message = std::nullopt) {
    return JoinRequestModel(associationId, QStringLiteral(" Ana "), QStringLiteral(" Lima "), email,
                            std::move(phone), std::move(message));
}

} // namespace

// Gives each state of an address its expected refusal. The two combined states fix the order of
// the checks: membership wins over a pending request, and a pending request elsewhere wins over an
// accepted one here.
TEST(JoinCommunitiesSubmit, ChecksTheAddressInOrderAndInsertsNothingOnAHit) {
    const TestTenant here = createTenant();
    const TestTenant elsewhere = createTenant();
    ShellSession session;
    JoinCommunitiesService service(&session.client());

    struct Case {
        const char *state;
        // A function instead of a ready address, so that the rows are made only when the case
        // runs. The lambdas capture the associations by reference, which is fine as long as they
        // are called inside this test.
        std::function<QString()> address; // makes the address's state, returns it
        QString expected;
    };
    const QString memberText =
        QStringLiteral("This email is already registered as a member of an association.");
    const Case cases[] = {
        {"member", [&] { return addMember(elsewhere.associationId).email; }, memberText},
        {"pending here",
         [&] {
             const QString e = uniqueEmail("here");
             pending(here.associationId, e);
             return e;
         },
         "You already have a pending request for this association. Please wait for approval."},
        {"pending elsewhere",
         [&] {
             // A request at another association is answered with a bare code instead of a
             // sentence, so callers can tell it from the other refusals by comparing the text.
             const QString e = uniqueEmail("else");
             pending(elsewhere.associationId, e);
             return e;
         },
         "PENDING_REQUEST_OTHER"},
        {"accepted here",
         [&] {
             const QString e = uniqueEmail("accepted");
             pending(here.associationId, e, "approved");
             return e;
         },
         "You are already a member of this association."},
        {"member and pending here",
         [&] {
             // Without a fixed order this address could also get the answer for a pending request;
             // the member text has to come first.
             const QString e = addMember(elsewhere.associationId).email;
             pending(here.associationId, e);
             return e;
         },
         memberText},
        {"pending elsewhere and accepted here",
         [&] {
             // Two rows exist for this address, and each alone would give a different answer. The
             // pending one elsewhere decides.
             const QString e = uniqueEmail("both");
             pending(elsewhere.associationId, e);
             pending(here.associationId, e, "approved");
             return e;
         },
         "PENDING_REQUEST_OTHER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        const QString email = c.address();
        // The count differs by case: 0 for the plain member, 2 for the last case and 1 for the
        // others. The test therefore compares before and after instead of with a fixed number.
        const int before = requestsOf(email);
        try {
            // Sent in capitals with leading spaces, while the rows hold the address as it was
            // made, so a check that did not normalise the address would miss them.
            await(service.submitRequest(requestFor(here.associationId, "  " + email.toUpper())));
            // Reached only when the submission went through. Without it a missing refusal would
            // pass unnoticed, provided that no row was added.
            ADD_FAILURE() << "no error";
        } catch (const JoinRequestException &e) {
            EXPECT_EQ(e.message(), c.expected);
        }
        EXPECT_EQ(requestsOf(email), before);
    }
}

TEST(JoinCommunitiesSubmit, StoresTheAddressLowerCasedAndBlankValuesAsNull) {
    const TestTenant t = createTenant();
    ShellSession session;
    JoinCommunitiesService service(&session.client());
    const QString email = uniqueEmail("new");
    {
        // Lives in its own block so that only the output of this one submission is captured.
        PrintedLines console;
        await(service.submitRequest(requestFor(t.associationId, " " + email.toUpper() + " ")));
        EXPECT_TRUE(console.debugLines.isEmpty()) << "a normal run keeps the console silent: "
                                                  << console.debugLines.join('\n').toStdString();
    }
    // The null tests are done in SQL and arrive as the text "t", which tells a real null from an
    // empty string.
    const SqlResult row =
        adminSql("select first_name, last_name, email, phone is null, message is null, status "
                 "from public.association_join_requests where association_id = $1",
                 {t.associationId.toUtf8()});
    // Stops before the first row is read when there is none, and shows that one submission stores
    // one row.
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.rows[0], (QStringList{"Ana", "Lima", email, "t", "t", "pending"}));

    // A second submission racing past the checks meets the backend's key.
    try {
        await(service.submitRequest(requestFor(t.associationId, email)));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        // Looks only for the phrase, in any case and in any standard exception, so the wording of
        // the service and a refusal from the backend would both be accepted.
        EXPECT_NE(QString::fromUtf8(e.what()).toLower().indexOf("pending request"), -1);
    }
}

// The backend is shared with other tests, so the list may hold further associations. The test
// looks only for its own two: the active one must be there and the inactive one must not.
TEST(JoinCommunitiesDiscovery, ListsActiveAssociationsWithCountsAndAFailureIsEmpty) {
    const TestTenant listed = createTenant();
    const TestTenant inactive = createTenant();
    setAssociation(inactive.associationId, "status = 'inactive'");
    ShellSession session;
    JoinCommunitiesService service(&session.client());
    const QList<AssociationModel> all = await(service.fetchAssociations());
    bool found = false;
    for (const AssociationModel &a : all) {
        EXPECT_NE(a.id, inactive.associationId);
        if (a.id == listed.associationId) {
            found = true;
            // A newly created test association is expected to count four members, so a change to
            // the fixture's members has to be followed here.
            EXPECT_EQ(a.memberCount, 4);
            EXPECT_EQ(a.name, listed.name);
            EXPECT_TRUE(a.openForRegistration);
        }
    }
    EXPECT_TRUE(found);

    // A client aimed at a local port where no backend is expected, to make the request itself
    // fail.
    ShellSession dead(QUrl(QStringLiteral("http://127.0.0.1:9")));
    PrintedLines console;
    // The failure does not reach the caller, who gets the same empty list as when there are no
    // associations. The printed line is what tells the two apart.
    EXPECT_TRUE(await(JoinCommunitiesService(&dead.client()).fetchAssociations()).isEmpty());
    EXPECT_TRUE(console.contains("Error fetching associations: "));
}

TEST(JoinCommunitiesDiscovery, ReadsRowsAndRefusesBrokenOnes) {
    auto row = [](const char *json) {
        return QJsonDocument::fromJson(json).object();
    };
    // A null registration flag reads as open, and an establishment date that is not in the row
    // leaves the optional empty.
    const AssociationModel open = AssociationModel::fromJson(row(
        R"({"id":"a","name":"N","type":"T","country":"C","slug":"s",)"
        R"("created_at":"2020-01-02T03:04:05Z","open_for_registration":null,"member_count":3})"));
    EXPECT_TRUE(open.openForRegistration);
    EXPECT_FALSE(open.establishmentDate.has_value());
    EXPECT_EQ(open.memberCount, 3);
    // An explicit false is kept, so the default applies to null only. A null establishment date is
    // accepted like a missing one.
    EXPECT_FALSE(AssociationModel::fromJson(
                     row(R"({"id":"a","name":"N","type":"T","country":"C","slug":"s",)"
                         R"("created_at":"2020-01-02T03:04:05Z","open_for_registration":false,)"
                         R"("establishment_date":null})"))
                     .openForRegistration);
    // Each row is broken in one way, in this order: no slug, a creation time that is no date, no
    // creation time, a number as the name, and a text where the registration flag should be a
    // boolean. All must throw instead of falling back to a default.
    for (
        const char *broken : {
            R"({"id":"a","name":"N","type":"T","country":"C","created_at":"2020-01-02T03:04:05Z"})",
            R"({"id":"a","name":"N","type":"T","country":"C","slug":"s","created_at":"soon"})",
            R"({"id":"a","name":"N","type":"T","country":"C","slug":"s"})",
            R"({"id":"a","name":1,"type":"T","country":"C","slug":"s","created_at":"2020-01-02"})",
            R"({"id":"a","name":"N","type":"T","country":"C","slug":"s","created_at":"2020-01-02",)"
            R"("open_for_registration":"yes"})",
        }) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(AssociationModel::fromJson(row(broken)), std::runtime_error);
    }
}

TEST(JoinCommunitiesDiscovery, FiltersOnNameTypeOrCountryIgnoringCase) {
    // Fills the state as well, although the filter must not search it; the "berlin" case depends
    // on that.
    auto make = [](const char *name, const char *type, const char *country, const char *state) {
        AssociationModel m;
        m.name = name;
        m.type = type;
        m.country = country;
        m.state = QString::fromUtf8(state);
        return m;
    };
    const QList<AssociationModel> all{
        make("Lagos Tech", "Technology Association", "Nigeria", "Lagos"),
        make("Old Boys", "Alumni Association", "Ghana", "Accra"),
        make("Chess", "Sports Club", "Germany", "Berlin Mitte"),
    };
    struct Case {
        const char *query;
        QStringList names;
    };
    // The query is used untrimmed. A single space matches all three because each type contains
    // one, " tech" matches inside "Lagos Tech", and "tech " matches nothing since no text has a
    // space after "tech". "berlin" occurs only in a state and therefore finds nothing.
    const Case cases[] = {
        {"", {"Lagos Tech", "Old Boys", "Chess"}},
        {"NIG", {"Lagos Tech"}},
        {"ALUMNI", {"Old Boys"}},
        {" ", {"Lagos Tech", "Old Boys", "Chess"}},
        {"berlin", {}},
        {"association", {"Lagos Tech", "Old Boys"}},
        {" tech", {"Lagos Tech"}},
        {"tech ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        QStringList got;
        for (const AssociationModel &a : filterAssociations(all, QString::fromUtf8(c.query)))
            got.append(a.name);
        // Compares the lists in order, so the filter also has to keep the order of its input.
        EXPECT_EQ(got, c.names);
    }
}

// Runs the same calls first without a sign-in and then as the owner of the address, and reads the
// table in between to see what really happened.
TEST(JoinCommunitiesPending, OnlyTheSignedInOwnerFindsAndCancelsTheirRequest) {
    const TestTenant t = createTenant();
    const TestMember owner = createLoneUser();
    const QString id = pending(t.associationId, owner.email);

    ShellSession anonymous;
    PendingRequestService anonService(&anonymous.client());
    EXPECT_FALSE(await(anonService.getPendingRequestForEmail(owner.email)).has_value());
    // Cancelling reports true although the row stays, as the count below shows. The result
    // therefore means that the call went through, not that a request was removed.
    EXPECT_TRUE(await(anonService.cancelPendingRequest(id)));
    EXPECT_EQ(requestsOf(owner.email), 1);

    ShellSession signedIn;
    signedIn.signIn(owner);
    PendingRequestService service(&signedIn.client());
    // The lookup has to trim and lower-case the address as the submission does, or this spelling
    // would find nothing.
    const std::optional<QJsonObject> found =
        await(service.getPendingRequestForEmail(" " + owner.email.toUpper()));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value("id").toString(), id);
    // The association comes along as a nested object, so its name can be shown without a second
    // query.
    EXPECT_EQ(found->value("associations").toObject().value("name").toString(), t.name);
    EXPECT_TRUE(await(service.cancelPendingRequest(id)));
    EXPECT_EQ(requestsOf(owner.email), 0);
    // Cancelling a request that is already gone succeeds too, so a repeated call does no harm.
    EXPECT_TRUE(await(service.cancelPendingRequest(id)));
    EXPECT_FALSE(await(service.getPendingRequestForEmail(owner.email)).has_value());
}

// Notices ---------------------------------------------------------------------------------------

namespace {

// A client whose backend and site are both the local scripted server. The client holds a pointer
// to the HTTP client, so that member is declared first and destroyed after it.
struct ScriptedSite {
    FaultHttpServer server;
    core::RetryHttpClient http;
    std::unique_ptr<core::BackendClient> client;
    ScriptedSite() {
        // An ASSERT cannot be used in a constructor, so a server that does not start is only
        // recorded here.
        EXPECT_TRUE(server.listen());
        core::BackendConfig config = shellTestConfig(server.url(QString()));
        // The site address has its own path on the same server, so the recorded target tells
        // whether a request went to the site or to the backend.
        config.siteUrl = server.url(QStringLiteral("/site"));
        core::RetryPolicy once;
        // Without retries each call makes one request. A retry would use up the scripted answer
        // meant for the next call and raise the request count.
        once.maxRetries = 0;
        http.setPolicy(once);
        client = std::make_unique<core::BackendClient>(
            config, std::make_shared<core::MemorySecretStore>(), &http);
    }
};

} // namespace

// The three scripted answers are used in order by the three calls: a refusal inside a 200 reply,
// an HTTP error, and no reply at all. None of the calls may throw, since an exception here would
// fail the test.
TEST(MembersEmailService, NoticesArePostedOnceAndTheirFailuresOnlyPrinted) {
    ScriptedSite site;
    using Action = FaultHttpServer::Action;
    site.server.script({Action::respond(200, R"({"success":false,"error":"nope"})"),
                        Action::respond(500, "down"), Action::hang()});
    // The short limit ends the call that gets no answer after 300 milliseconds.
    members::EmailService email(site.client.get(), std::chrono::milliseconds(300));
    PrintedLines console;
    await(email.sendRejectionEmail("Harbourview", "Ana", "Lima", std::nullopt, "a@x.test"));
    await(email.sendQueryEmail("id-1", "Harbourview", "Ana", "Lima", "Which street?", "a@x.test"));
    await(email.sendRejectionEmail("Harbourview", "Ana", "Lima", QString("late"), "a@x.test"));
    // The status was 200, so the sender has to read the success field of the body as well as the
    // HTTP status.
    EXPECT_TRUE(console.contains("❌ Failed: nope"));
    EXPECT_TRUE(console.contains("❌ HTTP Error 500: down"));
    EXPECT_TRUE(console.contains("❌ Error: "));

    // Three calls and three requests: a failed notice is not sent again. The check also guards the
    // indexing below.
    ASSERT_EQ(site.server.received().size(), 3);
    const auto &first = site.server.received()[0];
    EXPECT_EQ(first.target, "/site/api/send-email.php");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_FALSE(first.headers.value("user-agent").contains("Kelmar"));
    // The body is compared as text, so the order of the keys counts too. A missing reason is sent
    // as null and not left out.
    EXPECT_EQ(first.body, R"({"to":"a@x.test","type":"rejection","data":{"first_name":"Ana",)"
                          R"("last_name":"Lima","association_name":"Harbourview",)"
                          R"("email":"a@x.test","reason":null}})");
    // A query notice differs from a rejection by carrying the id of the association and the
    // question, with no reason field.
    EXPECT_EQ(site.server.received()[1].body,
              R"({"to":"a@x.test","type":"query","data":{"first_name":"Ana","last_name":"Lima",)"
              R"("association_name":"Harbourview","association_id":"id-1","email":"a@x.test",)"
              R"("query_message":"Which street?"}})");
}

// Unlike the notices above, the invitation passes its failure on to the caller as an exception,
// whose text depends on the reply.
TEST(MembersEmailService, TheInvitationReplyDecidesTheOutcome) {
    struct Case {
        int status;
        const char *reply;
        const char *error; // nullptr: succeeds
    };
    // Success has to be stated: an empty object and a reply that is no object both fail with the
    // general text. The error field goes before the message field, which is used only when there
    // is no error. The body's own reason is also used with a 409.
    const Case cases[] = {
        {200, R"({"success":true})", nullptr},
        {200, R"({})", "Unable to send the registration email."},
        {200, R"("done")", "Unable to send the registration email."},
        {200, R"({"message":"Only the message"})", "Only the message"},
        {200, R"({"success":false,"error":"The reason","message":"m"})", "The reason"},
        {409, R"({"success":false,"error":"The association has reached its plan's member limit."})",
         "The association has reached its plan's member limit."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        // A new server for each case, so that the request count starts from zero.
        ScriptedSite site;
        site.server.script({FaultHttpServer::Action::respond(c.status, c.reply)});
        members::EmailService email(site.client.get());
        try {
            await(email.sendCompletionEmail("r-1"));
            // Reached only when the call did not throw, which is right only for the case without
            // an expected error.
            EXPECT_EQ(c.error, nullptr);
        } catch (const members::EmailServiceException &e) {
            // Stops the test when a case that should succeed throws, before the null text is
            // compared. The comparison below is by content, as both sides are plain character
            // pointers.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
        ASSERT_EQ(site.server.received().size(), 1);
        // The invitation goes to a backend function and not below the site path that the notices
        // use.
        EXPECT_EQ(site.server.received()[0].target,
                  "/functions/v1/send-member-registration-invitation");
        EXPECT_EQ(site.server.received()[0].body, R"({"requestId":"r-1"})");
    }
}
