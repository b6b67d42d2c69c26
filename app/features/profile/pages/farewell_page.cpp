/*
 * Lays out the closing page shown after an account deletion: a centred, scrollable column with a
 * message and two ways onward. The page deletes nothing itself; it only states the result. One
 * button replaces the current navigation with the page for joining communities, and the other
 * opens the configured site address through the platform's launcher.
 */
#include "features/profile/pages/farewell_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/url_launcher.h"
#include "core/theme/material_icons.h"
#include "features/auth/onboarding_routes.h"
#include "features/profile/widgets/profile_style.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelmar::profile {

FarewellPage::FarewellPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FarewellPage"));
    const ProfileColors colors = profileColors(darkTheme());
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#FarewellPage{background:%1;}").arg(colors.background.name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    // Lets the content grow to the viewport's size. The stretches above and below the column then
    // centre it on a tall window, while a short one scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll->setWidget(content);
    auto *centre = new QVBoxLayout(content);
    centre->setContentsMargins(24, 32, 24, 32);
    centre->addStretch();
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    auto *badge = new QLabel;
    // The radius of 48 in the style below is half of this size, which makes the badge a circle;
    // change the two together.
    badge->setFixedSize(96, 96);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:rgba(245,158,11,0.15);border-radius:48px;"));
    badge->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("sentiment_dissatisfied"), 48, kAmber));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = textLabel(QStringLiteral("We're Sad to See You Go"), 26, colors.text, 700,
                            QStringLiteral("farewellTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *body =
        textLabel(QStringLiteral("Your account has been successfully deleted. All your data "
                                 "has been permanently removed from our system."),
                  15, colors.muted);
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body);
    auto *info = textLabel(
        QStringLiteral("You can join any association with the same email address in the future."),
        14, kAccent, 500, QStringLiteral("farewellInfo"));
    // Appended to the label's existing style, because setStyleSheet() replaces the whole sheet and
    // would lose the font and colour set by textLabel().
    info->setStyleSheet(info->styleSheet() +
                        QStringLiteral("background:rgba(124,58,237,0.1);border:1px solid "
                                       "rgba(124,58,237,0.3);border-radius:12px;padding:12px;"));
    column->addWidget(info);
    auto *find = filledButton(QStringLiteral("Find New Association"), kAccent,
                              QStringLiteral("farewellFindAssociation"));
    find->setIcon(core::MaterialIcons::icon(QStringLiteral("search"), Qt::white));
    connect(find, &QPushButton::clicked, this, [this] {
        // The next page is built only when there is a navigator to take it; otherwise the click
        // does nothing.
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pushAndRemoveUntil(auth::buildJoinCommunitiesPage(), {}, core::removeEveryRoute());
    });
    column->addWidget(find);
    auto *site = outlinedButton(QStringLiteral("Visit Kelmar Website"), kAccent,
                                QStringLiteral("farewellVisitWebsite"));
    site->setIcon(core::MaterialIcons::icon(QStringLiteral("language"), kAccent));
    connect(site, &QPushButton::clicked, this, [this] { _launchUrl(); });
    column->addWidget(site);
    auto *holder = new QWidget;
    holder->setMaximumWidth(480);
    // The widgets in this column have had no parent so far; installing the layout makes them
    // children of the holder, whose maximum width keeps the text lines short.
    holder->setLayout(column);
    centre->addWidget(holder, 0, Qt::AlignHCenter);
    centre->addStretch();
}

// An invalid address, one the launcher cannot open and a failed open all end in the same
// exception, which is caught here and only logged, so the page stays as it is.
void FarewellPage::_launchUrl() {
    try {
        const QUrl address = core::BackendClient::instance().config().siteUrl;
        platform::UrlLauncher &launcher = platform::urlLauncher();
        // The checks run left to right and stop at the first failure, so open() is reached only
        // with a valid address that canOpen() has accepted.
        if (!address.isValid() || !launcher.canOpen(address) || !launcher.open(address))
            throw std::runtime_error(("Could not launch " + address.toString()).toStdString());
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error launching URL: " + QString::fromUtf8(e.what());
    }
}

} // namespace kelmar::profile
