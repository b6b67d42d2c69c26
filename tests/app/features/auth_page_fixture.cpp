/*
 * Answers in place of the backend and reads what the page shows. The scripted resolution obeys the
 * one shared ResolverScript, which SetUp resets, so a test changes the script before it triggers a
 * resolution and reads the call count afterwards.
 */
#include "auth_page_fixture.h"

#include "core/widgets/custom_snack_bar.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <qcoro/qcorotimer.h>

namespace kelmar::authtest {

QCoro::Task<QWidget *> scriptedResolution(core::BackendClient *, bool allowSurvey) {
    // The script is a function-local static, so this reference stays valid across the pause. Calls
    // are counted before it, while `fail` and `next` are read after it, so a test can still change
    // the outcome while the answer is held back.
    ResolverScript &script = resolverScript();
    ++script.calls;
    script.lastAllowSurvey = allowSurvey;
    if (script.delay.count() > 0) {
        auto pause = QCoro::sleepFor(script.delay);
        co_await pause;
    }
    if (script.fail)
        throw std::runtime_error("resolution failed");
    if (script.next)
        co_return script.next();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("resolvedScreen"));
    co_return page;
}

QString AuthPageFixture::snackText() const {
    QWidget *snack = navigator->currentSnackBar();
    if (!snack)
        return {};
    if (auto *custom = qobject_cast<CustomSnackBar *>(snack))
        return custom->message();
    if (auto *label = qobject_cast<QLabel *>(snack))
        return label->text();
    // Last resort for a snack bar that only contains a label: the first one found gives the text.
    if (auto *label = snack->findChild<QLabel *>())
        return label->text();
    return {};
}

QByteArray tokenReply(const QString &email, bool confirmed) {
    QJsonObject user{{"id", "11111111-2222-3333-4444-555555555555"},
                     {"email", email},
                     {"aud", "authenticated"},
                     {"role", "authenticated"},
                     {"created_at", "2026-01-01T00:00:00Z"}};
    if (confirmed)
        user.insert("email_confirmed_at", "2026-01-01T00:00:00Z");
    const QJsonObject reply{{"access_token", "access-token"},
                            {"refresh_token", "refresh-token"},
                            {"token_type", "bearer"},
                            {"expires_in", 3600},
                            {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
                            {"user", user}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace kelmar::authtest
