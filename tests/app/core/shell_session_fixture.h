// A process-wide backend client on the shared test backend for the start-up screens and the
// status guard: its session in memory, retries quick, and put back to none afterwards.
#pragma once

#include "app/backend/coro_test_util.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelmar::test {

// Another url changes the address alone; the key and the site address still come from the test
// backend.
inline core::BackendConfig shellTestConfig(const QUrl &url = QUrl(backend().url)) {
    core::BackendConfig c;
    c.url = url;
    c.publishableKey = QString::fromUtf8(backend().anonKey);
    c.siteUrl = QUrl(backend().siteUrl);
    return c;
}

// Hold one at a time: the destructor sets the instance to none, not back to an earlier client.
class ShellSession {
public:
    explicit ShellSession(const QUrl &url = QUrl(backend().url)) {
        core::RetryPolicy policy;
        // A first delay of 20 ms keeps tests that run into retries short.
        policy.firstDelay = std::chrono::milliseconds(20);
        m_http.setPolicy(policy);
        m_client = std::make_unique<core::BackendClient>(
            shellTestConfig(url), std::make_shared<core::MemorySecretStore>(), &m_http);
        core::BackendClient::setInstance(m_client.get());
    }
    // Runs before the members are destroyed, so the process-wide pointer is cleared while the
    // client still exists.
    ~ShellSession() { core::BackendClient::setInstance(nullptr); }
    ShellSession(const ShellSession &) = delete;
    ShellSession &operator=(const ShellSession &) = delete;

    core::BackendClient &client() const { return *m_client; }
    core::RetryHttpClient &http() { return m_http; }

    void signIn(const TestMember &user) {
        await(m_client->auth().signInWithPassword(user.email, user.password));
    }
    bool signedIn() const { return m_client->auth().currentSession().has_value(); }

private:
    // Declared before m_client, which is given its address, so it is destroyed after the client.
    core::RetryHttpClient m_http;
    std::unique_ptr<core::BackendClient> m_client;
};

// The assignments go into the statement as SQL text and only the id is bound, so pass a complete
// set list with its quotes.
inline void setAssociation(const QString &associationId, const QByteArray &assignments) {
    const SqlResult r = adminSql("update public.associations set " + assignments + " where id = $1",
                                 {associationId.toUtf8()});
    // A failed ASSERT leaves this helper, not the calling test, which carries on with the failure
    // recorded.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// Same rules as setAssociation, for example "theme_preference = 'dark'".
inline void setUser(const QString &userId, const QByteArray &assignments) {
    const SqlResult r =
        adminSql("update public.users set " + assignments + " where id = $1", {userId.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace kelmar::test
