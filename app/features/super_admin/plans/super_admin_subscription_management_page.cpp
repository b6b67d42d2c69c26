/*
 * Shows how associations are spread over the plans, with their subscription status and recurring
 * value, and lets staff write to a plan's admins. The page watches
 * superAdminPlansOverviewProvider; sync copies each loaded overview into m_shown, and selecting a
 * plan, searching and resizing redraw from that copy without a new read. A refresh only
 * invalidates the provider, and the watch then brings the page up to date. The campaign dialog
 * works on its own copy of the portfolios, so a refresh behind it does not disturb a message being
 * written, and it sends through SuperAdminPlanService.
 */
#include "features/super_admin/plans/super_admin_subscription_management_page.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/plans/plan_console_ui.h"
#include "features/super_admin/plans/super_admin_plan_management_page.h"
#include "features/super_admin/plans/super_admin_plan_service.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

namespace kelmar::super_admin {

namespace {

using plan_ui::label;

const QString kMuted = QStringLiteral("color:#5A6B7C;font-size:12px;");

// The caption is also part of the card's object name, so a change of wording changes the name the
// card is found by.
QWidget *metricCard(const QString &caption, const QString &value, const QString &icon,
                    const QColor &color) {
    QFrame *card = plan_ui::surface(QStringLiteral("portfolioMetric_") + caption, 18, 14);
    auto *row = new QHBoxLayout;
    row->addWidget(plan_ui::iconSquare(icon, color, 40, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(value, QStringLiteral("font-size:20px;font-weight:800;"),
                           QStringLiteral("metricValue"), false));
    texts->addWidget(label(caption, kMuted, QStringLiteral("metricLabel"), false));
    row->addLayout(texts, 1);
    plan_ui::addLayout(card, row);
    return card;
}

QWidget *planValue(const QString &caption, const QString &value) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("planValue_") + caption);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    v->addWidget(label(caption, kMuted, {}, false));
    v->addWidget(
        label(value, QStringLiteral("font-weight:800;"), QStringLiteral("planValueText"), false));
    return w;
}

} // namespace

SuperAdminSubscriptionManagementPage::SuperAdminSubscriptionManagementPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminSubscriptionManagementPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QWidget *bar = membership_ui::appBar(this, QStringLiteral("Subscriptions"),
                                         QStringLiteral("subscriptionsBack"));
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refreshSubscriptions"));
    refresh->setToolTip(QStringLiteral("Refresh subscriptions"));
    refresh->setAutoRaise(true);
    refresh->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"),
                                               core::AppTheme::current().palette().onSurface));
    connect(refresh, &QToolButton::clicked, this,
            [] { core::ProviderScope::root().invalidate(superAdminPlansOverviewProvider); });
    if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
        row->addWidget(refresh);
    v->addWidget(bar);
    // The pull's task ends as soon as the provider is invalidated; it does not wait for the new
    // data, which arrives through the watch below.
    m_body = new PullToRefresh([]() -> QCoro::Task<> {
        core::ProviderScope::root().invalidate(superAdminPlansOverviewProvider);
        co_return;
    });
    v->addWidget(m_body, 1);
    // The body must exist before this point, because sync writes into it. The direct call after
    // the watch draws whatever state the provider is in now, without waiting for a change.
    m_watch = core::ProviderScope::root().watch(superAdminPlansOverviewProvider, this,
                                                [this] { sync(); });
    sync();
}

// A plan id that is no longer in the overview, say after a refresh, falls back to the first plan
// just as no choice does. The result is empty only when there are no plans, and callers rely on
// that to leave out the association panel.
std::optional<SuperAdminPlanPortfolio>
SuperAdminSubscriptionManagementPage::selectedPortfolio(const SuperAdminPlansOverview &overview,
                                                        const std::optional<QString> &planId) {
    if (overview.portfolios.isEmpty())
        return std::nullopt;
    if (planId) {
        for (const SuperAdminPlanPortfolio &p : overview.portfolios)
            if (p.plan.id == *planId)
                return p;
    }
    return overview.portfolios.first();
}

// Order is kept, and a blank query returns the whole list. A match anywhere in the text is enough:
// "act" finds an association called "Acton Choir" and also every one whose subscription status is
// "active".
QList<SuperAdminPlanAssociation>
SuperAdminSubscriptionManagementPage::filtered(const SuperAdminPlanPortfolio &portfolio,
                                               const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return portfolio.associations;
    QList<SuperAdminPlanAssociation> out;
    for (const SuperAdminPlanAssociation &a : portfolio.associations)
        if (a.name.toLower().contains(q) || a.subscriptionStatus.contains(q))
            out << a;
    return out;
}

// The whole body is rebuilt because the highlighted card and the association panel both change.
// The id is stored first: planId may belong to the click handler of a card that the rebuild
// replaces, so it must not be used after setContent.
void SuperAdminSubscriptionManagementPage::selectPlan(const QString &planId) {
    m_selectedPlanId = planId;
    if (m_shown)
        m_body->setContent(buildBody(*m_shown));
}

// Only the rows are redrawn, so the search field keeps its cursor and focus while the user types.
// The stored text also refills the field when the body is rebuilt.
void SuperAdminSubscriptionManagementPage::setQuery(const QString &text) {
    m_query = text.trimmed();
    syncPanel();
}

// The body is rebuilt only when the width crosses kCompactBelow; other resizes are left to the
// layouts. buildBody records the new mode in m_compact, which stops the next event from rebuilding
// again.
void SuperAdminSubscriptionManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_shown && m_compact != (width() < kCompactBelow))
        m_body->setContent(buildBody(*m_shown));
}

// A value takes precedence over loading and error, so as long as the provider holds one, the page
// keeps showing it rather than a spinner or the failure view.
void SuperAdminSubscriptionManagementPage::sync() {
    const core::AsyncValue<SuperAdminPlansOverview> &state =
        core::ProviderScope::root().read(superAdminPlansOverviewProvider);
    if (state.hasValue()) {
        m_shown = state.value();
        m_body->setContent(buildBody(*m_shown));
        return;
    }
    // Without a value the copy is dropped, so that a resize or a plan choice cannot draw an old
    // overview over the loading or failure view.
    m_shown.reset();
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    // An error shows only once nothing is loading, so a retry that still carries the old error
    // shows the progress view.
    if (state.hasError() && !state.isLoading()) {
        auto *failure = new QWidget;
        failure->setObjectName(QStringLiteral("portfolioError"));
        auto *f = new QVBoxLayout(failure);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("cloud_off"), plan_ui::kRed).pixmap(44, 44));
        f->addWidget(icon, 0, Qt::AlignHCenter);
        f->addWidget(label(QStringLiteral("Unable to load plan data"),
                           QStringLiteral("font-size:16px;font-weight:800;"), {}, false),
                     0, Qt::AlignHCenter);
        f->addWidget(
            label(QStringLiteral("Check your connection and try again."), kMuted, {}, false), 0,
            Qt::AlignHCenter);
        QPushButton *retry = plan_ui::filledButton(QStringLiteral("Retry"),
                                                   QStringLiteral("refresh"), "portfolioRetry");
        connect(retry, &QPushButton::clicked, this,
                [] { core::ProviderScope::root().invalidate(superAdminPlansOverviewProvider); });
        f->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch();
        v->addWidget(failure);
        v->addStretch();
    } else {
        v->addWidget(plan_ui::progress(QStringLiteral("portfolioLoading")), 1);
    }
    m_body->setContent(content);
}

// Each call makes a new widget tree from the overview given, m_selectedPlanId and m_query, so the
// choice and the search text survive a rebuild. It ends in syncPanel, which reads m_shown, so
// m_shown must already hold the same overview; the callers pass *m_shown for that reason.
QWidget *SuperAdminSubscriptionManagementPage::buildBody(const SuperAdminPlansOverview &overview) {
    const bool compact = width() < kCompactBelow;
    m_compact = compact;
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(compact ? 12 : 24, 16, compact ? 12 : 24, 32);
    v->setSpacing(16);

    QFrame *hero = plan_ui::surface(QStringLiteral("portfolioHero"));
    auto *heroTop = new QHBoxLayout;
    heroTop->addWidget(
        plan_ui::iconSquare(QStringLiteral("workspace_premium"), plan_ui::kViolet, 44, 24), 0,
        Qt::AlignTop);
    auto *heroTexts = new QVBoxLayout;
    heroTexts->addWidget(label(QStringLiteral("Subscription management"),
                               QStringLiteral("font-size:20px;font-weight:800;")));
    heroTexts->addWidget(label(
        QStringLiteral("Live subscription health, current plan distribution and recurring value "
                       "across association accounts. Plan definitions remain managed separately."),
        kMuted));
    heroTop->addLayout(heroTexts, 1);
    plan_ui::addLayout(hero, heroTop);
    auto *heroButtons = new QHBoxLayout;
    QPushButton *send =
        plan_ui::filledButton(QStringLiteral("Send campaign"), QStringLiteral("campaign"),
                              QStringLiteral("sendCampaignButton"));
    QPointer<SuperAdminSubscriptionManagementPage> self(this);
    // The handler keeps its own copy of the overview, so the composer opens with the figures that
    // were on the page when this button was built. The returned task is not awaited: a QCoro task
    // starts at once and runs on after its handle is dropped.
    connect(send, &QPushButton::clicked, this, [self, overview] {
        if (self)
            self->_openCampaignComposer(overview);
    });
    auto *manage =
        new QPushButton(core::MaterialIcons::icon(QStringLiteral("tune"),
                                                  core::AppTheme::current().palette().onPrimary),
                        QStringLiteral("Manage plan definitions"));
    manage->setObjectName(QStringLiteral("managePlansButton"));
    connect(manage, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new SuperAdminPlanManagementPage);
    });
    heroButtons->addWidget(send);
    heroButtons->addWidget(manage);
    heroButtons->addStretch();
    plan_ui::addLayout(hero, heroButtons);
    v->addWidget(hero);

    auto *metrics = new QWidget;
    metrics->setObjectName(QStringLiteral("portfolioMetrics"));
    auto *metricLayout = new plan_ui::ColumnsLayout({{1020, 4}, {620, 2}}, 12, metrics);
    metricLayout->addWidget(metricCard(QStringLiteral("Active subscriptions"),
                                       plan_ui::count(overview.activeSubscriptions),
                                       QStringLiteral("verified"), plan_ui::kGreen));
    metricLayout->addWidget(metricCard(QStringLiteral("Paid associations"),
                                       plan_ui::count(overview.paidSubscriptions),
                                       QStringLiteral("workspace_premium"), plan_ui::kViolet));
    metricLayout->addWidget(metricCard(QStringLiteral("Monthly recurring value"),
                                       plan_ui::usd(overview.monthlyRecurringValue),
                                       QStringLiteral("payments"), plan_ui::kBlue));
    metricLayout->addWidget(metricCard(QStringLiteral("Free-plan associations"),
                                       plan_ui::count(overview.freeAssociations),
                                       QStringLiteral("groups"), plan_ui::kAmber));
    v->addWidget(metrics);

    v->addWidget(label(QStringLiteral("Subscription performance"),
                       QStringLiteral("font-size:17px;font-weight:800;")));
    // Resolved once, so the highlighted card and the panel below cannot name different plans, even
    // when the stored id has fallen back to the first plan.
    const std::optional<SuperAdminPlanPortfolio> selected =
        selectedPortfolio(overview, m_selectedPlanId);
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("planPortfolioCards"));
    auto *cardLayout = new plan_ui::ColumnsLayout({{1180, 4}, {760, 2}}, 12, cards);
    for (const SuperAdminPlanPortfolio &p : overview.portfolios) {
        const bool isSelected = selected && selected->plan.id == p.plan.id;
        auto *card = new QPushButton;
        card->setObjectName(QStringLiteral("planPortfolioCard"));
        card->setProperty("planId", p.plan.id);
        card->setProperty("selected", isSelected);
        card->setStyleSheet(
            QStringLiteral("QPushButton#planPortfolioCard{background:palette(base);text-align:left;"
                           "border-radius:18px;border:%1px solid %2;padding:0;}")
                .arg(isSelected ? 2 : 1)
                .arg(isSelected ? plan_ui::kViolet.name() : QStringLiteral("palette(mid)")));
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(16, 14, 16, 14);
        auto *top = new QHBoxLayout;
        top->addWidget(label(p.plan.displayName, QStringLiteral("font-size:15px;font-weight:800;"),
                             QStringLiteral("planPortfolioTitle"), false),
                       1);
        top->addWidget(p.plan.isActive ? plan_ui::badge(QStringLiteral("Active"), plan_ui::kGreen,
                                                        QStringLiteral("planStateBadge"))
                                       : plan_ui::badge(QStringLiteral("Hidden"), plan_ui::kRed,
                                                        QStringLiteral("planStateBadge")));
        c->addLayout(top);
        // A price of 29.5 reads "$29.50 monthly". The free wording follows the plan's key, so a
        // plan priced at zero under another key still shows "$0.00 monthly".
        c->addWidget(label(p.plan.isFree()
                               ? QStringLiteral("Free entry plan")
                               : "$" + QString::number(p.plan.monthlyPrice, 'f', 2) + " monthly",
                           kMuted, QStringLiteral("planPortfolioPrice"), false));
        auto *values = new QHBoxLayout;
        values->addWidget(
            planValue(QStringLiteral("Active"), QString::number(p.activeAssociations)));
        values->addWidget(
            p.plan.isFree()
                ? planValue(QStringLiteral("Assigned"), QString::number(p.totalAssociations()))
                : planValue(QStringLiteral("MRR"), plan_ui::usd(p.monthlyValue)));
        values->addStretch();
        c->addLayout(values);
        c->addWidget(label(SuperAdminPlanManagementPage::limitText(p.plan.memberLimit), kMuted,
                           QStringLiteral("planPortfolioLimit"), false));
        // A button sizes itself by its own text; the card is as tall as what it holds.
        card->setMinimumHeight(c->sizeHint().height());
        // Mouse events pass through the labels to the button, so a click or hover anywhere on the
        // card belongs to the button. findChildren is recursive and sees only what is there now,
        // so this must follow the last widget added.
        for (QWidget *child : card->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The id is captured by value, since p refers to a list element that need not outlive this
        // call.
        const QString id = p.plan.id;
        connect(card, &QPushButton::clicked, this, [self, id] {
            if (self)
                self->selectPlan(id);
        });
        cardLayout->addWidget(card);
    }
    v->addWidget(cards);
    if (!selected) {
        v->addWidget(
            label(QStringLiteral("No plans are configured."), kMuted, QStringLiteral("noPlans")));
        v->addStretch();
        return content;
    }

    QFrame *panel = plan_ui::surface(QStringLiteral("associationPanel"));
    panel->layout()->addWidget(label(selected->plan.displayName + " associations",
                                     QStringLiteral("font-size:17px;font-weight:800;"),
                                     QStringLiteral("associationPanelTitle")));
    panel->layout()->addWidget(label(
        QStringLiteral("%1 current subscriptions. Status is shown without changing any billing "
                       "record.")
            .arg(selected->totalAssociations()),
        kMuted, QStringLiteral("associationPanelCount")));
    // The field starts with the stored query, so a rebuild keeps the search. The handler is
    // connected after that, and so the initial text does not start a redraw.
    auto *search = new QLineEdit(m_query);
    search->setObjectName(QStringLiteral("associationSearch"));
    search->setPlaceholderText(QStringLiteral("Search associations in this plan"));
    search->addAction(core::MaterialIcons::icon(QStringLiteral("search"), QColor(0x5A, 0x6B, 0x7C)),
                      QLineEdit::LeadingPosition);
    connect(search, &QLineEdit::textChanged, this, [this](const QString &t) { setQuery(t); });
    panel->layout()->addWidget(search);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("associationRows"));
    new QVBoxLayout(rows);
    rows->layout()->setContentsMargins(0, 0, 0, 0);
    panel->layout()->addWidget(rows);
    // syncPanel fills whatever m_panelHolder points to, so it must be set to the new rows widget
    // before the call at the end.
    m_panelHolder = rows;
    v->addWidget(panel);
    v->addStretch();
    syncPanel();
    return content;
}

// Fills the row area for the current plan and query; it runs at the end of buildBody and on each
// change of the search text. Before the first overview has arrived there is no copy to draw from,
// and the call does nothing.
void SuperAdminSubscriptionManagementPage::syncPanel() {
    if (!m_panelHolder || !m_shown)
        return;
    const std::optional<SuperAdminPlanPortfolio> selected =
        selectedPortfolio(*m_shown, m_selectedPlanId);
    if (!selected)
        return;
    QLayout *layout = m_panelHolder->layout();
    // takeAt hands over the item but deletes nothing, so both the row widget and its layout item
    // are deleted here; otherwise old rows would stay visible among the new ones.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<SuperAdminPlanAssociation> list = filtered(*selected, m_query);
    if (list.isEmpty()) {
        QLabel *none = label(QStringLiteral("No matching associations in this plan."), kMuted,
                             QStringLiteral("noMatchingAssociations"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
        return;
    }
    for (const SuperAdminPlanAssociation &a : list) {
        auto *row = new plan_ui::ListRow(QStringLiteral("associationRow"));
        row->setProperty("associationId", a.id);
        row->setProperty("avatarUrl", a.avatarUrl.value_or(QString()));
        // Only the exact status "active" is green. "past_due", for instance, gets amber and the
        // text "Past Due". A "monthly" interval with the association status "active" gives the
        // line "Monthly billing • Active".
        const bool active = a.subscriptionStatus == QLatin1String("active");
        row->setContent(
            {QStringLiteral("apartment"),
             plan_ui::kViolet,
             a.name,
             plan_read::humanize(a.billingInterval) + " billing • " + plan_read::humanize(a.status),
             {},
             {},
             plan_read::humanize(a.subscriptionStatus),
             active ? plan_ui::kGreen : plan_ui::kAmber});
        layout->addWidget(row);
    }
}

QCoro::Task<>
SuperAdminSubscriptionManagementPage::_openCampaignComposer(SuperAdminPlansOverview overview) {
    if (overview.portfolios.isEmpty())
        co_return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // value_or evaluates its argument even when a plan is selected, so the check for an empty list
    // must come first.
    const QString initial = m_selectedPlanId.value_or(overview.portfolios.first().plan.id);
    const bool fullScreen = nav->width() < kCompactBelow;
    auto *composer = new SubscriptionCampaignDialog(overview.portfolios, initial, fullScreen);
    if (fullScreen) {
        co_await nav->push(composer);
    } else {
        composer->setMaximumWidth(680);
        // The height cap is 86% of the navigator, so 900 gives 774. sizeHint reads this maximum
        // back, so it has to be set before the dialog is shown.
        composer->setMaximumHeight(int(nav->height() * 0.86));
        co_await nav->showDialog(composer);
    }
}

SubscriptionCampaignDialog::SubscriptionCampaignDialog(QList<SuperAdminPlanPortfolio> portfolios,
                                                       QString initialPlanId, bool fullScreen,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_portfolios(std::move(portfolios))
    , m_planId(std::move(initialPlanId)) {
    setObjectName(QStringLiteral("SubscriptionCampaignDialog"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (fullScreen)
        outer->addWidget(membership_ui::appBar(this, QStringLiteral("Send subscription campaign"),
                                               QStringLiteral("campaignBack")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(22, 20, 22, 20);
    v->setSpacing(10);
    scroll->setWidget(content);
    m_content = content;
    if (!fullScreen)
        setMinimumWidth(560);

    v->addWidget(label(QStringLiteral("Send subscription campaign"),
                       QStringLiteral("font-size:19px;font-weight:800;")));
    v->addWidget(
        label(QStringLiteral("Send a contextual subscription reminder or opt-in "
                             "promotional offer to active association admins on one plan."),
              kMuted));
    m_plan = new QComboBox;
    for (const SuperAdminPlanPortfolio &p : m_portfolios)
        m_plan->addItem(
            QStringLiteral("%1 • %2 active").arg(p.plan.displayName).arg(p.activeAssociations),
            p.plan.id);
    m_plan->setCurrentIndex(std::max(0, m_plan->findData(m_planId)));
    v->addWidget(
        plan_ui::fieldBox(QStringLiteral("Target plan"), m_plan, QStringLiteral("campaignPlan")));
    m_association = new QComboBox;
    v->addWidget(plan_ui::fieldBox(QStringLiteral("Target association"), m_association,
                                   QStringLiteral("campaignAssociation")));
    v->addWidget(label(
        QStringLiteral("Choose one association or the complete selected plan segment."), kMuted));
    // Both boxes are connected to activated, which fires only for a choice made by the user.
    // Refilling the association box in code therefore does not reach the handler that sets
    // m_associationId.
    fillAssociations();
    connect(m_plan, &QComboBox::activated, this, [this](int index) {
        m_planId = m_plan->itemData(index).toString();
        // A new plan drops the chosen association, which belongs to the old plan's list; otherwise
        // the campaign would pair one plan's id with another plan's association.
        m_associationId.reset();
        fillAssociations();
    });
    connect(m_association, &QComboBox::activated, this, [this](int index) {
        const QString id = m_association->itemData(index).toString();
        // The first entry carries no id and means the whole plan: it becomes an empty optional,
        // and the service then sends no associationId.
        m_associationId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });

    v->addWidget(label(QStringLiteral("Message type"), QStringLiteral("font-weight:800;")));
    m_reminder = new QRadioButton(QStringLiteral("Subscription reminder"));
    m_reminder->setObjectName(QStringLiteral("campaignReminder"));
    m_reminder->setChecked(true);
    m_promotion = new QRadioButton(QStringLiteral("Promotion or discount"));
    m_promotion->setObjectName(QStringLiteral("campaignPromotion"));
    auto *group = new QButtonGroup(this);
    group->addButton(m_reminder);
    group->addButton(m_promotion);
    // The two buttons exclude each other within the group, so watching the reminder alone is
    // enough: choosing the promotion unchecks it and sets "promotion".
    connect(m_reminder, &QRadioButton::toggled, this, [this](bool on) {
        m_campaignType = on ? QStringLiteral("reminder") : QStringLiteral("promotion");
    });
    v->addWidget(m_reminder);
    v->addWidget(label(
        QStringLiteral("Uses eligible admin email preferences for account-related reminders."),
        kMuted));
    v->addWidget(m_promotion);
    v->addWidget(
        label(QStringLiteral("Sends only to admins who explicitly opted in to newsletter updates."),
              kMuted));

    m_subject = new QLineEdit;
    m_subject->setMaxLength(140);
    m_subject->setPlaceholderText(
        QStringLiteral("A helpful update about your Kelmar subscription"));
    v->addWidget(plan_ui::fieldBox(QStringLiteral("Email subject"), m_subject,
                                   QStringLiteral("campaignSubject")));
    QLabel *subjectCount =
        label(QStringLiteral("0/140"), kMuted, QStringLiteral("campaignSubjectCount"), false);
    subjectCount->setAlignment(Qt::AlignRight);
    v->addWidget(subjectCount);
    connect(m_subject, &QLineEdit::textChanged, subjectCount, [subjectCount](const QString &t) {
        subjectCount->setText(QStringLiteral("%1/140").arg(t.size()));
    });
    m_message = new QPlainTextEdit;
    m_message->setPlaceholderText(
        QStringLiteral("Write a clear, useful message for association administrators."));
    m_message->setMinimumHeight(m_message->fontMetrics().lineSpacing() * 7 + 12);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        // The field holds at most 4000 characters, as its counter says.
        const QString text = m_message->toPlainText();
        // QPlainTextEdit has no length limit of its own, so longer text is cut after each change.
        // setPlainText emits textChanged again, and that inner call, now at 4000, updates the
        // counter; this outer one returns. The cursor is moved because setPlainText puts it at the
        // start. Characters typed into the middle of a full message push out its last ones.
        if (text.size() > 4000) {
            m_message->setPlainText(text.left(4000));
            m_message->moveCursor(QTextCursor::End);
            return;
        }
        // The counter label is created further down, after this connection, so it is looked up by
        // name when needed.
        if (auto *count = findChild<QLabel *>(QStringLiteral("campaignMessageCount")))
            count->setText(QStringLiteral("%1/4000").arg(text.size()));
    });
    v->addWidget(
        plan_ui::fieldBox(QStringLiteral("Message"), m_message, QStringLiteral("campaignMessage")));
    QLabel *messageCount =
        label(QStringLiteral("0/4000"), kMuted, QStringLiteral("campaignMessageCount"), false);
    messageCount->setAlignment(Qt::AlignRight);
    v->addWidget(messageCount);
    v->addWidget(label(QStringLiteral("Delivery is recorded for audit purposes. Existing "
                                      "subscriptions and Stripe billing are never changed by this "
                                      "action."),
                       kMuted));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("campaignCancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { membership_ui::closePopup(this); });
    m_send = plan_ui::filledButton(QStringLiteral("Send campaign"), QStringLiteral("send"),
                                   QStringLiteral("campaignSend"));
    QPointer<SubscriptionCampaignDialog> self(this);
    connect(m_send, &QPushButton::clicked, this, [self] {
        if (self)
            self->_send();
    });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    v->addLayout(buttons);
}

// Rebuilds the association choices for m_planId. The first entry stands for the whole plan, and
// only associations whose subscription is "active" follow, so one that is "past_due" cannot be
// picked by itself.
void SubscriptionCampaignDialog::fillAssociations() {
    m_association->clear();
    m_association->addItem(QStringLiteral("All active associations on this plan"), QString());
    const SuperAdminPlanPortfolio *target = m_portfolios.isEmpty() ? nullptr : &m_portfolios[0];
    for (const SuperAdminPlanPortfolio &p : m_portfolios)
        if (p.plan.id == m_planId)
            target = &p;
    if (!target)
        return;
    for (const SuperAdminPlanAssociation &a : target->associations)
        if (a.subscriptionStatus == QLatin1String("active"))
            m_association->addItem(a.name, a.id);
    m_association->setCurrentIndex(0);
}

// The hint comes from the form, since a scroll area's own hint is bounded whatever it holds. A
// form 600 wide and 1000 high asks for 624 by 1008; under a maximum height of 774 it asks for 624
// by 774 and the rest scrolls.
QSize SubscriptionCampaignDialog::sizeHint() const {
    const QSize content = m_content->sizeHint();
    return {std::min(680, content.width() + 24), std::min(maximumHeight(), content.height() + 8)};
}

std::optional<QString> SubscriptionCampaignDialog::subjectError(const QString &text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("Enter an email subject.");
    return std::nullopt;
}

// Spaces at either end do not count: " Hello world " has 11 characters left and fails, "Hello
// world!" has 12 and passes.
std::optional<QString> SubscriptionCampaignDialog::messageError(const QString &text) {
    if (text.trimmed().size() < 12)
        return QStringLiteral("Write at least 12 characters.");
    return std::nullopt;
}

// Zero takes the plural form; it is also what appears when a successful reply carries no usable
// recipientCount, since that reads as 0.
QString SubscriptionCampaignDialog::sentText(int count) {
    if (count == 1)
        return QStringLiteral("Subscription message sent to 1 association admin.");
    return QStringLiteral("Subscription message sent to %1 association admins.").arg(count);
}

// Both fields are checked before the result is formed, so the user sees both messages at once
// instead of one after the other.
bool SubscriptionCampaignDialog::validate() {
    const std::optional<QString> subject = subjectError(m_subject->text());
    const std::optional<QString> message = messageError(m_message->toPlainText());
    plan_ui::showFieldError(m_subject, subject);
    plan_ui::showFieldError(m_message, message);
    return !subject && !message;
}

// Cancel is locked along with the choices while a campaign is on its way. The subject and message
// fields stay enabled; edits made meanwhile do not reach the running send, which works on copies.
void SubscriptionCampaignDialog::setSending(bool sending) {
    m_sending = sending;
    m_plan->setEnabled(!sending);
    m_association->setEnabled(!sending);
    m_reminder->setEnabled(!sending);
    m_promotion->setEnabled(!sending);
    m_cancel->setEnabled(!sending);
    m_send->setEnabled(!sending);
    BusySpinner::showInButton(m_send, sending, QStringLiteral("Send campaign"));
}

QCoro::Task<> SubscriptionCampaignDialog::_send() {
    // The m_sending test comes first, so a second call during a send ends without touching the
    // fields or their messages. Nothing is awaited before setSending, so two sends cannot both get
    // past this line.
    if (m_sending || !validate())
        co_return;
    setSending(true);
    QPointer<SubscriptionCampaignDialog> self(this);
    // Everything the request needs is copied before the wait, as the dialog may be edited or
    // destroyed meanwhile. The shared_ptr likewise keeps the service alive for the length of the
    // call.
    const QString planId = m_planId;
    const QString subject = m_subject->text().trimmed();
    const QString message = m_message->toPlainText().trimmed();
    const QString type = m_campaignType;
    const std::optional<QString> associationId = m_associationId;
    const std::shared_ptr<SuperAdminPlanService> service =
        core::ProviderScope::root().read(superAdminPlanServiceProvider);
    // An empty optional means failure, which keeps a campaign that reached 0 recipients apart from
    // one that did not go through.
    std::optional<int> sent;
    QString failure;
    try {
        sent = co_await service->sendSubscriptionCampaign(planId, subject, message, type,
                                                          associationId);
    } catch (const SuperAdminStateError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // If the dialog went away during the wait, its members can no longer be used. The campaign is
    // not undone; only the notice is skipped.
    if (!self)
        co_return;
    // The navigator is found while the dialog is still inside it, and the success message is shown
    // there, so it does not depend on the dialog that closes next.
    core::AppNavigator *nav = core::AppNavigator::of(self);
    self->setSending(false);
    if (sent) {
        if (nav)
            nav->showSnackBarMessage(sentText(*sent));
        membership_ui::closePopup(self);
        co_return;
    }
    // On failure the dialog stays open with its text and choices intact, and setSending has
    // already unlocked it for another try.
    membership_ui::showColoredSnackBar(self, failure, plan_ui::kRed, std::chrono::seconds(4),
                                       QStringLiteral("campaignFailure"));
}

} // namespace kelmar::super_admin
