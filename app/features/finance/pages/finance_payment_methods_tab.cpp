/*
 * Turns the payout account's flags and requirement keys into sentences, colours and labels, and
 * builds the tab's whole widget tree from them. The text functions hold no state; everything on
 * screen comes from the tab's settings, busy flag, last outcome and window width, which rebuild()
 * reads afresh. State changes therefore store the members first and call rebuild() afterwards. A
 * button click goes through _runAction(), which rebuilds once to show the busy state and once more
 * to show the result. Deletion first passes a confirmation dialog and then joins the same path.
 * Both coroutines can outlive the tab, so they check a guarded pointer after each wait before
 * touching members.
 */
#include "features/finance/pages/finance_payment_methods_tab.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/services/finance_service.h"
#include "features/finance/utils/finance_formatters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

// The status pill uses green, violet and amber. Green and red also colour the success and failure
// panels, and red the two delete buttons.
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kRed(0xEF, 0x44, 0x44);

// True when the key begins with at least one of the prefixes; an empty list gives false. The
// comparison is case-sensitive, so callers pass a key that is already lower case.
bool startsWithAny(const QString &key, std::initializer_list<const char *> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char *p) { return key.startsWith(QLatin1String(p)); });
}

// Maps one requirement key, trimmed and lower-cased by the caller, to a phrase that fits after
// "Complete setup in Stripe to". Many keys share a phrase: "company.address.city" and
// "company.phone" both ask for the business details. A key that matches no group still gets the
// general phrase at the end, so the result is never empty.
QString requirementPhrase(const QString &key) {
    if (key.startsWith(QLatin1String("external_account")))
        return QStringLiteral("add the bank account that should receive payouts");
    if (key == QLatin1String("business_type") ||
        startsWithAny(key,
                      {"business_profile.", "company.address", "company.phone", "company.tax_id"}))
        return QStringLiteral("complete your business details");
    if (startsWithAny(key, {"representative.", "representatives.", "person.", "individual.",
                            "owners.", "owner.", "directors.", "executives."}))
        return QStringLiteral(
            "finish identity verification for the account owner or representatives");
    if (startsWithAny(key, {"tos_acceptance", "settings."}))
        return QStringLiteral("review and confirm the remaining Stripe account settings");
    return QStringLiteral("complete the remaining Stripe onboarding details");
}

// One line of the details box: beside a 180-pixel label column, or under its label in a tinted
// box when compact. An empty value reads "Not available yet".
QWidget *detailRow(const QString &label, const QString &value, bool compact) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("financePayoutRow"));
    // The raw label is also kept as a dynamic property, so a row can be told from its siblings,
    // which share the same object name.
    row->setProperty("label", label);
    auto *l = textLabel(label, QStringLiteral("financePayoutRowLabel"));
    l->setStyleSheet(QStringLiteral("color:#64748B;"));
    auto *v = textLabel(value.isEmpty() ? QStringLiteral("Not available yet") : value,
                        QStringLiteral("financePayoutRowValue"), 0, true);
    if (compact) {
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        // Asks Qt to paint the style sheet's background on this bare QWidget. The selector names
        // the row's object, which keeps the tint and the rounded corners off the two labels
        // inside.
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("QWidget#financePayoutRow{background:rgba(124,58,237,18);"
                                          "border-radius:10px;}"));
        layout->addWidget(l);
        layout->addWidget(v);
    } else {
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        l->setFixedWidth(180);
        layout->addWidget(l);
        // The stretch factor gives the value all the width left over by the fixed label column, so
        // values line up from row to row.
        layout->addWidget(v, 1);
    }
    return row;
}

QLabel *pill(const QString &text, const QColor &color) {
    QLabel *p = tintedPill(text, color, QStringLiteral("financePayoutPill"));
    // Records the colour as upper-case hex, for example "#10B981" for green, so it can be read
    // back without parsing a style sheet.
    p->setProperty("color", color.name(QColor::HexRgb).toUpper());
    return p;
}

} // namespace

// The first matching state wins, from most to least advanced. An account with both payouts and
// charges enabled gets the "complete" text, and the charges text appears only while payouts are
// still off. Moving a later test up would describe a finished account as unfinished.
QString stripeConnectSummary(const StripeConnectAccountModel &a) {
    if (!a.isConnected())
        return QStringLiteral(
            "Connect your association Stripe account so members can keep paying inside Kelmar "
            "while Stripe handles verification, bank account setup, and payouts directly to "
            "your association.");
    if (a.payoutsEnabled)
        return QStringLiteral(
            "Stripe onboarding is complete. Online member payments can flow through Kelmar and "
            "Stripe will handle payouts directly to your association.");
    if (a.chargesEnabled)
        return QStringLiteral(
            "Stripe can already process online member payments for this association, but payout "
            "setup still needs a few final details inside Stripe.");
    if (a.actionRequired())
        return QStringLiteral(
            "Stripe still needs a few onboarding details before payouts can be enabled. "
            "Continue setup in Stripe to finish the remaining steps.");
    if (a.detailsSubmitted)
        return QStringLiteral(
            "Stripe onboarding has started and some information has already been submitted. "
            "Continue setup to finish verification and payout access.");
    return QStringLiteral("Stripe onboarding has started for this association. Continue setup "
                          "to complete verification and payout access.");
}

QString joinReadablePhrases(const QStringList &p) {
    if (p.isEmpty())
        return {};
    if (p.size() == 1)
        return p.first();
    if (p.size() == 2)
        return p[0] + QStringLiteral(" and ") + p[1];
    // With three or more phrases, all but the last are joined by commas and the last follows ",
    // and ": for a, b, c, mid(0, 2) gives "a, b" and the result is "a, b, and c".
    return p.mid(0, p.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + p.last();
}

QString summarizeStripeRequirements(const StripeConnectAccountModel &a) {
    if (!a.isConnected() || !a.actionRequired())
        return {};
    // A set, because several keys often map to the same phrase: "individual.first_name" and
    // "individual.email" must yield the identity phrase once, not twice.
    QSet<QString> phrases;
    for (const QString &item : a.requirementsCurrentlyDue) {
        // Normalised here because requirementPhrase() compares case-sensitively; an entry that is
        // blank after trimming is dropped rather than given the general phrase.
        const QString key = item.trimmed().toLower();
        if (!key.isEmpty())
            phrases.insert(requirementPhrase(key));
    }
    if (!a.requirementsDisabledReason.isEmpty())
        phrases.insert(QStringLiteral("resolve the Stripe verification issue currently blocking "
                                      "payouts"));
    // Reached when action is required but no usable key and no disabled reason was recorded; the
    // user still gets a sentence instead of an empty box.
    if (phrases.isEmpty())
        return QStringLiteral("Stripe still needs a few details before payouts can be fully "
                              "enabled. Continue setup to complete the remaining onboarding "
                              "steps.");
    QStringList sorted(phrases.cbegin(), phrases.cend());
    // QSet iterates in no defined order, so without the sort the same account could read
    // differently from one rebuild to the next.
    std::sort(sorted.begin(), sorted.end());
    return QStringLiteral("Complete setup in Stripe to ") + joinReadablePhrases(sorted) +
           QLatin1Char('.');
}

QString maskStripeAccount(const QString &id) {
    const QString t = id.trimmed();
    // The limit is the eight characters that would be shown anyway: an id of exactly 8 would have
    // its two halves meet with nothing hidden. With 12 characters, "acct12345678" becomes
    // "acct••••5678".
    if (t.size() <= 8)
        return t;
    return t.left(4) + QStringLiteral("••••") + t.right(4);
}

QString platformFeeText(const AssociationPaymentSettingsModel &s) {
    // A basis point is a hundredth of a percent, so 150 becomes 1.5 and prints as "1.50%".
    // Dividing by a floating-point value keeps the fraction.
    QString text = QString::number(double(s.platformFeeBasisPoints) / 100.0, 'f', 2) +
                   QStringLiteral("% of every collected amount");
    if (s.platformFeeFixed > 0)
        text += QStringLiteral(" + ") + formatFinanceMoney(s.currency, s.platformFeeFixed) +
                QStringLiteral(" fixed fee");
    return text;
}

// Charges are tested before required action, so an account that can charge but still has
// requirements due shows violet, not amber. The final violet also covers an account that is not
// connected and has no flags set.
QColor stripeAccountColor(const StripeConnectAccountModel &a) {
    if (a.payoutsEnabled)
        return kGreen;
    if (a.chargesEnabled)
        return kViolet;
    if (a.actionRequired())
        return kAmber;
    return kViolet;
}

QWidget *financeFeedback(const QString &message, bool error) {
    auto *label = textLabel(message, QStringLiteral("financeFeedback"), 0, true);
    // Keeps the outcome readable from the widget itself, apart from its colour.
    label->setProperty("error", error);
    label->setStyleSheet(QStringLiteral("QLabel{color:white;background:%1;border-radius:12px;"
                                        "padding:12px;}")
                             .arg(error ? kRed.name() : kGreen.name()));
    return label;
}

PaymentMethodsTab::PaymentMethodsTab(AssociationPaymentSettingsModel settings,
                                     PayoutActions actions, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("financePaymentMethodsTab"));
    // The outer layout has to exist before rebuild(), which empties and refills it. It stays for
    // the tab's lifetime while its single child is replaced.
    m_layout = new QVBoxLayout(this);
    rebuild();
}

PaymentMethodsTab::~PaymentMethodsTab() = default;

// May arrive while an action is running: the rebuild then shows the new account data with the
// buttons still disabled, because m_busy is untouched.
void PaymentMethodsTab::setSettings(const AssociationPaymentSettingsModel &settings) {
    m_settings = settings;
    rebuild();
}

// Measures the top-level window, not the tab, so side panels don't affect the choice. A width of
// 699 is compact, 700 is not.
bool PaymentMethodsTab::compact() const {
    return window()->width() < 700;
}

void PaymentMethodsTab::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit. Resizes within one mode, including those
    // that follow from a rebuild, leave the widgets alone.
    if (compact() != m_builtCompact)
        rebuild();
}

void PaymentMethodsTab::rebuild() {
    const bool small = compact();
    // Remembers the mode this tree is built for; resizeEvent() compares against it.
    m_builtCompact = small;
    m_content = new QWidget;
    auto *body = new QVBoxLayout(m_content);
    body->setSpacing(14);
    // A reference into m_settings, used only within this call. The click handlers below capture
    // the tab instead, so they don't depend on it after setSettings() replaces the data.
    const StripeConnectAccountModel &a = m_settings.stripeConnectAccount;

    // Header: title and summary, the status pill beside them (above them when compact).
    auto *titles = new QVBoxLayout;
    titles->addWidget(textLabel(QStringLiteral("Stripe payouts"),
                                QStringLiteral("financePayoutTitle"), 16, true));
    titles->addWidget(textLabel(stripeConnectSummary(a), QStringLiteral("financePayoutSummary")));
    QLabel *status = pill(a.statusLabel(), stripeAccountColor(a));
    if (small) {
        body->addWidget(status, 0, Qt::AlignRight);
        body->addLayout(titles);
    } else {
        auto *header = new QHBoxLayout;
        header->addLayout(titles, 1);
        header->addWidget(status, 0, Qt::AlignTop);
        body->addLayout(header);
    }

    // _runAction() leaves at most one of the two set; should both be, the error would win.
    if (m_error || m_success)
        body->addWidget(financeFeedback(m_error ? *m_error : *m_success, m_error.has_value()));

    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("financePayoutDetails"));
    auto *rows = new QVBoxLayout(details);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(detailRow(QStringLiteral("Account"),
                              a.isConnected() ? maskStripeAccount(a.stripeAccountId)
                                              : QStringLiteral("Not connected yet"),
                              small));
    // Tests the flags in the same order as stripeConnectSummary(), so this row and the summary
    // agree.
    rows->addWidget(detailRow(
        QStringLiteral("Payout access"),
        a.payoutsEnabled   ? QStringLiteral("Ready to receive Stripe payouts")
        : a.chargesEnabled ? QStringLiteral("Payments are enabled while Stripe finishes payout "
                                            "readiness")
                           : QStringLiteral("Stripe onboarding still needs to be completed"),
        small));
    if (!a.accountEmail.isEmpty())
        rows->addWidget(detailRow(QStringLiteral("Contact email"), a.accountEmail, small));
    // Either part may be missing: country "US" with currency "usd" reads "US • USD", one alone
    // reads without the bullet, and with neither the row is left out.
    QStringList region;
    if (!a.country.isEmpty())
        region << a.country;
    if (!a.defaultCurrency.isEmpty())
        region << a.defaultCurrency.toUpper();
    if (!region.isEmpty())
        rows->addWidget(
            detailRow(QStringLiteral("Region"), region.join(QStringLiteral(" • ")), small));
    body->addWidget(details);

    const QString steps = summarizeStripeRequirements(a);
    if (!steps.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("financePayoutNextSteps"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#financePayoutNextSteps{background:rgba(245,"
                                          "158,11,31);border-radius:12px;}"));
        auto *v = new QVBoxLayout(box);
        v->addWidget(textLabel(QStringLiteral("Next steps in Stripe"), {}, 0, true));
        v->addWidget(textLabel(steps, QStringLiteral("financePayoutRequirements")));
        body->addWidget(box);
    }

    // The buttons, only those the account's state allows; all disabled while an action runs.
    const QString primaryLabel = !a.isConnected()   ? QStringLiteral("Connect Stripe")
                                 : a.payoutsEnabled ? QStringLiteral("Manage bank details")
                                                    : QStringLiteral("Continue Stripe setup");
    // Collected first so that sizing and enabling are applied in one loop, in display order. An
    // unconnected account without payouts has just the connect button; a connected one adds
    // refresh and delete, and enabled payouts put the dashboard button between those two.
    QList<QPushButton *> buttons;
    auto *primary = actionButton(primaryLabel, QStringLiteral("financeConnectStripe"));
    primary->setIcon(core::MaterialIcons::icon(QStringLiteral("account_balance"), Qt::white));
    // While busy the bank icon makes way for the spinner; the label stays.
    BusySpinner::showBesideLabel(primary, m_busy, primaryLabel, primaryLabel);
    // Runs the connect action under all three labels; only the wording follows the account's
    // state.
    connect(primary, &QPushButton::clicked, this, [this] { _runAction(m_actions.connect); });
    buttons << primary;
    if (a.isConnected()) {
        auto *refresh =
            actionButton(QStringLiteral("Refresh status"), QStringLiteral("financeRefreshStripe"));
        connect(refresh, &QPushButton::clicked, this, [this] { _runAction(m_actions.refresh); });
        buttons << refresh;
    }
    if (a.payoutsEnabled) {
        auto *dashboard = actionButton(QStringLiteral("Open Stripe dashboard"),
                                       QStringLiteral("financeStripeDashboard"));
        connect(dashboard, &QPushButton::clicked, this,
                [this] { _runAction(m_actions.dashboard); });
        buttons << dashboard;
    }
    if (a.isConnected()) {
        auto *remove = actionButton(QStringLiteral("Delete Stripe account"),
                                    QStringLiteral("financeDeleteStripe"));
        remove->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:white;border:none;}").arg(kRed.name()));
        // Goes through the dialog rather than straight to _runAction(), unlike the other buttons.
        connect(remove, &QPushButton::clicked, this, [this] { _confirmDeleteStripeAccount(); });
        buttons << remove;
    }
    auto *buttonBox = new QWidget;
    buttonBox->setObjectName(QStringLiteral("financePayoutButtons"));
    // The casts give both branches the common base type, which the conditional operator needs
    // since neither layout class converts to the other.
    QLayout *buttonLayout = small ? static_cast<QLayout *>(new QVBoxLayout(buttonBox))
                                  : static_cast<QLayout *>(new FlowLayout(10, buttonBox));
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : std::as_const(buttons)) {
        b->setEnabled(!m_busy);
        if (small)
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttonLayout->addWidget(b);
    }
    body->addWidget(buttonBox);

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    body->addWidget(rule);
    body->addWidget(detailRow(QStringLiteral("Kelmar fee"), platformFeeText(m_settings), small));
    body->addWidget(textLabel(
        QStringLiteral("Kelmar fees are deducted automatically from eligible Stripe member "
                       "payments. Bank details, payouts, and verification stay inside Stripe."),
        QStringLiteral("financePayoutFeeNote"), 9));

    auto *container = new QWidget;
    auto *outer = new QVBoxLayout(container);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface(m_content));
    // Takes up spare height below the surface, keeping it at the top of a tall tab.
    outer->addStretch();
    // The surface is rebuilt whole; the old one goes with its container.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once but deleted later: a click handler can reach this point while the old
            // button is still emitting clicked, and deleting it here would destroy the sender
            // during its own signal. takeAt() hands over the layout item, which is deleted
            // separately because that doesn't delete the widget.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_layout->addWidget(container);
}

// Takes the action by value, so the coroutine frame holds its own copy and doesn't depend on the
// button's handler, whose button is replaced by the first rebuild.
QCoro::Task<> PaymentMethodsTab::_runAction(PayoutAction action) {
    // One action at a time. Returning before the resets leaves the previous outcome on screen when
    // a call is ignored or the action is empty.
    if (m_busy || !action)
        co_return;
    QPointer<PaymentMethodsTab> self(this);
    // Set before the rebuild, which reads it to disable the buttons and show the spinner.
    m_busy = true;
    m_error.reset();
    m_success.reset();
    rebuild();
    // Results stay in locals until the tab is known to exist; writing members straight from the
    // wait could touch a destroyed object.
    std::optional<QString> error, success;
    try {
        success = co_await action();
    } catch (const FinanceException &e) {
        // The exception's own message is shown to the user as it stands; any other exception gets
        // the fixed sentence below, so neither kind leaves the coroutine with the busy flag still
        // set.
        error = e.message();
    } catch (...) {
        error = QStringLiteral(
            "We could not complete the Stripe payout action right now. Please try again.");
    }
    if (!self)
        co_return;
    m_error = error;
    m_success = error ? std::nullopt : success;
    // Cleared before the last rebuild; in the other order the new buttons would be created
    // disabled.
    m_busy = false;
    rebuild();
}

QCoro::Task<> PaymentMethodsTab::_confirmDeleteStripeAccount() {
    if (m_busy)
        co_return;
    QPointer<PaymentMethodsTab> self(this);
    QPointer<core::AppNavigator> navigator = core::AppNavigator::of(this);
    // Without a navigator there is no way to ask, so nothing is deleted.
    if (!navigator)
        co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeDeleteStripeDialog"));
    content->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(textLabel(QStringLiteral("Delete Stripe account?"),
                                QStringLiteral("financeDialogTitle"), 16, true));
    layout->addWidget(textLabel(
        QStringLiteral("This removes the current Stripe Connect payout account from Kelmar and "
                       "asks Stripe to delete it too. Use this only if you want to restart "
                       "onboarding from scratch. If this association already has Stripe payment "
                       "history, the reset will be blocked for safety."),
        QStringLiteral("financeDialogMessage")));
    auto *row = new QHBoxLayout;
    auto *cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
    auto *confirm =
        actionButton(QStringLiteral("Delete account"), QStringLiteral("financeDialogDelete"));
    confirm->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border-radius:8px;padding:6px 14px;}")
            .arg(kRed.name()));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    // The dialog content is the connection's context, so the handler ends with it. The guarded
    // pointer covers a navigator that goes away first.
    connect(cancel, &QPushButton::clicked, content, [navigator] {
        if (navigator)
            navigator->pop(false);
    });
    connect(confirm, &QPushButton::clicked, content, [navigator] {
        if (navigator)
            navigator->pop(true);
    });
    const QVariant result = co_await navigator->showDialog(content);
    // Only a result that converts to true continues; an empty QVariant converts to false and
    // counts as a cancel. The tab is checked first because m_actions is read from it next.
    if (!self || !result.toBool())
        co_return;
    // _runAction() tests the busy flag again, so an action begun while the dialog was open still
    // blocks this one.
    co_await _runAction(m_actions.remove);
}

} // namespace kelmar::finance
