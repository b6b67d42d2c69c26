/*
 * Lays out the top bar and keeps its avatar in step with the signed-in user's super_admins row.
 * The constructor shows placeholder initials at once and then starts the asynchronous load, which
 * updates m_initials and m_avatarUrl and redraws through showAvatar(). A left click on the avatar
 * pushes the registered profile page, and the load runs again after that push completes. Both
 * coroutines hold a QPointer to the bar, since it may be destroyed while they wait.
 */
#include "features/super_admin/dashboard/console_top_bar.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QToolButton>

namespace kelmar::super_admin {

namespace {

// One factory shared by all bars, empty until registerProfilePage() runs; a later registration
// replaces it.
std::function<QWidget *()> &profilePage() {
    static std::function<QWidget *()> factory;
    return factory;
}

// A missing key, a JSON null or a non-string value gives an empty string, which initialsFrom()
// treats as no name.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

void registerProfilePage(std::function<QWidget *()> factory) {
    profilePage() = std::move(factory);
}

TopBar::TopBar(bool compact, std::function<void()> onMenu, QWidget *parent)
    : QWidget(parent)
    , m_network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("consoleTopBar"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    const core::AppPalette &p = core::AppTheme::current().palette();
    setStyleSheet(QStringLiteral("#consoleTopBar{border-bottom:1px solid %1;}")
                      .arg(p.cardBorder().name(QColor::HexArgb)));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(compact ? 8 : 24, 0, compact ? 12 : 24, 0);
    h->setSpacing(12);
    // Both conditions matter: the button's handler calls onMenu without testing it again.
    if (compact && onMenu) {
        auto *menu = new QToolButton;
        menu->setObjectName(QStringLiteral("consoleMenuButton"));
        menu->setAutoRaise(true);
        menu->setIcon(core::MaterialIcons::icon(QStringLiteral("menu"), p.onSurface));
        menu->setIconSize(QSize(24, 24));
        connect(menu, &QToolButton::clicked, this, [onMenu] { onMenu(); });
        h->addWidget(menu);
    }
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("consoleSearch"));
    search->setPlaceholderText(QStringLiteral("Search associations, users..."));
    search->addAction(core::MaterialIcons::icon(QStringLiteral("search"), p.mutedText()),
                      QLineEdit::LeadingPosition);
    if (!compact)
        search->setMaximumWidth(400);
    h->addWidget(search, 1);
    if (!compact)
        h->addStretch();
    auto *bell = new QToolButton;
    bell->setObjectName(QStringLiteral("consoleBell"));
    bell->setAutoRaise(true);
    QPixmap bellIcon =
        core::MaterialIcons::icon(QStringLiteral("notifications_outlined"), p.onSurface)
            .pixmap(24, 24);
    {
        // The red dot is always drawn: the bell has no counter yet.
        QPainter painter(&bellIcon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xEF, 0x44, 0x44));
        // Width divided by the pixel ratio gives the logical units the painter uses. A 48 pixel
        // wide pixmap at ratio 2 gives 48 / 2 - 8 = 16, so the dot spans 16 to 24 at the top
        // right.
        painter.drawEllipse(QRectF(bellIcon.width() / bellIcon.devicePixelRatio() - 8, 0, 8, 8));
    }
    // The block above ends the painter before the pixmap is copied into the icon.
    bell->setIcon(QIcon(bellIcon));
    bell->setIconSize(QSize(24, 24));
    h->addWidget(bell);
    m_avatar = new QLabel;
    m_avatar->setObjectName(QStringLiteral("consoleAvatar"));
    m_avatar->setFixedSize(36, 36);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so clicks are picked up in eventFilter().
    m_avatar->installEventFilter(this);
    h->addWidget(m_avatar);
    showAvatar();
    // The task is not awaited: it runs to its first wait, and the rest follows from the event loop
    // after the constructor has returned. m_avatar must therefore exist before this call.
    _loadSuperAdminData();
}

QString TopBar::initialsFrom(const QString &firstName, const QString &lastName,
                             const QString &current) {
    // "anna" and "berg" give "AB", and "anna" alone gives "A". A last name alone keeps `current`,
    // which on a reload is whatever the bar already shows.
    if (!firstName.isEmpty() && !lastName.isEmpty())
        return (firstName.left(1) + lastName.left(1)).toUpper();
    if (!firstName.isEmpty())
        return firstName.left(1).toUpper();
    return current;
}

bool TopBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Starts the coroutine without waiting, because an event filter has to answer at once.
        // Returning true then ends the handling of this release.
        _openProfile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TopBar::_openProfile() {
    QPointer<TopBar> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // Checked before the factory runs, so no page is built when there is nowhere to push it.
    if (!nav || !profilePage())
        co_return;
    QWidget *page = profilePage()();
    co_await nav->push(page);
    // The bar may have been deleted while the page was open, so `self` is tested before use.
    if (self)
        co_await self->_loadSuperAdminData();
}

QCoro::Task<> TopBar::_loadSuperAdminData() {
    QPointer<TopBar> self(this);
    // With no client or no signed-in user the load ends quietly and the avatar stays as it is.
    if (!core::BackendClient::hasInstance())
        co_return;
    core::BackendClient &client = core::BackendClient::instance();
    const std::optional<core::User> user = client.auth().currentUser();
    if (!user)
        co_return;
    try {
        const auto query = client.from(QStringLiteral("super_admins"))
                               .select(QStringLiteral("avatar_url, first_name, last_name"))
                               .eq(QStringLiteral("auth_user_id"), user->id);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        // Tested straight after the wait and before any member is touched. A missing row leaves
        // the old initials and picture.
        if (!row || !self)
            co_return;
        const QJsonValue avatar = row->value(QLatin1String("avatar_url"));
        // A null or non-string avatar_url clears the stored address, so a removed picture gives
        // way to initials.
        self->m_avatarUrl =
            avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt;
        self->m_initials =
            initialsFrom(textOf(*row, "first_name"), textOf(*row, "last_name"), self->m_initials);
        self->showAvatar();
    } catch (const std::exception &e) {
        // A failed query is only logged; it does not leave the coroutine, and the bar keeps what
        // it showed.
        qDebug().noquote() << "Error loading super admin data: " + QString::fromUtf8(e.what());
    }
}

// Sets the initials first and asks for the picture afterwards, so the label has content beforehand
// and keeps it when there is no address. The 18 pixel border radius is half of the 36 pixel label,
// which makes the ground a circle.
void TopBar::showAvatar() {
    m_avatar->setPixmap(QPixmap());
    m_avatar->setText(m_initials);
    // Violet initials on their tint, lighter on the dark theme's ground.
    m_avatar->setStyleSheet(QStringLiteral("background:rgba(124,58,237,0.2);color:%1;"
                                           "border-radius:18px;font-size:14px;font-weight:600;")
                                .arg(core::AppTheme::current().palette().isDark()
                                         ? QStringLiteral("#C4A1FF")
                                         : QStringLiteral("#7C3AED")));
    if (m_avatarUrl && !m_avatarUrl->isEmpty())
        NetworkImage::load(m_avatar, *m_avatarUrl, 18, m_network);
}

} // namespace kelmar::super_admin
