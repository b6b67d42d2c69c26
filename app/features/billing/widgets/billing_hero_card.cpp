/*
 * Builds a gradient banner once, in its constructor, with the title and subtitle above the
 * caller's widget.
 */
#include "features/billing/widgets/billing_hero_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

BillingHeroCard::BillingHeroCard(const QString &title, const QString &subtitle, QWidget *content,
                                 QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("billingHeroCard"));
    // The object name in both selectors confines the gradient to this frame, so frames inside the
    // content do not take it, while labels nested in the content do match the white text rule.
    setStyleSheet(QStringLiteral("QFrame#billingHeroCard{background:qlineargradient(x1:0,y1:0,"
                                 "x2:1,y2:1,stop:0 #5B21B6,stop:1 #7C3AED);border-radius:28px;}"
                                 "QFrame#billingHeroCard QLabel{color:white;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("heroTitle"));
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size:26px;font-weight:800;"));
    layout->addWidget(t);
    auto *s = new QLabel(subtitle);
    s->setObjectName(QStringLiteral("heroSubtitle"));
    s->setWordWrap(true);
    layout->addWidget(s);
    // Null content leaves just the two labels.
    if (content)
        layout->addWidget(content);
}

} // namespace kelmar
