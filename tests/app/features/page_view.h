// A page on a navigator of its own, shown at a given width, with the look-ups the page tests
// share: the visible widget of a name, waiting for one, pressing a button and reading a label.
#pragma once

#include "core/navigation/app_navigator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar::test {

struct View {
    std::unique_ptr<core::AppNavigator> navigator{new core::AppNavigator(nullptr)};
    explicit View(QWidget *page, int width = 1440) {
        navigator->resize(width, 900);
        navigator->show();
        navigator->setInitialRoute(page);
    }
    // The navigator completes its routes as it goes, and whoever waits on one (the first route's
    // task, a page waiting on its dialog) resumes from the event loop: they finish here, within
    // the test, rather than being left suspended to the process's end or to a later test.
    ~View() {
        navigator.reset();
        QCoreApplication::sendPostedEvents();
    }
    View(const View &) = delete;
    View &operator=(const View &) = delete;
    template<class W = QWidget> W *visible(const QString &name) const {
        for (W *w : navigator->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    template<class W = QWidget> QList<W *> allVisible(const QString &name) const {
        QList<W *> out;
        for (W *w : navigator->findChildren<W *>(name))
            if (w->isVisible())
                out << w;
        return out;
    }
    bool waitFor(const QString &name, int ms = 10000) const {
        return QTest::qWaitFor([&] { return visible(name) != nullptr; }, ms);
    }
    void click(const QString &name) const {
        QAbstractButton *b = visible<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
    }
    QString text(const QString &name) const {
        QLabel *l = visible<QLabel>(name);
        return l ? l->text() : QString();
    }
};

} // namespace kelmar::test
