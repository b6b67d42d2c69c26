/*
 * Lays out one plan as a static card: the texts are computed from the plan and interval in the
 * constructor, and clicks go out through the two callbacks. The card keeps no plan or interval of
 * its own, so a change of interval shows once the owner builds a new card.
 */
#include "features/billing/widgets/plan_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {
// In the yearly case priceYearly is read as an amount per month and used if above zero; otherwise
// price stands in. A price of 10 with priceYearly 8 gives "$10/month" or "$8/month billed yearly".
QString priceText(const SubscriptionPlanModel &plan, BillingInterval interval) {
    if (plan.isFree())
        return QStringLiteral("Free");
    const double monthly =
        interval == BillingInterval::yearly && plan.priceYearly > 0 ? plan.priceYearly : plan.price;
    // Whole amounts drop the decimals: 12.0 is written as 12, 12.5 as 12.50. The fuzzy comparison
    // absorbs floating-point noise around a whole number.
    const bool whole = qFuzzyCompare(monthly, double(qRound64(monthly)));
    return QLatin1Char('$') +
           (whole ? QString::number(qRound64(monthly)) : QString::number(monthly, 'f', 2)) +
           QStringLiteral("/month") +
           (interval == BillingInterval::yearly ? QStringLiteral(" billed yearly") : QString());
}
} // namespace

PlanCard::PlanCard(const SubscriptionPlanModel &plan, bool isCurrent, BillingInterval interval,
                   std::function<void()> onPressed, const QString &buttonLabel, bool recommended,
                   std::function<void(BillingInterval)> onIntervalChanged, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("planCard"));
    setProperty("planId", plan.id);
    // QLabel is itself a QFrame, so a rule without the object name would draw a border round the
    // labels inside the card too.
    setStyleSheet(QStringLiteral("QFrame#planCard{border:%1px solid %2;border-radius:24px;}")
                      .arg(isCurrent ? 2 : 1)
                      .arg(isCurrent ? QStringLiteral("#7C3AED") : QStringLiteral("palette(mid)")));
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *name = new QLabel(plan.displayName);
    name->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    head->addWidget(name, 1);
    if (isCurrent) {
        auto *marker = new QLabel(QStringLiteral("Current plan"));
        marker->setObjectName(QStringLiteral("currentPlanMarker"));
        head->addWidget(marker);
    }
    if (recommended)
        head->addWidget(new QLabel(QStringLiteral("Recommended")));
    layout->addLayout(head);
    layout->addWidget(new QLabel(plan.memberLimitLabel()));
    auto *price = new QLabel(priceText(plan, interval));
    price->setObjectName(QStringLiteral("planPrice"));
    price->setStyleSheet(QStringLiteral("font-size:20px;font-weight:800;"));
    layout->addWidget(price);
    // Without a handler the toggle would have nothing to call, so it is left out, as it is for a
    // free plan, whose price text does not depend on the interval.
    if (!plan.isFree() && onIntervalChanged) {
        auto *toggle = new QHBoxLayout;
        for (BillingInterval option : {BillingInterval::monthly, BillingInterval::yearly}) {
            auto *b =
                new QPushButton(option == BillingInterval::yearly ? QStringLiteral("Yearly")
                                                                  : QStringLiteral("Monthly"));
            b->setObjectName(QStringLiteral("intervalToggle"));
            b->setCheckable(true);
            b->setChecked(option == interval);
            connect(b, &QPushButton::clicked, this,
                    [onIntervalChanged, option] { onIntervalChanged(option); });
            toggle->addWidget(b);
        }
        layout->addLayout(toggle);
    }
    for (qsizetype i = 0; i < plan.features.size() && i < 5; ++i)
        layout->addWidget(new QLabel(QStringLiteral("✓ ") + plan.features.at(i)));
    auto *action = new QPushButton(buttonLabel);
    action->setObjectName(QStringLiteral("planCardButton"));
    action->setMinimumHeight(42);
    // An empty onPressed leaves the button visible but disabled; calling an empty std::function
    // would throw, hence the matching test before connecting.
    action->setEnabled(bool(onPressed));
    if (onPressed)
        connect(action, &QPushButton::clicked, this, [onPressed] { onPressed(); });
    layout->addWidget(action);
}

} // namespace kelmar
