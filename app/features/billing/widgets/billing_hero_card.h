// A banner card of the billing pages: a title, a subtitle and content below them.
#pragma once

#include <QFrame>

namespace kelmar {

class BillingHeroCard : public QFrame {
    Q_OBJECT
public:
    BillingHeroCard(const QString &title, const QString &subtitle, QWidget *content,
                    QWidget *parent = nullptr);
};

} // namespace kelmar
