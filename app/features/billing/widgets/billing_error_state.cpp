#include "features/billing/widgets/billing_error_state.h"

#include "features/shared/widgets/premium_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

BillingErrorState::BillingErrorState(const QString &title, const QString &message, QWidget *action,
                                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("billingErrorState"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *icon = new QLabel(QStringLiteral("⚠"));
    icon->setStyleSheet(QStringLiteral("font-size:32px;color:#EF4444;"));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("errorTitle"));
    t->setWordWrap(true);
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    layout->addWidget(t);
    auto *m = new QLabel(message);
    m->setObjectName(QStringLiteral("errorMessage"));
    m->setWordWrap(true);
    m->setAlignment(Qt::AlignCenter);
    layout->addWidget(m);
    if (action)
        layout->addWidget(action, 0, Qt::AlignCenter);
    auto *surface = new PremiumSurface(content);
    surface->setMaximumWidth(480);
    auto *outer = new QHBoxLayout(this);
    outer->addStretch();
    outer->addWidget(surface, 1);
    outer->addStretch();
}

} // namespace kelmar
