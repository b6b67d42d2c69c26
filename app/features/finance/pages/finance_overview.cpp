// The finance center's overview: six metric cards, each with its insight lines, chips and bars,
// all recomputed from the manager dashboard.
#include "core/services/count_text.h"
#include "core/widgets/flow_layout.h"
#include "features/finance/pages/finance_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/finance/pages/finance_payment_methods_tab.h"
#include "features/finance/utils/finance_formatters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::finance::finance_widgets {

namespace {

// Red marks overdue amounts here, and violet is what a payment method without a colour of its own
// falls back to. The same green, violet and red are spelled out again in financeSnackColor, so a
// palette change has to touch both places.
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kRed(0xEF, 0x44, 0x44);

// Builds the translucent form of a colour for a style sheet, where alpha runs from 0 to 255 and
// not from 0 to 1. kGreen with alpha 28 gives "rgba(16,185,129,28)", about 11 percent opaque.
QString tint(const QColor &c, int alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QWidget *insightLine(const FinanceInsight &i) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("financeInsightLine"));
    row->setProperty("text", i.value);
    // QColor::name() returns lower-case hex, so the property is upper-cased ("#10B981") while the
    // style sheet below takes the name as it comes. Code that compares this property has to use
    // the upper-case form.
    row->setProperty("color", i.color.name().toUpper());
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(i.icon, 16, i.color));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto *text = textLabel(i.value, QStringLiteral("financeInsightText"), 9, true);
    text->setStyleSheet(QStringLiteral("color:%1;").arg(i.color.name()));
    h->addWidget(text, 1);
    return row;
}

// Serves both chip kinds: metricCard puts a plain chip into a wrapping row and a wide chip
// directly into the card's layout. The text and colours are the same for both; only the width
// limits differ.
QWidget *insightChip(const FinanceInsight &i) {
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("financeInsightChip"));
    chip->setProperty("label", i.label);
    chip->setProperty("value", i.value);
    chip->setProperty("color", i.color.name().toUpper());
    chip->setAttribute(Qt::WA_StyledBackground);
    // The selector names the chip itself, so the background and the rounded corners do not spread
    // to the labels inside it. Renaming the object without changing the selector would lose the
    // background.
    chip->setStyleSheet(
        QStringLiteral("QWidget#financeInsightChip{background:%1;border-radius:12px;}")
            .arg(tint(i.color, 28)));
    // Only chips that share a row are held between 180 and 320 pixels. A wide chip stands alone on
    // its line and stays free to take the card's full width.
    if (i.kind == FinanceInsight::chip) {
        chip->setMinimumWidth(180);
        chip->setMaximumWidth(320);
    }
    auto *v = new QVBoxLayout(chip);
    v->setContentsMargins(12, 8, 12, 8);
    auto *label = textLabel(i.label, QStringLiteral("financeInsightChipLabel"), 9, true);
    // The chip's colour, as dark or light as its tint on the page needs to read.
    label->setStyleSheet(
        QStringLiteral("color:%1;")
            .arg(core::readableInk(i.color, core::AppTheme::current().palette().surface, 4.5)
                     .name()));
    v->addWidget(label);
    v->addWidget(textLabel(i.value, QStringLiteral("financeInsightChipValue"), 9));
    return chip;
}

// Uses the fixed red for tint, avatar and amount and ignores the insight's own colour, so passing
// another colour for a person changes nothing here.
QWidget *personChip(const FinanceInsight &i) {
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("financePersonChip"));
    chip->setProperty("label", i.label);
    chip->setProperty("value", i.value);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(
        QStringLiteral("QWidget#financePersonChip{background:%1;border-radius:12px;}")
            .arg(tint(kRed, 24)));
    auto *h = new QHBoxLayout(chip);
    h->setContentsMargins(10, 6, 12, 6);
    // The initial comes from the trimmed name, so " ana" shows "A". A label made only of blanks
    // would have no first letter, and the avatar then shows "M".
    const QString trimmed = i.label.trimmed();
    auto *avatar = new QLabel(trimmed.isEmpty() ? QStringLiteral("M") : trimmed.left(1).toUpper());
    avatar->setObjectName(QStringLiteral("financePersonAvatar"));
    // The radius of 14 in the style below is half of this fixed size, which is what makes the
    // avatar a circle. Change the two together.
    avatar->setFixedSize(28, 28);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:14px;font-weight:"
                                         "bold;")
                              .arg(kRed.name()));
    h->addWidget(avatar);
    auto *v = new QVBoxLayout;
    v->addWidget(textLabel(i.label, {}, 9, true));
    auto *amount = textLabel(i.value, {}, 9, true);
    amount->setStyleSheet(QStringLiteral("color:%1;").arg(kRed.name()));
    v->addWidget(amount);
    h->addLayout(v);
    return chip;
}

// Draws the label and the figure above a bar whose length comes from the fraction alone. The
// figure is ready-made text from the caller, so the two agree only if the caller derives both from
// the same numbers.
QWidget *progress(const FinanceInsight &i) {
    // Callers may pass a fraction above 1, such as 15 overdue invoices measured against 12.
    // Clamping keeps both stretch factors below within 0 to 1000 and makes the "fraction" property
    // match the bar that is drawn.
    const double fraction = std::clamp(i.fraction, 0.0, 1.0);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("financeProgress"));
    box->setProperty("label", i.label);
    box->setProperty("value", i.value);
    box->setProperty("fraction", fraction);
    box->setProperty("color", i.color.name().toUpper());
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 4);
    auto *top = new QHBoxLayout;
    top->addWidget(textLabel(i.label, {}, 9, true), 1);
    auto *value = textLabel(i.value, {}, 9, true);
    // The bar's colour, as dark or light as the card needs for its figure to read.
    value->setStyleSheet(
        QStringLiteral("color:%1;")
            .arg(core::readableInk(i.color, core::AppTheme::current().palette().surface, 4.5)
                     .name()));
    top->addWidget(value);
    v->addLayout(top);
    // The bar: a track with its filled share, 8 pixels high.
    auto *track = new QWidget;
    track->setFixedHeight(8);
    track->setAttribute(Qt::WA_StyledBackground);
    // This sheet has no selector and therefore also reaches the bar placed inside the track. The
    // bar's own sheet overrides it with the solid colour.
    track->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(tint(i.color, 40)));
    auto *fill = new QHBoxLayout(track);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    // The share becomes a layout stretch in thousandths, so the bar follows the card's width
    // without any resize code. A fraction of 0.25 gives the bar 250 and the empty rest 750.
    const int filled = qRound(fraction * 1000);
    // At zero no bar is created at all, and at 1000 no stretch is added, so an empty track and a
    // full one each hold a single kind of item. A fraction of 0.0004 rounds to 0 and shows as
    // empty.
    if (filled > 0) {
        auto *bar = new QWidget;
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(i.color.name()));
        fill->addWidget(bar, filled);
    }
    if (filled < 1000)
        fill->addStretch(1000 - filled);
    v->addWidget(track);
    return box;
}

// Chips side by side, wrapping onto further lines where the card is too narrow for them, so
// that every chip shows whole (a row that scrolled sideways cut them at the card's edge).
QWidget *horizontalRow(const QList<QWidget *> &items) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("financeChipRow"));
    auto *flow = new FlowLayout(8, row);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : items)
        flow->addWidget(w);
    return row;
}

// Replaces only an empty name. A name made of blanks passes through unchanged.
QString named(const QString &name) {
    return name.isEmpty() ? QStringLiteral("Member") : name;
}

} // namespace

// Looks the method up without regard to case or surrounding blanks, so " PayPal " finds "paypal".
// An unlisted method is turned into words instead: "mobile_money" becomes "Mobile Money". An empty
// method gives an empty label.
QString overviewMethodLabel(const QString &method) {
    const QString key = method.trimmed().toLower();
    static const QHash<QString, QString> known{
        {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")},
        {QStringLiteral("paypal"), QStringLiteral("PayPal")},
        {QStringLiteral("stripe"), QStringLiteral("Online payment")},
        {QStringLiteral("online_payment"), QStringLiteral("Online payment")},
        {QStringLiteral("cash"), QStringLiteral("Cash")},
        {QStringLiteral("manual"), QStringLiteral("Manual")}};
    if (known.contains(key))
        return known.value(key);
    QStringList parts;
    // Skipping empty parts is what makes part[0] valid below: "wire__transfer" yields two parts
    // and not an empty one in between. The loop works on a copy of each part, which is why it can
    // be changed in place.
    for (QString part : method.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        part[0] = part[0].toUpper();
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// Normalises the method the same way as overviewMethodLabel, so the two names that share the label
// "Online payment" also share one colour. Bank transfer, PayPal and unlisted methods get violet.
QColor overviewMethodColor(const QString &method) {
    const QString key = method.trimmed().toLower();
    if (key == QLatin1String("stripe") || key == QLatin1String("online_payment"))
        return kGreen;
    if (key == QLatin1String("cash"))
        return kAmber;
    return kViolet;
}

// Takes a fraction, not a percentage, and rounds to a whole number: 0.256 becomes "26%". Nothing
// is clamped here, so 1.2 reads "120%" even though a bar drawn from it stops at full.
QString overviewPercent(double fraction) {
    return QString::number(qRound(fraction * 100)) + QLatin1Char('%');
}

// Only reads the dashboard and formats it, so equal data gives equal cards. The order of insights
// within a list matters, because metricCard gathers neighbouring chips into one row and starts a
// new line at any other kind.
QList<MetricCardData> financeOverviewCards(const FinanceDashboardData &d) {
    const QString currency = d.context.currency;
    // Formats amounts in the association's currency. The submitted payments further down bypass
    // this helper, because each of them carries a currency of its own.
    auto money = [&](qint64 cents) {
        return formatFinanceMoney(currency, cents);
    };
    using I = FinanceInsight;

    // Collected this month.
    QString topMethod;
    // Finds the method with the highest gross amount. The comparison is strict, so on a tie the
    // method met first stays. With no entries topMethod remains empty, and the chip below shows
    // its "no payments" text in violet.
    for (auto it = d.grossByMethodThisMonth.cbegin(); it != d.grossByMethodThisMonth.cend(); ++it)
        if (topMethod.isEmpty() || it.value() > d.grossByMethodThisMonth.value(topMethod))
            topMethod = it.key();
    const QList<I> collected{{I::line,
                              {},
                              overviewPercent(d.collectionRate) +
                                  QStringLiteral(" collection efficiency in the current cycle"),
                              kGreen,
                              0,
                              QStringLiteral("trending_up")},
                             {I::chip, QStringLiteral("Top channel"),
                              topMethod.isEmpty()
                                  ? QStringLiteral("No approved payments yet")
                                  : overviewMethodLabel(topMethod) + QStringLiteral(" • ") +
                                        money(d.grossByMethodThisMonth.value(topMethod)),
                              topMethod.isEmpty() ? kViolet : overviewMethodColor(topMethod)},
                             {I::chip, QStringLiteral("Leading contributor this month"),
                              d.topContributors.isEmpty()
                                  ? QStringLiteral("Awaiting first payer")
                                  : named(d.topContributors.first().name) + QStringLiteral(" • ") +
                                        money(d.topContributors.first().amount),
                              kViolet}};

    // Outstanding.
    // Every overdue invoice, not only the six members listed.
    const qint64 exposure = d.overdueAmount;
    // The base is what came in this month, before fees, plus what is still owed. With 30000 cents
    // collected and 10000 outstanding, the share is 10000 / 40000, shown as "25%" with a quarter
    // of the bar filled. A base of zero is caught below before the division, and the casts to
    // double keep the result from being cut to a whole number.
    const qint64 shareBase = d.grossThisMonth + d.outstanding;
    QList<I> outstanding{
        {I::progress, QStringLiteral("Open balance share"),
         overviewPercent(shareBase > 0 ? double(d.outstanding) / double(shareBase) : 0), kAmber,
         shareBase > 0 ? double(d.outstanding) / double(shareBase) : 0},
        {I::chip, QStringLiteral("Overdue exposure"), money(exposure),
         d.overdueInvoices == 0 ? kGreen : kRed},
        {I::chip, QStringLiteral("Largest follow-up"),
         d.overdueMembers.isEmpty() ? QStringLiteral("No overdue member right now")
                                    : named(d.overdueMembers.first().name) + QStringLiteral(" • ") +
                                          money(d.overdueMembers.first().amount),
         kViolet}};
    // Paid and waiting for a decision: beside what is owed, not in it.
    if (d.awaitingConfirmation > 0)
        outstanding << I{
            I::line, {}, money(d.awaitingConfirmation) + QStringLiteral(" awaiting confirmation"),
            kAmber,  0,  QStringLiteral("schedule")};

    // Pending confirmations: the payments awaiting a decision, each submitter named.
    const int waiting = int(d.awaitingPayments.size());
    // The bar shows how much of the queue still needs a decision, with returned proofs counted as
    // the rest. Three waiting and one returned give 3 / 4, a bar filled to 0.75; an empty queue
    // gives 0 instead of a division by zero.
    const int queue = waiting + d.rejectedProofs;
    QList<I> pending{{I::progress, QStringLiteral("Review queue pressure"),
                      QString::number(waiting) + QStringLiteral(" waiting • ") +
                          QString::number(d.rejectedProofs) + QStringLiteral(" returned"),
                      kViolet, queue > 0 ? double(waiting) / double(queue) : 0}};
    int lines = 0;
    // Names at most the first three payments, in the order the dashboard lists them; mid() simply
    // returns fewer when the list is shorter.
    for (const FinancePaymentModel &p : d.awaitingPayments.mid(0, 3)) {
        pending << I{I::line,
                     {},
                     named(p.memberName) + QStringLiteral(" submitted ") +
                         formatFinanceMoney(p.currency, p.grossAmount) + QStringLiteral(" via ") +
                         overviewMethodLabel(p.paymentMethod),
                     kViolet,
                     0,
                     QStringLiteral("schedule")};
        // Counts the lines really written, so the remainder below stays right if the limit of
        // three is changed. Five waiting payments give three named lines and then "2 more
        // waiting".
        ++lines;
    }
    if (waiting > lines && lines > 0)
        pending << I{
            I::line, {}, QString::number(waiting - lines) + QStringLiteral(" more waiting"),
            kViolet, 0,  QStringLiteral("schedule")};
    // Reached only when no payment waits. The bar above can still report returned proofs, as in "0
    // waiting • 2 returned", because those are not part of this list.
    if (lines == 0)
        pending << I{I::line,
                     {},
                     QStringLiteral("No proof is waiting in the review queue "
                                    "right now."),
                     kViolet,
                     0,
                     QStringLiteral("inbox")};

    // Overdue invoices.
    QList<I> overdue{
        {I::progress, QStringLiteral("Recovery urgency"),
         d.overdueInvoices > 0
             ? core::countOf(d.overdueInvoices, QStringLiteral("invoice needs intervention"),
                             QStringLiteral("invoices need intervention"))
             : QStringLiteral("No active arrears pressure"),
         d.overdueInvoices > 0 ? kRed : kGreen,
         d.overdueInvoices > 0 ? d.overdueInvoices / 12.0 : 0}};
    // An empty member list gets this line and makes the loop below do nothing, so the card shows
    // either the message or up to three people.
    if (d.overdueMembers.isEmpty())
        overdue << I{I::line, {}, QStringLiteral("No member is currently overdue."),
                     kGreen,  0,  QStringLiteral("check_circle")};
    for (const FinanceMemberAmount &m : d.overdueMembers.mid(0, 3))
        overdue << I{I::person, named(m.name), money(m.amount), kRed};

    // Active dues cycles.
    const int channels = int(d.settings.acceptsBankTransfer) + int(d.settings.acceptsStripe) +
                         int(d.settings.acceptsCash);
    // The two ordinary chips are neighbours and end up in one row. The health text is a wide chip,
    // which closes that row and takes a line to itself.
    const QList<I> cycles{
        {I::line,
         {},
         core::countOf(d.activeDuesRules, QStringLiteral("live dues program"),
                       QStringLiteral("live dues programs")) +
             QStringLiteral(" and ") +
             core::countOf(d.activeCampaigns, QStringLiteral("active contribution campaign"),
                           QStringLiteral("active contribution campaigns")) +
             QStringLiteral(" are driving this cycle."),
         kViolet,
         0,
         QStringLiteral("insights")},
        {I::chip, QStringLiteral("Collection programs"),
         QString::number(d.activeDuesRules) + QStringLiteral(" dues • ") +
             core::countOf(d.activeCampaigns, QStringLiteral("contribution"),
                           QStringLiteral("contributions")),
         kViolet},
        {I::chip, QStringLiteral("Receiving channels"),
         channels > 0 ? core::countOf(channels, QStringLiteral("live receiving method"),
                                      QStringLiteral("live receiving methods"))
                      : QStringLiteral("No channel published yet"),
         channels > 0 ? kGreen : kAmber},
        {I::wideChip, QStringLiteral("Finance health"), d.healthText, kViolet}};

    // Platform fees.
    const StripeConnectAccountModel &account = d.settings.stripeConnectAccount;
    // This flag decides the wording of the first line here and also both the headline amount and
    // the subtitle of the fees card at the end. It looks at whether the account can take charges,
    // not at the acceptsStripe setting counted among the channels above.
    const bool connected = account.chargesEnabled;
    const QColor accountColor = stripeAccountColor(account);
    // The last entry depends on the older balance: any unpaid amount takes the place of the payout
    // status, so the two never appear together.
    const QList<I> fees{
        {I::line,
         {},
         connected ? QStringLiteral("Stripe Connect is automatically deducting Kelmar fees from "
                                    "each eligible online member payment.")
                   : QStringLiteral("Stripe Connect setup is still pending, so automatic Kelmar "
                                    "fee deduction is not active yet."),
         accountColor,
         0,
         QStringLiteral("account_balance_wallet")},
        {I::chip, QStringLiteral("This month"), money(d.platformFeesCollectedThisMonth), kViolet},
        {I::chip, QStringLiteral("All time"), money(d.platformFeesCollected), kGreen},
        d.platformFeesOutstanding > 0
            ? I{I::wideChip, QStringLiteral("Legacy unpaid balance"),
                money(d.platformFeesOutstanding), kAmber}
            : I{I::wideChip, QStringLiteral("Payout status"), account.statusLabel(), accountColor}};

    // The cards are filled by position, so reordering the fields of MetricCardData would put texts
    // in the wrong places. The headline of the first card is net of platform fees, while its top
    // channel and the open balance share use gross amounts.
    return {{QStringLiteral("Collected this month"),
             money(d.netThisMonth),
             QStringLiteral("Approved income for the current month after platform fees"),
             {},
             collected},
            {QStringLiteral("Outstanding"),
             money(d.outstanding),
             QStringLiteral("Still owed on unpaid, overdue and rejected invoices"),
             {},
             outstanding},
            {QStringLiteral("Pending confirmations"),
             QString::number(waiting),
             QStringLiteral("Payments waiting for leadership review"),
             {},
             pending},
            {QStringLiteral("Overdue invoices"),
             QString::number(d.overdueInvoices),
             QStringLiteral("Invoices that have crossed into overdue recovery"),
             {},
             overdue},
            {QStringLiteral("Active dues cycles"),
             QString::number(d.activeDuesRules),
             QStringLiteral("Live recurring dues programs now collecting"),
             {},
             cycles},
            {QStringLiteral("Platform fees"),
             money(connected ? d.platformFeesCollectedThisMonth : d.platformFeesOutstanding),
             connected
                 ? QStringLiteral("Automatically deducted from online member payments this month")
                 : QStringLiteral("Waiting for Stripe Connect payout setup before "
                                  "auto-deduction begins"),
             {},
             fees}};
}

// Lays out one card from top to bottom: title, value, subtitle, plain lines, then the insights in
// their given order. Chips and people are held back until something else, or the end of the list,
// closes their row.
QWidget *metricCard(const MetricCardData &data) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("financeMetricCard"));
    card->setProperty("title", data.title);
    auto *layout = new QVBoxLayout(card);
    auto *title = textLabel(data.title, QStringLiteral("financeMetricTitle"), 0, true);
    // Every title takes the same height, so the value below it starts at the same level on each
    // card.
    title->setFixedHeight(38);
    layout->addWidget(title);
    layout->addWidget(textLabel(data.value, QStringLiteral("financeMetricValue"), 20, true));
    layout->addWidget(textLabel(data.subtitle, QStringLiteral("financeMetricSubtitle"), 9));
    for (const QString &line : data.lines)
        if (!line.trimmed().isEmpty())
            layout->addWidget(textLabel(line, QStringLiteral("financeInsight"), 9, true));
    QList<QWidget *> row;
    // Places the collected chips as one wrapping row and empties the list for the next group.
    // Clearing drops only the pointers, not the widgets, and an empty list adds no blank row.
    auto flush = [&] {
        if (!row.isEmpty())
            layout->addWidget(horizontalRow(row));
        row.clear();
    };
    for (const FinanceInsight &i : data.analytics) {
        switch (i.kind) {
        case FinanceInsight::chip:
            row << insightChip(i);
            continue;
        case FinanceInsight::person:
            row << personChip(i);
            continue;
        // Every kind that takes a full line calls flush() before adding itself. Without that,
        // chips listed earlier would appear below it.
        case FinanceInsight::line:
            flush();
            layout->addWidget(insightLine(i));
            break;
        case FinanceInsight::wideChip:
            flush();
            layout->addWidget(insightChip(i));
            break;
        case FinanceInsight::progress:
            flush();
            layout->addWidget(progress(i));
            break;
        }
    }
    // Places the chips that end a list, as in the collected and overdue cards. Without this call
    // they would never be added to the card, and nothing would own them.
    flush();
    // Takes up spare height when the card is stretched beyond its content, which keeps everything
    // at the top.
    layout->addStretch();
    return surface(card);
}

} // namespace kelmar::finance::finance_widgets
