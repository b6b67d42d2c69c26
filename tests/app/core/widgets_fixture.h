// A navigator of 1920x1080 with one page to place a widget under test on, and the theme put
// back to light afterwards.
#pragma once

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar::test {

class WidgetsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::AppTheme::lightTheme().apply();
        navigator = std::make_unique<core::AppNavigator>();
        navigator->resize(1920, 1080);
        home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        new QVBoxLayout(home);
        auto first = navigator->push(home);
        navigator->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        navigator.reset();
        QApplication::processEvents();
        core::AppTheme::lightTheme().apply();
    }

    // Puts `widget` on the home page and lays it out.
    template<class W> W *place(W *widget) {
        home->layout()->addWidget(widget);
        widget->show();
        QApplication::processEvents();
        return widget;
    }

    // The visible widget of that name (closed popups may linger until deleted).
    template<class W = QWidget> W *find(const QString &name) const {
        W *any = nullptr;
        for (W *w : navigator->findChildren<W *>(name)) {
            if (w->isVisible())
                return w;
            any = any ? any : w;
        }
        return any;
    }

    // The bottom sheet on screen, or null.
    QWidget *sheet() const {
        for (QWidget *w : navigator->findChildren<QWidget *>(QStringLiteral("appBottomSheet")))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    static void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }

    std::unique_ptr<core::AppNavigator> navigator;
    QWidget *home = nullptr;
};

} // namespace kelmar::test
