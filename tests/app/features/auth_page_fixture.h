// Set-up for the onboarding page tests: a 1920x1080 navigator, a process-wide backend client
// (against the shared test backend, or against a scripted local server for failures the real
// backend cannot be made to give), and a first-screen resolution that answers with a marked
// page and counts its calls.
#pragma once

#include "app/backend/coro_test_util.h"
#include "app/backend/fault_http_server.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/backend/retry_http_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/presence_service.h"
#include "core/theme/app_theme.h"
#include "features/auth/onboarding_routes.h"
#include "features/auth/widgets/auth_text_field.h"

#include "support/test_backend.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar::authtest {

using namespace kelmar::test;
using Action = FaultHttpServer::Action;

// What the stand-in resolution answers: a page named "resolvedScreen", or whatever `next`
// builds; `delay` holds it back; `fail` makes it throw.
struct ResolverScript {
    int calls = 0;
    bool lastAllowSurvey = true;
    std::function<QWidget *()> next;
    std::chrono::milliseconds delay{0};
    bool fail = false;
};

inline ResolverScript &resolverScript() {
    static ResolverScript script;
    return script;
}

QCoro::Task<QWidget *> scriptedResolution(core::BackendClient *client, bool allowSurvey);

inline core::BackendConfig realBackendConfig() {
    core::BackendConfig c;
    c.url = QUrl(backend().url);
    c.publishableKey = QString::fromUtf8(backend().anonKey);
    c.siteUrl = QUrl(backend().siteUrl);
    return c;
}

class AuthPageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::AppTheme::lightTheme().apply();
        resolverScript() = ResolverScript{};
        navigator = std::make_unique<core::AppNavigator>();
        navigator->resize(1920, 1080);
        navigator->show();
    }
    void TearDown() override {
        PresenceService::instance().stopTracking();
        navigator.reset();
        QApplication::processEvents();
        auth::replaceFirstScreenResolver({});
        core::BackendClient::setInstance(nullptr);
        client.reset();
        http.reset();
    }

    // A client over `config`, made the process-wide one; retries come quickly.
    void useClient(const core::BackendConfig &config) {
        core::BackendClient::setInstance(nullptr);
        client.reset();
        http = std::make_unique<core::RetryHttpClient>();
        core::RetryPolicy p;
        p.firstDelay = std::chrono::milliseconds(5);
        http->setPolicy(p);
        client = std::make_unique<core::BackendClient>(
            config, std::make_shared<core::MemorySecretStore>(), http.get());
        core::BackendClient::setInstance(client.get());
    }
    void useRealBackend() { useClient(realBackendConfig()); }
    // A scripted server; its answers are given with server.script().
    void useScriptedServer() {
        ASSERT_TRUE(server.listen());
        core::BackendConfig c;
        c.url = server.url(QString());
        c.publishableKey = QStringLiteral("pk-test");
        c.siteUrl = QUrl(QStringLiteral("https://site.example"));
        useClient(c);
    }
    void useScriptedResolution() { auth::replaceFirstScreenResolver(scriptedResolution); }

    // Pushes `page` as the only route and lays it out at the navigator's size.
    template<class W> W *open(W *page) {
        auto first = navigator->push(page);
        QApplication::processEvents();
        return page;
    }
    void resize(int width, int height = 900) {
        navigator->resize(width, height);
        QApplication::processEvents();
    }

    QWidget *top() const { return navigator->currentPage(); }
    template<class W = QWidget> W *find(const QString &name) const {
        QWidget *page = top();
        return page ? page->findChild<W *>(name) : nullptr;
    }
    void type(const QString &field, const QString &text) {
        auto *f = find<auth::AuthTextField>(field);
        ASSERT_NE(f, nullptr) << field.toStdString();
        f->lineEdit()->clear();
        QTest::keyClicks(f->lineEdit(), text);
    }
    QString fieldError(const QString &field) const {
        auto *f = find<auth::AuthTextField>(field);
        return f ? f->errorText() : QStringLiteral("<no field>");
    }
    void press(const QString &name) {
        QWidget *w = find(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        ASSERT_TRUE(w->isEnabled()) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }
    // The text of the snack bar on screen (plain or success), or empty.
    QString snackText() const;

    // The paths the scripted server was asked for, in order.
    QStringList requestedPaths() const {
        QStringList out;
        for (const auto &r : server.received())
            out << QString::fromUtf8(r.target).section(QLatin1Char('?'), 0, 0);
        return out;
    }

    FaultHttpServer server;
    std::unique_ptr<core::RetryHttpClient> http;
    std::unique_ptr<core::BackendClient> client;
    std::unique_ptr<core::AppNavigator> navigator;
};

// A GoTrue token reply for a user; `confirmed` false leaves out the confirmation time.
QByteArray tokenReply(const QString &email, bool confirmed = true);

} // namespace kelmar::authtest
