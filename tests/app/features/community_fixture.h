// Shared by the community's app tests: waiting for the backend's answers, superuser SQL for
// set-up, and a shown navigator of the test's own with its snack bar's text.
#pragma once

#include "support/admin_sql.h"

#include "core/navigation/app_navigator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar::test::community_fixture {

inline void settle(int ms = 0) {
    QCoreApplication::processEvents();
    if (ms)
        QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// Waits until `done` holds (the backend answers asynchronously).
template<typename F> bool waitFor(F done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

inline QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// A navigator of its own, shown, holding a blank first page.
struct Host {
    core::AppNavigator nav;
    explicit Host(int width = 1440) {
        nav.resize(width, 900);
        nav.setInitialRoute(new QWidget);
        nav.show();
        settle();
    }
    template<typename T> T *open(T *page) {
        nav.push(page);
        settle();
        return page;
    }
    void close() {
        nav.pop();
        settle(10);
    }
    template<typename T = QWidget> T *find(const QString &name) const {
        return nav.findChild<T *>(name);
    }
    QString snack() const {
        QWidget *s = nav.currentSnackBar();
        if (!s)
            return {};
        if (auto *l = qobject_cast<QLabel *>(s))
            return l->text();
        const auto labels = s->findChildren<QLabel *>();
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
};

} // namespace kelmar::test::community_fixture
