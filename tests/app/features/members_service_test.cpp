// The member record's reader and the active-member listing against the shared backend.
#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "features/members/models/member_model.h"
#include "features/members/services/member_service.h"

#include <QJsonDocument>

using namespace kelmar;
using namespace kelmar::clienttest;
using kelmar::members::MemberModel;
using kelmar::members::MemberService;
using kelmar::members::MemberTypeError;

namespace {

// Text that fails to parse, or whose top level is not an object, comes out as an empty object, so
// a slip in a literal shows up as a missing id rather than as a parse error.
QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

void setNames(const QString &id, const QVariant &first, const QVariant &last) {
    const SqlResult r = adminSql("update public.users set first_name = $2, last_name = $3 "
                                 "where id = $1::uuid",
                                 {id.toUtf8(), first.isNull() ? QByteArray() : first.toByteArray(),
                                  last.isNull() ? QByteArray() : last.toByteArray()});
    // ASSERT_TRUE returns from this helper, not from the test that called it: after a failed
    // update the test is marked failed but still runs on with the old names.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace

struct MemberCase {
    const char *name;
    const char *row;
    const char *fullName;
    const char *location;
};

class MemberModelDerived : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MemberModelDerived, FullNameAndLocation) {
    const MemberModel m = MemberModel::fromJson(row(GetParam().row));
    EXPECT_EQ(m.fullName(), QString::fromUtf8(GetParam().fullName));
    EXPECT_EQ(m.location(), QString::fromUtf8(GetParam().location));
}

// The rows mix a key left out with a key set to null, and both must read as no value: a lone first
// or last name stands without a stray space, and a lone city or country without the comma. The
// first field becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, MemberModelDerived,
    ::testing::Values(
        MemberCase{"BothNamesCityAndCountry",
                   R"({"id":"a","first_name":"Ada","last_name":"Obi","city":"Lagos",
                       "country":"Nigeria"})",
                   "Ada Obi", "Lagos, Nigeria"},
        MemberCase{"LastNameAndCityOnly", R"({"id":"a","last_name":"Obi","city":"Lagos"})", "Obi",
                   "Lagos"},
        MemberCase{"FirstNameAndCountryOnly",
                   R"({"id":"a","first_name":"Ada","last_name":null,"country":"Ghana"})", "Ada",
                   "Ghana"},
        MemberCase{"Nothing", R"({"id":"a","first_name":null,"city":null,"country":null})", "",
                   "Location not set"}),
    [](const ::testing::TestParamInfo<MemberCase> &info) { return std::string(info.param.name); });

TEST(MemberModel, ReadsOnlyItsSevenValuesAndRefusesWrongKinds) {
    const MemberModel m = MemberModel::fromJson(
        row(R"({"id":"u1","first_name":"Ada","phone":"+1555","avatar_url":"https://x/a.png",
                "role_slug":"member","is_active":true})"));
    EXPECT_EQ(m.id(), "u1");
    EXPECT_EQ(m.phone(), std::optional<QString>("+1555"));
    EXPECT_EQ(m.avatarUrl(), std::optional<QString>("https://x/a.png"));
    // An absent last name reads as an empty string, while an absent city reads as an empty
    // optional.
    EXPECT_EQ(m.lastName(), QString());
    EXPECT_FALSE(m.city().has_value());

    // The id is required, and a number is not turned into text, neither for the id nor for the
    // phone.
    EXPECT_THROW(MemberModel::fromJson(row(R"({"first_name":"Ada"})")), MemberTypeError);
    EXPECT_THROW(MemberModel::fromJson(row(R"({"id":7})")), MemberTypeError);
    EXPECT_THROW(MemberModel::fromJson(row(R"({"id":"u","phone":5550100})")), MemberTypeError);
    // Accepted without being kept, each of its kind or null.
    EXPECT_NO_THROW(MemberModel::fromJson(
        row(R"({"id":"u","email":"a@x.org","gender":null,"is_email_verified":false,
                "created_at":"2026-01-01T00:00:00Z","date_of_birth":"1990-05-03"})")));
    // Each row has a valid id, so the exception can come from the second field alone. The 1 for
    // is_email_verified shows that numbers do not pass as booleans.
    for (const char *json :
         {R"({"id":"u","email":7})", R"({"id":"u","is_active":"yes"})",
          R"({"id":"u","is_email_verified":1})", R"({"id":"u","gender":true})",
          R"({"id":"u","created_at":20260101})", R"({"id":"u","date_of_birth":[]})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(MemberModel::fromJson(row(json)), MemberTypeError);
    }
}

TEST(MemberServiceBackend, ListsActiveMembersZToAWithNamelessLast) {
    const TestTenant t = createTenant();
    const TestMember inactive = addMember(t.associationId, "member", false);
    const TestMember nameless = addMember(t.associationId);
    // The first names decide the order. Sorting by last name would give Treasurer, Secretary,
    // Nameless, Member, Admin, which the expected list would reject.
    setNames(t.admin.id, "Bola", "Admin");
    setNames(t.treasurer.id, "Zara", "Treasurer");
    setNames(t.secretary.id, "Mia", "Secretary");
    setNames(t.member.id, "Ade", "Member");
    // If inactive members were listed, Yusuf would stand between Zara and Mia.
    setNames(inactive.id, "Yusuf", "Gone");
    // PostgreSQL puts nulls first in a descending sort unless told otherwise, so a missing first
    // name at the end does not come about by itself.
    setNames(nameless.id, QVariant(), "Nameless");
    // Another association's members never appear.
    const TestTenant other = createTenant();

    TestClient c;
    // An ordinary member signs in here, so the listing must not depend on an administrator's
    // rights.
    await(c->auth().signInWithPassword(t.member.email, t.member.password));
    const QList<MemberModel> members = await(MemberService(c.client.get()).fetchMembers());

    QStringList names;
    for (const MemberModel &m : members)
        names << m.fullName();
    EXPECT_EQ(names, (QStringList{"Zara Treasurer", "Mia Secretary", "Bola Admin", "Ade Member",
                                  "Nameless"}));
}

TEST(MemberServiceBackend, EmptyWithoutSessionAssociationOrBackend) {
    TestClient anonymous;
    EXPECT_TRUE(await(MemberService(anonymous.client.get()).fetchMembers()).isEmpty());

    const TestMember lone = createLoneUser();
    TestClient c;
    await(c->auth().signInWithPassword(lone.email, lone.password));
    EXPECT_TRUE(await(MemberService(c.client.get()).fetchMembers()).isEmpty());

    // A backend that cannot be reached gives an empty list too, not an error.
    const TestTenant t = createTenant();
    TestClient signedIn;
    await(signedIn->auth().signInWithPassword(t.admin.email, t.admin.password));
    BackendConfig config = testConfig();
    config.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
    // The client borrows the HTTP object of signedIn through a raw pointer. It is declared later
    // and so destroyed first, which keeps the pointer valid. Taking the store of a client that has
    // just signed in sets this apart from the case without a session above.
    BackendClient offline(config, signedIn.store, signedIn.http.get());
    await(offline.initialize());
    EXPECT_TRUE(await(MemberService(&offline).fetchMembers()).isEmpty());
}
