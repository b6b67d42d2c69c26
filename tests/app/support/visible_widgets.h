// Finding what a person sees under a window by object name: the first visible widget of a
// kind, waiting for one, clicking a visible button.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelmar::test {

template<class W = QWidget> W *visibleChild(const QWidget *root, const QString &name) {
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

inline bool waitForVisible(const QWidget *root, const QString &name, int ms = 10000) {
    return QTest::qWaitFor([&] { return visibleChild(root, name) != nullptr; }, ms);
}

inline void clickVisible(const QWidget *root, const QString &name) {
    QAbstractButton *b = visibleChild<QAbstractButton>(root, name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    b->click();
}

} // namespace kelmar::test
