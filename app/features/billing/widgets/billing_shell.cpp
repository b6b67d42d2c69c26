/*
 * Frames a page with a bar, holding an optional back button, the titles and the caller's action
 * widgets, above a body that can be swapped later. The constructor builds the bar, and setBody
 * fills the space under it, so there is no body until setBody is called.
 */
#include "features/billing/widgets/billing_shell.h"

#include "core/navigation/app_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

BillingShell::BillingShell(const QString &title, const QString &subtitle, QList<QWidget *> actions,
                           std::function<void()> onBack, bool showBack, int titleSpacing,
                           QWidget *parent)
    : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(titleSpacing, 12, titleSpacing, 12);
    if (showBack) {
        auto *back = new QPushButton(QStringLiteral("←"));
        back->setObjectName(QStringLiteral("billingShellBack"));
        back->setFlat(true);
        // The caller's onBack replaces the default pop entirely. The navigator is looked up at the
        // click, by when the shell has its place in the widget tree, and a page with nothing to
        // pop to ignores the click.
        connect(back, &QPushButton::clicked, this, [this, onBack] {
            if (onBack) {
                onBack();
            } else if (core::AppNavigator *nav = core::AppNavigator::of(this);
                       nav && nav->canPop()) {
                nav->pop();
            }
        });
        bar->addWidget(back);
    }
    auto *titles = new QVBoxLayout;
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("billingShellTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size:22px;font-weight:700;"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle);
        sub->setStyleSheet(QStringLiteral("color:#6B7280;"));
        titles->addWidget(sub);
    }
    bar->addLayout(titles, 1);
    for (QWidget *action : actions)
        bar->addWidget(action);
    m_layout->addLayout(bar);
}

void BillingShell::setBody(QWidget *body) {
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        // Deferred deletion lets a handler inside the old body call setBody without destroying the
        // widget it is running in.
        m_body->deleteLater();
    }
    m_body = body;
    if (m_body) {
        m_layout->addWidget(m_body, 1);
        m_body->show();
    }
}

} // namespace kelmar
