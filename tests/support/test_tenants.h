// Isolated tenants for backend tests: an association of its own with users of several roles,
// each with an access token, created through the superuser connection (set-up only). Every call
// makes fresh rows, so tests never see each other's data.
#pragma once

#include "admin_sql.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelmar::test {

struct TestMember {
    QString id;
    QString email;
    QString password; // for tests that sign in through the auth endpoints
    QByteArray token; // an `authenticated` access token for `id`
};

struct TestTenant {
    QString associationId;
    QString name;
    TestMember admin;     // role_slug "assoc_admin"
    TestMember treasurer; // "treasurer"
    TestMember secretary; // "secretary"
    TestMember member;    // "member"
};

// A new active association (named `name`, or a unique name) with one active user of each role.
TestTenant createTenant(const QString &name = {});

// One more user of the association with the stored `roleSlug`; `active` false makes a
// deactivated member (is_active false, status "inactive").
TestMember addMember(const QString &associationId,
                     const QString &roleSlug = QStringLiteral("member"), bool active = true);

// A signed-in user without an association (between sign-up and joining).
TestMember createLoneUser();

// A platform staff account: a login and an active super_admins row, no membership row.
TestMember createStaff(bool platformOwner = false);

// A staff account of a given level and state ("owner" also makes it a platform owner).
struct StaffSetup {
    QString level = QStringLiteral("admin");
    QString status = QStringLiteral("active");
    bool isActive = true;
    bool mustChangePassword = false;
};
TestMember createStaff(const StaffSetup &setup);

// Gives user `userId` a first and last name of markup (a `<b>` and an `<a href>`, which Qt's
// automatic detection takes for rich text) and returns the two joined as the screens join them.
QString giveMarkupName(const QString &userId);

// The link of the newest mail with a link in the outbox to `email`, empty when there is none.
QString lastMailLinkTo(const QString &email);

// Runs one statement with the row security of a caller, as a REST request would: role
// `authenticated` with the JWT claims of `userId`, or `anon` when `userId` is empty. Commits on
// success. For policy tests below the REST layer.
SqlResult sqlAs(const QString &userId, const QByteArray &sql, const QList<QByteArray> &params = {});

// One caller's statements for writeAtOnce, each committed on its own as a request's would be.
struct SessionWrites {
    QString userId;
    QList<QByteArray> statements;
};

// Runs every session at the same moment, each on a database connection of its own with the row
// security of its caller (as sqlAs) and its statements in turn. Returns the failures, one line
// each ("<user>: <error>"); empty when every statement succeeded.
QStringList writeAtOnce(const QList<SessionWrites> &sessions);

} // namespace kelmar::test
