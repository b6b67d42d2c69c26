/*
 * Shows the plan definitions as a list of cards and lets one be edited on a page of its own. The
 * list page holds no plans itself: it redraws from superAdminPlansProvider whenever that changes,
 * and refresh, retry and a successful save all work by invalidating the provider. An edit page
 * gets its own copy of a plan, checks the typed values, sends them through the service and then
 * removes itself from the navigator. The save is a coroutine that can outlast its page, so the
 * order of its steps matters.
 */
#include "features/super_admin/plans/super_admin_plan_management_page.h"
#include "core/services/count_text.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/plans/plan_console_ui.h"
#include "features/super_admin/plans/super_admin_plan_service.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

namespace kelmar::super_admin {

namespace {

using plan_ui::label;

const QString kMuted = QStringLiteral("color:#5A6B7C;font-size:12px;");
const QString kSection = QStringLiteral("font-size:15px;font-weight:800;");

QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

QWidget *metricItem(const QString &caption, const QString &value) {
    auto *w = new QWidget;
    // The caption is part of the object name, as in "planMetric_Monthly", so rewording a caption
    // also changes the name the item is found by.
    w->setObjectName(QStringLiteral("planMetric_") + caption);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 18, 0);
    v->setSpacing(2);
    v->addWidget(label(caption, kMuted, {}, false));
    v->addWidget(
        label(value, QStringLiteral("font-weight:700;"), QStringLiteral("metricValue"), false));
    return w;
}

QLineEdit *priceEdit(const QString &value, bool readOnly) {
    auto *e = new QLineEdit(value);
    e->setReadOnly(readOnly);
    // The hint only steers on-screen keyboards. It does not restrict the text, so amountError
    // still has to check it.
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->addAction(
        core::MaterialIcons::icon(QStringLiteral("attach_money"), QColor(0x5A, 0x6B, 0x7C)),
        QLineEdit::LeadingPosition);
    return e;
}

} // namespace

SuperAdminPlanManagementPage::SuperAdminPlanManagementPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminPlanManagementPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(
        membership_ui::appBar(this, QStringLiteral("Update Plans"), QStringLiteral("plansBack")));
    // The task ends as soon as the provider is invalidated and does not wait for the reload, whose
    // progress arrives through sync instead.
    m_body = new PullToRefresh([]() -> QCoro::Task<> {
        core::ProviderScope::root().invalidate(superAdminPlansProvider);
        co_return;
    });
    v->addWidget(m_body, 1);
    // m_body must exist before this point, because sync puts its content there. The direct call
    // after it draws the state that is already present.
    m_watch = core::ProviderScope::root().watch(superAdminPlansProvider, this, [this] { sync(); });
    sync();
}

QString SuperAdminPlanManagementPage::limitText(int memberLimit) {
    // A threshold, not an exact match: any limit at or above kUnlimited reads as unlimited, so the
    // raw number is not shown.
    if (memberLimit >= SuperAdminPlanRecord::kUnlimited)
        return QStringLiteral("Unlimited members");
    return QStringLiteral("Up to %1 members").arg(memberLimit);
}

// Builds a new content widget for every state change instead of updating the old one, so nothing
// kept in a card's widgets carries over to the next state.
void SuperAdminPlanManagementPage::sync() {
    const core::AsyncValue<QList<SuperAdminPlanRecord>> &state =
        core::ProviderScope::root().read(superAdminPlansProvider);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 24);
    v->setSpacing(12);
    // A list is tested for first, so a state that still carries one shows it even if it is also
    // loading or holds an error.
    if (state.hasValue()) {
        QFrame *header = plan_ui::surface(QStringLiteral("planHeader"));
        auto *top = new QHBoxLayout;
        top->addWidget(plan_ui::iconSquare(QStringLiteral("tune"), plan_ui::kViolet, 40, 22));
        auto *titles = new QVBoxLayout;
        titles->addWidget(label(QStringLiteral("Plan definitions"),
                                QStringLiteral("font-size:18px;font-weight:800;")));
        titles->addWidget(label(
            QStringLiteral("Manage plan availability, pricing, capacity and included features."),
            kMuted));
        top->addLayout(titles, 1);
        plan_ui::addLayout(header, top);
        QLabel *notice = label(
            QStringLiteral("Changes apply to future plan displays and new checkouts only. Existing "
                           "subscriptions, billing periods and Stripe subscription prices remain "
                           "unchanged."),
            QStringLiteral("background:%1;color:%2;border-radius:10px;padding:10px;")
                .arg(plan_ui::tint(plan_ui::kAmber, 0.14),
                     core::readableInk(QColor(0x92, 0x40, 0x0E),
                                       core::AppTheme::current().palette().surface)
                         .name()),
            QStringLiteral("planNotice"));
        header->layout()->addWidget(notice);
        v->addWidget(header);
        for (const SuperAdminPlanRecord &plan : state.value())
            v->addWidget(planCard(plan));
        v->addStretch();
    } else if (state.hasError() && !state.isLoading()) {
        // Reached only with no list and a load that has ended in an error. While a new attempt
        // runs, isLoading sends the page to the progress indicator instead.
        auto *retry =
            new QPushButton(core::MaterialIcons::icon(QStringLiteral("refresh"), Qt::white),
                            QStringLiteral("Retry loading plans"));
        retry->setObjectName(QStringLiteral("plansRetry"));
        connect(retry, &QPushButton::clicked, this,
                [] { core::ProviderScope::root().invalidate(superAdminPlansProvider); });
        v->addStretch();
        v->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch();
    } else {
        v->addWidget(plan_ui::progress(QStringLiteral("plansLoading")), 1);
    }
    m_body->setContent(content);
}

QWidget *SuperAdminPlanManagementPage::planCard(const SuperAdminPlanRecord &plan) {
    QFrame *card = plan_ui::surface(QStringLiteral("planCard"));
    // Every card has the object name "planCard", so this property is what tells them apart.
    card->setProperty("planId", plan.id);
    auto *top = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(label(plan.displayName, QStringLiteral("font-size:16px;font-weight:800;"),
                            QStringLiteral("planCardTitle")));
    titles->addWidget(
        label(QStringLiteral("Tier %1 • %2").arg(plan.tier).arg(limitText(plan.memberLimit)),
              kMuted, QStringLiteral("planCardLimit")));
    top->addLayout(titles, 1);
    top->addWidget(plan.isActive ? plan_ui::badge(QStringLiteral("Active"), plan_ui::kGreen,
                                                  QStringLiteral("planStateBadge"))
                                 : plan_ui::badge(QStringLiteral("Hidden"), plan_ui::kRed,
                                                  QStringLiteral("planStateBadge")),
                   0, Qt::AlignTop);
    plan_ui::addLayout(card, top);
    auto *metrics = new QHBoxLayout;
    // Whether "Free" is shown depends on isFree and not on the amount, so another plan priced at 0
    // shows "$0.00".
    metrics->addWidget(
        metricItem(QStringLiteral("Monthly"),
                   plan.isFree() ? QStringLiteral("Free") : plan_ui::usd(plan.monthlyPrice)));
    metrics->addWidget(metricItem(QStringLiteral("Yearly rate"),
                                  plan.isFree()
                                      ? QStringLiteral("Free")
                                      : "$" + twoDecimals(plan.yearlyMonthlyPrice) + "/mo"));
    metrics->addWidget(metricItem(QStringLiteral("Included"),
                                  core::countOf(plan.features.size(), QStringLiteral("feature"),
                                                QStringLiteral("features"))));
    metrics->addStretch();
    plan_ui::addLayout(card, metrics);
    auto *edit =
        new QPushButton(core::MaterialIcons::icon(QStringLiteral("edit"),
                                                  core::AppTheme::current().palette().onPrimary),
                        QStringLiteral("Edit plan"));
    edit->setObjectName(QStringLiteral("editPlanButton"));
    // The plan is captured by value because the reference points into the provider's list, which
    // may have been replaced by the time of the click.
    connect(edit, &QPushButton::clicked, this, [this, plan] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new EditPlanPage(plan));
    });
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(edit);
    plan_ui::addLayout(card, row);
    return card;
}

// The argument is moved into m_plan, and the other members read m_plan rather than the emptied
// parameter. This needs m_plan to be declared before m_active and m_unlimited, since members are
// initialised in order of declaration.
EditPlanPage::EditPlanPage(SuperAdminPlanRecord plan, QWidget *parent)
    : QWidget(parent)
    , m_plan(std::move(plan))
    , m_active(m_plan.isActive)
    , m_unlimited(m_plan.isUnlimited()) {
    setObjectName(QStringLiteral("EditPlanPage"));
    const bool free = m_plan.isFree();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        membership_ui::appBar(this, "Edit " + m_plan.displayName, QStringLiteral("editPlanBack")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 16, 16, 24);
    QFrame *card = plan_ui::surface(QStringLiteral("editPlanCard"));
    card->setMaximumWidth(860);
    // Top alignment keeps the card at its own height when the viewport is taller than the form.
    centre->addWidget(card, 0, Qt::AlignTop);
    scroll->setWidget(holder);
    // The cast relies on surface giving its panel a vertical layout.
    auto *form = static_cast<QVBoxLayout *>(card->layout());
    form->setSpacing(10);

    form->addWidget(label(QStringLiteral("Plan identity"), kSection));
    form->addWidget(
        label(m_plan.name + " is the permanent internal plan key and cannot be changed.", kMuted,
              QStringLiteral("planKeyNote")));
    m_name = new QLineEdit(m_plan.displayName);
    form->addWidget(plan_ui::fieldBox(QStringLiteral("Display name"), m_name,
                                      QStringLiteral("planDisplayName")));

    form->addWidget(label(QStringLiteral("Capacity and availability"), kSection));
    m_unlimitedSwitch = new QCheckBox(QStringLiteral("Unlimited members"));
    m_unlimitedSwitch->setObjectName(QStringLiteral("planUnlimited"));
    m_unlimitedSwitch->setChecked(m_unlimited);
    form->addWidget(m_unlimitedSwitch);
    // An unlimited plan starts with an empty field rather than the kUnlimited number, so switching
    // to a limited plan requires a limit to be typed before saving.
    m_limit = new QLineEdit(m_unlimited ? QString() : QString::number(m_plan.memberLimit));
    m_limit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_limitBox = plan_ui::fieldBox(QStringLiteral("Member limit"), m_limit,
                                   QStringLiteral("planMemberLimit"));
    m_limitBox->setVisible(!m_unlimited);
    form->addWidget(m_limitBox);
    // The box is only hidden, not cleared, so a typed limit is back when the switch is turned off
    // again.
    connect(m_unlimitedSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_unlimited = on;
        m_limitBox->setVisible(!on);
    });
    m_activeSwitch = new QCheckBox(QStringLiteral("Visible for new sign-ups and upgrades"));
    m_activeSwitch->setObjectName(QStringLiteral("planVisible"));
    // The box is shown ticked and locked for the Free plan. It is set before the signal is
    // connected, so m_active keeps the plan's own value.
    m_activeSwitch->setChecked(free || m_active);
    m_activeSwitch->setEnabled(!free);
    connect(m_activeSwitch, &QCheckBox::toggled, this, [this](bool on) { m_active = on; });
    form->addWidget(m_activeSwitch);
    form->addWidget(label(free ? QStringLiteral("The Free plan is always available.")
                               : QStringLiteral("Current subscribers are not affected."),
                          kMuted, QStringLiteral("planVisibleNote")));

    form->addWidget(label(QStringLiteral("Pricing"), kSection));
    form->addWidget(label(
        QStringLiteral("Yearly rate is the monthly-equivalent amount used to calculate the annual "
                       "total."),
        kMuted));
    // The Free plan's prices can be seen but not edited, and _save does not read them from these
    // fields.
    m_monthly = priceEdit(twoDecimals(m_plan.monthlyPrice), free);
    m_yearly = priceEdit(twoDecimals(m_plan.yearlyMonthlyPrice), free);
    auto *prices = new QWidget;
    prices->setObjectName(QStringLiteral("priceRow"));
    m_priceRow = new QBoxLayout(QBoxLayout::LeftToRight, prices);
    m_priceRow->setContentsMargins(0, 0, 0, 0);
    m_priceRow->setSpacing(12);
    m_priceRow->addWidget(plan_ui::fieldBox(QStringLiteral("Monthly price"), m_monthly,
                                            QStringLiteral("planMonthlyPrice")));
    m_priceRow->addWidget(plan_ui::fieldBox(QStringLiteral("Yearly monthly-equivalent"), m_yearly,
                                            QStringLiteral("planYearlyPrice")));
    form->addWidget(prices);

    form->addWidget(label(QStringLiteral("Included features"), kSection));
    form->addWidget(label(QStringLiteral("Use one feature per line."), kMuted));
    // One feature per line; featureLines turns the text back into a list on saving.
    m_features = new QPlainTextEdit(m_plan.features.join(QLatin1Char('\n')));
    // The height follows the font, from 8 to 14 lines plus 12 pixels: a line spacing of 16 gives
    // 140 to 236. Longer lists scroll inside the field.
    const int line = m_features->fontMetrics().lineSpacing();
    m_features->setMinimumHeight(line * 8 + 12);
    m_features->setMaximumHeight(line * 14 + 12);
    form->addWidget(
        plan_ui::fieldBox(QStringLiteral("Features"), m_features, QStringLiteral("planFeatures")));

    m_saveButton = plan_ui::filledButton(QStringLiteral("Save plan definition"),
                                         QStringLiteral("save"), QStringLiteral("savePlanButton"));
    QPointer<EditPlanPage> self(this);
    connect(m_saveButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->_save();
    });
    form->addWidget(m_saveButton);
    // Both calls use widgets made above, the button and the price row, so they have to stay at the
    // end.
    setSaving(false);
    layoutPrices();
}

std::optional<QString> EditPlanPage::displayNameError(const QString &text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("Display name is required.");
    return std::nullopt;
}

std::optional<QString> EditPlanPage::memberLimitError(const QString &text) {
    bool ok = false;
    // toInt also fails on empty text, "12.5" and numbers too large for an int, so those get the
    // same message as 0 or a negative number.
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return QStringLiteral("Enter a valid member limit.");
    return std::nullopt;
}

std::optional<QString> EditPlanPage::amountError(const QString &text) {
    bool ok = false;
    // The text is read in the C locale whatever the system's: "12.50" passes, while "12,50" and an
    // empty field do not.
    text.trimmed().toDouble(&ok);
    if (!ok)
        return QStringLiteral("Enter a valid amount.");
    return std::nullopt;
}

std::optional<QString> EditPlanPage::featuresError(const QString &text) {
    // Text that passes here has at least one line with visible characters, so featureLines cannot
    // return an empty list for it.
    if (text.trimmed().isEmpty())
        return QStringLiteral("Add at least one feature.");
    return std::nullopt;
}

// Trims each line and drops blank ones, keeping order and duplicates: "Chat\r\n\n  Events " gives
// "Chat" and "Events".
QStringList EditPlanPage::featureLines(const QString &text) {
    QStringList out;
    static const QRegularExpression breaks(QStringLiteral("\r?\n"));
    for (const QString &line : text.split(breaks)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

bool EditPlanPage::validate() {
    const std::optional<QString> name = displayNameError(m_name->text());
    // A hidden limit field is not checked, since leftover text in it would otherwise block saving
    // with an error nobody can see.
    const std::optional<QString> limit =
        m_unlimited ? std::nullopt : memberLimitError(m_limit->text());
    const std::optional<QString> monthly = amountError(m_monthly->text());
    const std::optional<QString> yearly = amountError(m_yearly->text());
    const std::optional<QString> features = featuresError(m_features->toPlainText());
    // Every field is checked and reported before the result is formed, so one attempt marks all
    // wrong fields together. A field that passes is handed an empty message.
    plan_ui::showFieldError(m_name, name);
    plan_ui::showFieldError(m_limit, limit);
    plan_ui::showFieldError(m_monthly, monthly);
    plan_ui::showFieldError(m_yearly, yearly);
    plan_ui::showFieldError(m_features, features);
    return !name && !limit && !monthly && !yearly && !features;
}

void EditPlanPage::setSaving(bool saving) {
    // The flag makes _save turn away a second call while the first is waiting; the disabled button
    // and spinner show the same state to the user.
    m_saving = saving;
    m_saveButton->setEnabled(!saving);
    BusySpinner::showInButton(m_saveButton, saving, QStringLiteral("Save plan definition"));
}

// The click handler does not wait for this task, so the page may be closed and destroyed while the
// update is under way.
QCoro::Task<> EditPlanPage::_save() {
    if (m_saving || !validate())
        co_return;
    setSaving(true);
    QPointer<EditPlanPage> self(this);
    // Everything the update needs is copied into locals before the wait, so the page's members and
    // fields are not needed while it runs.
    const SuperAdminPlanRecord plan = m_plan;
    const bool free = plan.isFree();
    const QString displayName = m_name->text().trimmed();
    // toInt needs no check of its own here, because validate has already accepted this text.
    const int memberLimit =
        m_unlimited ? SuperAdminPlanRecord::kUnlimited : m_limit->text().trimmed().toInt();
    // For the Free plan the loaded prices and visibility are sent back as they were, not the
    // rounded text or the ticked box on screen.
    const double monthly = free ? plan.monthlyPrice : m_monthly->text().trimmed().toDouble();
    const double yearly = free ? plan.yearlyMonthlyPrice : m_yearly->text().trimmed().toDouble();
    const bool active = free ? plan.isActive : m_active;
    const QStringList features = featureLines(m_features->toPlainText());
    const std::shared_ptr<SuperAdminPlanService> service =
        core::ProviderScope::root().read(superAdminPlanServiceProvider);
    // Any exception from the service counts as a failed save. The flag carries the outcome out of
    // the try block, so errors in the steps that follow are not mistaken for a failed update.
    bool saved = false;
    try {
        co_await service->updatePlan(plan, displayName, memberLimit, monthly, yearly, active,
                                     features);
        saved = true;
    } catch (...) {
        saved = false;
    }
    // Comes before the check on the page, so the plan list is refreshed even if the user left
    // during the save.
    if (saved)
        core::ProviderScope::root().invalidate(superAdminPlansProvider);
    // From here on the page is reached only through self, which becomes null once the page is
    // destroyed.
    if (!self)
        co_return;
    core::AppNavigator *nav = core::AppNavigator::of(self);
    // Removing the route comes last because the page is not to be used after it. The message goes
    // to the navigator, so it does not depend on the page staying.
    if (saved) {
        self->setSaving(false);
        if (nav) {
            nav->showSnackBarMessage(kSaved, std::chrono::seconds(4));
            nav->removeRoute(core::Route::of(self));
        }
        co_return;
    }
    // After a failure the page stays open with the typed values, and the button is enabled again
    // for another try.
    if (nav)
        nav->showSnackBarMessage(kFailure, std::chrono::seconds(4));
    self->setSaving(false);
}

void EditPlanPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPrices();
}

void EditPlanPage::layoutPrices() {
    // The window's width decides, not the page's, and a width of exactly kSideBySideFrom already
    // puts the prices side by side. Until the page is placed in a window, window() is the page
    // itself, so the constructor's choice is provisional and resizeEvent makes it again.
    const int windowWidth = window() ? window()->width() : width();
    m_priceRow->setDirection(windowWidth >= kSideBySideFrom ? QBoxLayout::LeftToRight
                                                            : QBoxLayout::TopToBottom);
}

} // namespace kelmar::super_admin
