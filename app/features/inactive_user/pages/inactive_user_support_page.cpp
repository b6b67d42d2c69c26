/*
 * Shows a page to a user whose account is paused and moves the user on to a dashboard once a load
 * finds the account active. The state is the data, an error and three busy flags; render()
 * rebuilds the whole body from them, so a change shows only after render() has run. load() is the
 * coroutine behind the first load, the Refresh button and the retry buttons: it sets the flags,
 * waits for the service, then stores the result or navigates away. Width decides the arrangement,
 * and resizeEvent() rebuilds when a band edge is crossed. The contact cards call launch() with an
 * address built from the data.
 */
#include "features/inactive_user/pages/inactive_user_support_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/navigation/route.h"
#include "core/platform/url_launcher.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/billing/widgets/billing_shell.h"
#include "features/inactive_user/services/inactive_user_support_service.h"
#include "features/shared/widgets/paused_access_parts.h"
#include "features/shared/widgets/premium_surface.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar {

namespace {

using paused_access::text;
const QString &kTitle = paused_access::kSectionTitle;
const QString &kMuted = paused_access::kSectionBody;

// One contact path: the whole card is the tap target while enabled.
class SupportActionCard : public QFrame {
public:
    SupportActionCard(const QString &icon, const QString &title, const QString &value,
                      const QString &description, bool enabled, std::function<void()> onTap,
                      const QString &actionLabel)
        : m_enabled(enabled)
        , m_onTap(std::move(onTap)) {
        // Both contact cards carry this object name, so a lookup has to tell them apart by the
        // title property.
        setObjectName(QStringLiteral("supportActionCard"));
        setProperty("title", title);
        setProperty("value", value);
        // Unlike the two dynamic properties above, "enabled" is QWidget's own property, so this
        // also disables the widget itself and the labels added to it below. A disabled card
        // receives no mouse events.
        setProperty("enabled", enabled);
        auto *layout = new QVBoxLayout(this);
        const QString tint = enabled ? QStringLiteral("#7C3AED") : QStringLiteral("#9CA3AF");
        layout->addWidget(text(icon, QStringLiteral("font-size:22px;color:%1;").arg(tint)));
        layout->addWidget(text(title, kTitle));
        auto *v = text(value, QStringLiteral("font-weight:700;"));
        v->setObjectName(QStringLiteral("supportActionValue"));
        layout->addWidget(v);
        layout->addWidget(text(description, kMuted));
        layout->addWidget(text(actionLabel + QStringLiteral("  →"),
                               QStringLiteral("font-weight:600;color:%1;").arg(tint)));
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // Acts on release, and only while the pointer is still inside the card, so dragging off it
    // before letting go cancels the tap. An empty callback is tolerated.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (m_enabled && m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    bool m_enabled;
    std::function<void()> m_onTap;
};

// Returns a box without a parent; the layout the caller adds it to gives it one, and with it an
// owner.
QWidget *bullets(const QStringList &lines) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &line : lines)
        layout->addWidget(text(QStringLiteral("• ") + line, kMuted));
    return box;
}

// Percent-encodes a URI component (spaces as %20, line ends as %0A).
QString component(const QString &value) {
    // Everything but letters, digits and "-", ".", "_", "~" is encoded from its UTF-8 bytes, so
    // "a&b" becomes "a%26b". The result is plain ASCII, which is why reading it as Latin-1 loses
    // nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// Compares the normalized role, not the stored slug. Whatever matches none of the three gets the
// general wording, so a raw slug never appears on the page or in the e-mail.
QString InactiveUserSupportPage::readableRole(const QString &roleSlug) {
    const QString role = core::normalizeRole(roleSlug);
    if (role == QLatin1String("secretary"))
        return QStringLiteral("Secretary");
    if (role == QLatin1String("treasurer"))
        return QStringLiteral("Treasurer");
    if (role == QLatin1String("member"))
        return QStringLiteral("Member");
    return QStringLiteral("Association member");
}

// Each part is encoded on its own before the "?" and "&" separators are added. For an association
// called "A & B" the subject ends in "A%20%26%20B", so its ampersand does not start a new
// parameter. An empty contact address is not checked here; the e-mail card is enabled only when
// hasEmailContact() holds.
QUrl InactiveUserSupportPage::emailAddressFor(const InactiveUserSupportData &data) {
    const QString subject = QStringLiteral("Kelmar access inquiry for ") + data.associationName;
    const QString body =
        QStringLiteral("Hello ") + data.adminName + QStringLiteral(",\n\nMy Kelmar access for ") +
        data.associationName + QStringLiteral(" is currently inactive.\n\nName: ") + data.userName +
        QStringLiteral("\nRole: ") + readableRole(data.roleSlug) + QStringLiteral("\nEmail: ") +
        data.userEmail +
        QStringLiteral("\n\nCould you please let me know what happened and whether my account can "
                       "be restored?\n\nThank you,\n") +
        data.userName + QLatin1Char('\n');
    // The address itself is encoded too, so that a stored value cannot add its own parameters.
    return QUrl(QStringLiteral("mailto:") + component(data.preferredEmail()) +
                    QStringLiteral("?subject=") + component(subject) + QStringLiteral("&body=") +
                    component(body),
                QUrl::StrictMode);
}

// Encoding keeps the whole stored number in the address: a "#" becomes %23 and is not taken for
// the start of a fragment. As with the e-mail, the card's enabled state keeps an empty number from
// getting here.
QUrl InactiveUserSupportPage::phoneAddressFor(const InactiveUserSupportData &data) {
    return QUrl(QStringLiteral("tel:") + component(data.preferredPhone()), QUrl::StrictMode);
}

// m_isLoading is worked out from m_data, not from the parameter, which has been moved from by
// then. This relies on m_data being declared before m_isLoading in the class, because members are
// initialized in declaration order.
InactiveUserSupportPage::InactiveUserSupportPage(std::optional<InactiveUserSupportData> data,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_isLoading(!m_data) {
    setObjectName(QStringLiteral("InactiveUserSupportPage"));
    const paused_access::HeaderButtons buttons =
        paused_access::headerButtons(QStringLiteral("support"));
    // The page keeps pointers to both buttons although the shell displays them, because render()
    // updates their text, state and visibility each time.
    m_logoutButton = buttons.logout;
    m_refreshButton = buttons.refresh;
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { logout(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { loadData(true); });
    m_shell = new BillingShell(QStringLiteral("Access Support"), QString(),
                               {m_logoutButton, m_refreshButton}, {}, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Needs the shell and both buttons, so it comes after them. The width is still Qt's default
    // here, and m_layoutBand stays at -1, so the first resize event always renders again for the
    // real width.
    render();
    // After the first frame: silently when data was given.
    const bool given = m_data.has_value();
    // With the page as the timer's context, nothing is loaded if the page is destroyed first. Data
    // given by the caller is checked against the backend this way too, so an account that is
    // active by now leaves the page without a tap.
    QTimer::singleShot(0, this, [this, given] { loadData(given); });
}

// Band 0 is below 760, band 1 runs from 760 to 1179 and band 2 starts at 1180. Going from 800 to
// 900 stays in band 1 and rebuilds nothing, while going from 1100 to 1200 does. The edges are the
// ones buildContent() uses, so the two must change together.
void InactiveUserSupportPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int band = width() < headerRefreshWidth ? 0 : width() < wideWidth ? 1 : 2;
    if (band != m_layoutBand) {
        m_layoutBand = band;
        render();
    }
}

// The task is dropped on purpose of a plain call: a QCoro task starts at once and runs on without
// its caller, so this returns at the first real wait.
void InactiveUserSupportPage::loadData(bool silent) {
    load(silent);
}

// With data on screen, or when silent, only the refresh flag is set and the content stays;
// otherwise the loading flag replaces the body with the loading state. An older error is cleared
// before the first render, so it is not shown during the new attempt.
QCoro::Task<> InactiveUserSupportPage::load(bool silent) {
    // Turns null if the page is deleted while the request is under way, which the coroutine
    // outlives.
    QPointer<InactiveUserSupportPage> self(this);
    if (m_data || silent)
        m_isRefreshing = true;
    else
        m_isLoading = true;
    m_error.reset();
    render();
    std::optional<InactiveUserSupportData> loaded;
    // A failure is noted in a local, not in m_error, because the page may be gone when the
    // exception arrives. No member may be touched between the wait and the check of self.
    bool failed = false;
    try {
        // Throwing here sends a missing backend client down the same path as a failed request, so
        // the user gets one message for both and the cause goes to the log.
        if (!core::BackendClient::hasInstance())
            throw std::runtime_error("no backend client");
        InactiveUserSupportService service;
        loaded = co_await service.fetchCurrentSupportData();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Support page: loading failed:" << error.what();
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        m_error = QStringLiteral("We could not load your support details right now. Please refresh "
                                 "again in a moment.");
    } else if (!loaded) {
        m_error = QStringLiteral("We could not determine your support context right now. Please "
                                 "try again in a moment.");
    } else if (loaded->isActive) {
        // The navigator above the page is preferred, with the application-wide one as the
        // fallback. If neither exists the code runs on to the reset of the flags, and m_data is
        // left as it was.
        core::AppNavigator *nav = core::AppNavigator::of(this);
        if (!nav)
            nav = core::appNavigatorKey.currentState();
        if (nav) {
            // Returns straight after handing over, with the flags still set and no further render,
            // so the page does not flash its paused content for an account that is active.
            nav->pushAndRemoveUntil(core::dashboardForRole(loaded->roleSlug), {},
                                    core::removeEveryRoute());
            co_return;
        }
    } else {
        // Replaced only by a record of an inactive account. A failed or empty reload leaves the
        // earlier details in place, and render() then keeps showing them, with the failure
        // available through error().
        m_data = loaded;
    }
    m_isLoading = false;
    m_isRefreshing = false;
    render();
}

// The tests below run in a fixed order: loading, error, neither, content. The first three apply
// only without data, so once m_data is set the content is always what is shown.
void InactiveUserSupportPage::render() {
    paused_access::showLoggingOut(m_logoutButton, m_isLoggingOut);
    m_refreshButton->setText(m_isRefreshing ? QStringLiteral("Checking...")
                                            : QStringLiteral("Refresh"));
    // Blocks a second refresh from this button while one is running; load() clears the flag and
    // renders again when it ends.
    m_refreshButton->setEnabled(!m_isRefreshing);
    // The limit of 760 is also a band edge, so resizeEvent() brings this up to date whenever the
    // width crosses it.
    m_refreshButton->setVisible(width() >= headerRefreshWidth);

    if (m_isLoading && !m_data) {
        m_shell->setBody(new BillingLoadingState);
        return;
    }
    if (m_error && !m_data) {
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("supportTryAgainButton"));
        connect(retry, &QPushButton::clicked, this, [this] { loadData(false); });
        m_shell->setBody(new BillingErrorState(
            QStringLiteral("We couldn’t open your access support page"), *m_error, retry));
        return;
    }
    // Reached with no data, no error and no loading flag. One way here is the header's Refresh
    // after a failed first load: that load is silent, so it clears the error and sets only the
    // refresh flag.
    if (!m_data) {
        auto *refresh = new QPushButton(QStringLiteral("Refresh"));
        refresh->setObjectName(QStringLiteral("supportPanelRefreshButton"));
        connect(refresh, &QPushButton::clicked, this, [this] { loadData(false); });
        m_shell->setBody(new BillingErrorState(
            QStringLiteral("Support details are not ready yet"),
            QStringLiteral("Please refresh in a moment. Kelmar is still loading the right contact "
                           "path for your association."),
            refresh));
        return;
    }
    m_shell->setBody(buildContent(*m_data));
}

// Builds a new widget tree on every call, arranged by the current width. `data` refers to the
// page's own m_data and is only read while building; callbacks that live longer take a copy.
QWidget *InactiveUserSupportPage::buildContent(const InactiveUserSupportData &data) {
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("supportContent"));
    // Lets the column follow the width of the view, up to its maximum of 1800, instead of keeping
    // its size hint.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    column->setMaximumWidth(1800);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(20);
    layout->addWidget(buildHero());
    layout->addWidget(buildStatusStrip(data));
    const int w = width();
    if (w < headerRefreshWidth) {
        layout->addWidget(buildContactSection(data));
        layout->addWidget(buildMeaningSection());
        layout->addWidget(buildReassuranceSection());
    } else if (w < wideWidth) {
        layout->addWidget(buildContactSection(data));
        auto *row = new QHBoxLayout;
        row->addWidget(buildMeaningSection(), 1);
        row->addWidget(buildReassuranceSection(), 1);
        layout->addLayout(row);
    } else {
        auto *row = new QHBoxLayout;
        // The stretch factors 7 and 5 give the contact section about 58% of the row and the two
        // texts beside it the rest.
        row->addWidget(buildContactSection(data), 7);
        auto *side = new QVBoxLayout;
        side->addWidget(buildMeaningSection());
        side->addWidget(buildReassuranceSection());
        row->addLayout(side, 5);
        layout->addLayout(row);
    }
    // Takes up the spare height, so short content stays at the top instead of being spread over
    // the view.
    layout->addStretch();
    area->setWidget(column);
    return area;
}

QWidget *InactiveUserSupportPage::buildHero() {
    auto *hero = new QFrame;
    hero->setObjectName(QStringLiteral("supportHero"));
    // The selectors name the hero because QLabel is itself a QFrame: a bare QFrame rule would give
    // each label the background and the rounded corners as well.
    hero->setStyleSheet(QStringLiteral("QFrame#supportHero{background:#6D28D9;border-radius:28px;}"
                                       "QFrame#supportHero QLabel{color:white;}"));
    auto *layout = new QVBoxLayout(hero);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->addWidget(text(QStringLiteral("Workspace access paused"),
                           QStringLiteral("font-size:12px;font-weight:600;")));
    layout->addWidget(text(
        QStringLiteral("Your account is temporarily inactive"),
        QStringLiteral("font-size:%1px;font-weight:800;").arg(width() >= wideWidth ? 34 : 26)));
    layout->addWidget(text(QStringLiteral("Your association workspace is still there, your history "
                                          "is still safe, and your administrator can help you "
                                          "understand what changed.")));
    layout->addWidget(
        text(QStringLiteral("You cannot continue into the normal workspace until your "
                            "association administrator reactivates this account. Use "
                            "the contact options below to reach them directly.")));
    return hero;
}

QWidget *InactiveUserSupportPage::buildStatusStrip(const InactiveUserSupportData &data) {
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("Association"), data.associationName},
        {QStringLiteral("Your role"), readableRole(data.roleSlug)},
        {QStringLiteral("Primary contact"), data.adminName},
        {QStringLiteral("Workspace state"), QStringLiteral("Paused")}};
    // 48 is the column's left and right margin of 24 each. Four tiles fit in a row from a page
    // width of 1028, two from 668, and one below that: at 1000, 952 are left, which gives two.
    const int available = width() - 48;
    const int perRow = available >= 980 ? 4 : available >= 620 ? 2 : 1;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("supportStatusStrip"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // Fills the grid row by row: with two per row, the tile at index 3 lands in row 1, column 1.
    // That index is also the one drawn in red, so the workspace state must stay fourth in the
    // list.
    for (int i = 0; i < items.size(); ++i) {
        QWidget *tile =
            paused_access::summaryTile(QStringLiteral("supportSummaryTile"), items[i].first,
                                       items[i].second, QStringLiteral("font-size:12px;") + kMuted,
                                       i == 3 ? QStringLiteral("font-weight:700;color:#DC2626;")
                                              : QStringLiteral("font-weight:700;"));
        grid->addWidget(tile, i / perRow, i % perRow);
    }
    return box;
}

QWidget *InactiveUserSupportPage::buildContactSection(const InactiveUserSupportData &data) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(text(QStringLiteral("Contact the association administrator"), kTitle));
    layout->addWidget(text(QStringLiteral("Kelmar already knows who manages this association. "
                                          "Choose the fastest contact path below and ask what "
                                          "changed."),
                           kMuted));
    QPointer<InactiveUserSupportPage> self(this);
    // The callbacks hold their own copy, since `data` refers to m_data, which a later load() can
    // reassign while the cards are still on screen.
    const InactiveUserSupportData copy = data;
    // The value shown and the enabled state come from the same test, so a card without an address
    // shows the placeholder and cannot be tapped. The address may be the association's own, while
    // the greeting in the message still uses the administrator's name.
    auto *email = new SupportActionCard(
        QStringLiteral("✉"), QStringLiteral("Email your administrator"),
        data.hasEmailContact() ? data.preferredEmail()
                               : QStringLiteral("Email contact is not available yet"),
        QStringLiteral("Open your mail app with a ready-made subject and message you can edit "
                       "before sending."),
        data.hasEmailContact(),
        [self, copy] {
            if (self)
                self->launch(emailAddressFor(copy),
                             QStringLiteral("We could not open your email app."));
        },
        QStringLiteral("Open email"));
    auto *phone = new SupportActionCard(
        QStringLiteral("☎"), QStringLiteral("Call your administrator"),
        data.hasPhoneContact() ? data.preferredPhone()
                               : QStringLiteral("Phone contact is not available yet"),
        QStringLiteral("Open your phone dialer immediately so you can speak with the association "
                       "leadership directly."),
        data.hasPhoneContact(),
        [self, copy] {
            if (self)
                self->launch(phoneAddressFor(copy),
                             QStringLiteral("We could not open your phone dialer."));
        },
        QStringLiteral("Call now"));
    // The cards stand side by side from a width of 920 and are stacked below it; the equal stretch
    // factors give them the same share.
    auto *cards = new QBoxLayout(width() >= contactRowWidth ? QBoxLayout::LeftToRight
                                                            : QBoxLayout::TopToBottom);
    cards->addWidget(email, 1);
    cards->addWidget(phone, 1);
    layout->addLayout(cards);
    return new PremiumSurface(content);
}

QWidget *InactiveUserSupportPage::buildMeaningSection() {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(text(QStringLiteral("What this means"), kTitle));
    // The last point rests on load(): when it finds the account active, it opens the dashboard for
    // the role.
    layout->addWidget(bullets(
        {QStringLiteral("The account restriction is usually temporary and controlled by your "
                        "association administrator."),
         QStringLiteral("Your association records, history, and identity inside Kelmar remain safe "
                        "while access is paused."),
         QStringLiteral("Once your administrator reactivates you, a simple refresh here will take "
                        "you back into the workspace.")}));
    return new PremiumSurface(content);
}

QWidget *InactiveUserSupportPage::buildReassuranceSection() {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(text(QStringLiteral("Stay confident while they fix it"), kTitle));
    layout->addWidget(text(QStringLiteral("The account is paused, not lost. Your administrator can "
                                          "restore it, and Kelmar will bring you back the moment "
                                          "your status becomes active again."),
                           kMuted));
    layout->addWidget(bullets(
        {QStringLiteral("If your role is still valid, the administrator may only need to "
                        "reactivate your account in the association settings."),
         QStringLiteral("If you recently changed phone number or email, mention that in your "
                        "message so the administrator can confirm your identity quickly."),
         QStringLiteral("After your administrator restores access, tap Refresh here and Kelmar "
                        "will return you to your workspace automatically.")}));
    return new PremiumSurface(content);
}

// The message appears only when opening fails and there is a navigator above the page to show it.
void InactiveUserSupportPage::launch(const QUrl &url, const QString &failureText) {
    if (platform::urlLauncher().open(url))
        return;
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->showSnackBarMessage(failureText);
}

// The flag is set before anything is awaited, so a second click during the sign-out returns at
// once, and the render shows the button's busy state.
QCoro::Task<> InactiveUserSupportPage::logout() {
    if (m_isLoggingOut)
        co_return;
    m_isLoggingOut = true;
    render();
    auto signOutToLandingTask =
        paused_access::signOutToLanding(this, QStringLiteral("Support page"));
    // Nothing follows the wait, because the page may already have been removed when the sign-out
    // ends.
    co_await signOutToLandingTask;
}

} // namespace kelmar
