/*
 * Draws the profile page of the signed-in super admin and runs its edits, password change, picture
 * upload and logout. The page works on m_profile, a copy of the row held by the process-wide
 * controller; the load methods refresh that copy and applyState passes it to rebuild. rebuild
 * throws away the scroll area's content and builds it anew from the member flags, so a lasting
 * change is made in a member first and drawn second. Button states during a request are set in
 * place by showBusy instead. The coroutines hold a QPointer to the page and test it after a wait,
 * because the page can be closed meanwhile.
 */
#include "features/super_admin/profile/super_admin_profile_page.h"
#include "core/theme/app_theme.h"
#include "core/widgets/busy_spinner.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination.h"
#include "core/navigation/route.h"
#include "core/providers/provider_scope.h"
#include "core/providers/theme_provider.h"
#include "core/services/image_service.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme_follower.h"
#include "core/widgets/network_image.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/profile/super_admin_profile_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace kelmar::super_admin {

namespace {

// Gives an empty text for a null, missing or non-string column, so callers can test isEmpty()
// without looking at the JSON type.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The column's text, or `fallback` when it is null or missing (an empty text stays empty).
QString orWhenNull(const QJsonObject &row, const char *key, const QString &fallback) {
    // Unlike textOf, this keeps values that are not strings: a column holding the number 42 gives
    // "42", and only null or a missing key gives the fallback.
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return fallback;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// The trim takes away the joining space when one part is missing: no first name and "Lee" gives
// "Lee", and neither name gives an empty text, for which the callers show their own placeholder.
QString fullNameOf(const QJsonObject &row) {
    return (textOf(row, "first_name") + QLatin1Char(' ') + textOf(row, "last_name")).trimmed();
}

// Returns a frame without a parent; it gets one when the caller's layout takes it in. The frame's
// layout is a QVBoxLayout in every case, and the build methods rely on that when they cast
// frame->layout() to it. An empty title adds no heading row.
QFrame *card(const QString &title) {
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("profileCard"));
    // The #profileCard selector keeps the border on the frame itself; a rule without a selector
    // would also apply to the widgets inside it.
    frame->setStyleSheet(
        QStringLiteral("#profileCard{border:1px solid palette(mid);border-radius:16px;}"));
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(20, 20, 20, 20);
    if (!title.isEmpty())
        v->addWidget(
            membership_ui::styledLabel(title, QStringLiteral("font-size:16px;font-weight:700;")));
    return frame;
}

// The colour goes into the style sheet as written, so it has to be a valid style sheet colour such
// as "#7C3AED". The name becomes the object name, by which the second showBusy finds the button
// later.
QPushButton *filledButton(const QString &name, const QString &text, const char *color) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                    "border-radius:10px;padding:10px 16px;}"
                                    "QPushButton:disabled{background:#C4B5FD;}")
                         .arg(QString::fromLatin1(color)));
    return b;
}

// A cancel button and its action, both off while `busy`; the action shows the busy spinner in
// place of `actionText` meanwhile. Set in place, so that what the form holds stays as typed.
void showBusy(QPushButton *cancel, QPushButton *action, bool busy, const QString &actionText) {
    // Either pointer may be null, which is what findChild returns when the form with that button
    // is not on the page; that half is then skipped.
    if (cancel)
        cancel->setEnabled(!busy);
    if (action) {
        action->setEnabled(!busy);
        BusySpinner::showInButton(action, busy, actionText);
    }
}

// Looks the buttons up by object name at the moment of the call instead of keeping pointers to
// them. A rebuild during a request replaces the buttons, and the lookup then reaches the new ones.
// The names must match those given where the form is built.
void showBusy(QWidget *within, const QString &cancelName, const QString &actionName, bool busy,
              const QString &actionText) {
    if (within)
        showBusy(within->findChild<QPushButton *>(cancelName),
                 within->findChild<QPushButton *>(actionName), busy, actionText);
}

// The two equal buttons under a form: an outlined "Cancel" and the filled action, both off while
// `busy`; the action shows the busy spinner meanwhile.
void addFormButtons(QVBoxLayout *v, QObject *context, bool busy, const QString &cancelName,
                    std::function<void()> onCancel, const QString &actionName,
                    const QString &actionText, std::function<void()> onAction) {
    // The busy flag is applied while building too, so a form rebuilt in the middle of a request
    // comes back with its buttons off. Both connections use `context` as receiver and end when
    // either the button or the context is destroyed.
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(cancelName);
    QObject::connect(cancel, &QPushButton::clicked, context, std::move(onCancel));
    auto *action = filledButton(actionName, actionText, "#7C3AED");
    showBusy(cancel, action, busy, actionText);
    QObject::connect(action, &QPushButton::clicked, context, std::move(onAction));
    // Equal stretch factors give both buttons the same share of the width.
    buttons->addWidget(cancel, 1);
    buttons->addWidget(action, 1);
    v->addLayout(buttons);
}

// Shows only the first line of the exception text: "Timeout\nmore detail" becomes "Error uploading
// image: Timeout". The other lines would stretch the snack bar.
void showUploadError(QWidget *context, const std::exception &e) {
    membership_ui::showColoredSnackBar(
        context,
        QStringLiteral("Error uploading image: ") + QString::fromUtf8(e.what()).section('\n', 0, 0),
        membership_ui::kRed, std::chrono::seconds(4), QStringLiteral("profileSnack"));
}

} // namespace

// Builds the parts that stay for the page's whole life (bar, scroll area, veil, blur, reveal
// animation), then draws a first state and starts the load. The order matters: syncVeil needs the
// veil and the blur, onScroll needs both title effects, and rebuild needs the scroll area, so
// these calls come last.
SuperAdminProfilePage::SuperAdminProfilePage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminProfilePage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The bar is made once and is not part of rebuild, which replaces only the scroll area's
    // content. The text in m_compactName is therefore updated separately, in applyState.
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 16, 8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("profileBack"));
    back->setAutoRaise(true);
    core::followTheme(back, [back] {
        back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"),
                                                core::AppTheme::current().palette().onSurface));
    });
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    row->addWidget(back);
    auto *titleArea = new QWidget;
    // The fixed height keeps the bar from changing size when onScroll hides the title or the
    // compact row.
    titleArea->setFixedHeight(40);
    auto *stack = new QHBoxLayout(titleArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_title = membership_ui::styledLabel(QStringLiteral("My Profile"),
                                         QStringLiteral("font-size:19px;font-weight:700;"),
                                         QStringLiteral("profileTitle"), false);
    // The label owns its effect from here on. onScroll casts graphicsEffect() back to
    // QGraphicsOpacityEffect without a check, so this widget and m_compactRow must keep an effect
    // of exactly this type.
    m_title->setGraphicsEffect(new QGraphicsOpacityEffect(m_title));
    stack->addWidget(m_title);
    m_compactRow = new QWidget;
    m_compactRow->setObjectName(QStringLiteral("profileCompactRow"));
    auto *compact = new QHBoxLayout(m_compactRow);
    compact->setContentsMargins(0, 0, 0, 0);
    m_compactName = new QLabel;
    m_compactName->setTextFormat(Qt::PlainText);
    compact->addWidget(m_compactName);
    m_compactRow->setGraphicsEffect(new QGraphicsOpacityEffect(m_compactRow));
    stack->addWidget(m_compactRow);
    row->addWidget(titleArea, 1);
    v->addWidget(bar);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { onScroll(value); });
    v->addWidget(m_scroll, 1);
    m_network = new QNetworkAccessManager(this);
    // The veil is a direct child outside the layout, so it can lie over the bar and the content
    // alike; resizeEvent has to keep its size equal to the page's.
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("profileVeil"));
    // Lets this plain widget paint the background that syncVeil sets through the style sheet.
    m_veil->setAttribute(Qt::WA_StyledBackground);
    // The blur sits on the scroll area only, so the bar stays sharp under the veil's tint.
    m_blur = new QGraphicsBlurEffect(m_scroll);
    m_blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    m_scroll->setGraphicsEffect(m_blur);
    m_reveal = new QVariantAnimation(this);
    m_reveal->setStartValue(0.0);
    m_reveal->setEndValue(1.0);
    m_reveal->setDuration(500);
    m_reveal->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_reveal, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { syncVeil(v.toDouble()); });
    // Reached only when the animation runs to its end; stopping it early does not emit finished.
    // Code that cuts the reveal short must therefore clear m_loading and call syncVeil itself, as
    // applyState does.
    connect(m_reveal, &QVariantAnimation::finished, this, [this] {
        m_loading = false;
        syncVeil(1.0);
    });
    syncVeil(0.0);
    // The scroll bar reports changes only, so the opacities for the starting position have to be
    // set by hand.
    onScroll(0);
    rebuild();
    // The load starts on the next turn of the event loop, after the constructor has returned,
    // because a QCoro coroutine runs at once up to its first wait and would otherwise work on a
    // page still being constructed.
    QTimer::singleShot(0, this, [this] { _openingLoad(); });
}

// Takes the first letters of the first two words, not of the first and last: "ana maria lopez"
// gives "AM". A single word gives one letter, "ana" becoming "A", and an empty name gives "SA".
QString SuperAdminProfilePage::initialsOf(const QString &fullName) {
    if (fullName.isEmpty())
        return QStringLiteral("SA");
    const QStringList parts = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return fullName.left(1).toUpper();
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}

// The owner flag wins over access_level, and it counts only as a real JSON true; the text "true"
// does not make an owner. The level is compared in lower case, so "Support" gives "Platform
// Support". A null or unknown level ends as "Platform Administrator".
QString SuperAdminProfilePage::accessLabel(const QJsonObject &profile) {
    const QJsonValue owner = profile.value(QLatin1String("is_platform_owner"));
    if (owner.isBool() && owner.toBool())
        return QStringLiteral("Platform Owner");
    const QString level = orWhenNull(profile, "access_level", QStringLiteral("admin")).toLower();
    if (level == QLatin1String("support"))
        return QStringLiteral("Platform Support");
    if (level == QLatin1String("auditor"))
        return QStringLiteral("Platform Auditor");
    return QStringLiteral("Platform Administrator");
}

// Returns an empty text when the value is not a string or not an ISO date, so callers that want a
// placeholder test the value first. "2024-03-05T14:30:00+02:00" becomes "05/03/2024 at 12:30", or
// "05/03/2024" with dateOnly; without the offset the time would read 14:30.
QString SuperAdminProfilePage::formatDateTime(const QJsonValue &value, bool dateOnly) {
    if (!value.isString())
        return {};
    QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    // A text with an offset is shown in UTC, a text without one as written.
    if (at.timeSpec() != Qt::LocalTime)
        at = at.toUTC();
    const QString date = at.toString(QStringLiteral("dd/MM/yyyy"));
    return dateOnly ? date : date + QStringLiteral(" at ") + at.toString(QStringLiteral("HH:mm"));
}

SuperAdminProfilePage::PasswordCheck
SuperAdminProfilePage::checkPasswordForm(const QString &current, const QString &next,
                                         const QString &confirmation) {
    // Stops at the first failure, so one message shows at a time. The number in the result is the
    // index of the field at fault, in the order of m_passwords and m_passwordErrors. A new
    // password of "abc1234" has 7 characters and gives field 1, even if the confirmation differs
    // as well.
    if (current.isEmpty())
        return {0, QStringLiteral("Current password is required")};
    if (next.isEmpty())
        return {1, QStringLiteral("New password is required")};
    if (next.size() < 8)
        return {1, QStringLiteral("Password must be at least 8 characters")};
    if (next != confirmation)
        return {2, QStringLiteral("Passwords do not match")};
    // The default result means the form passed; _changePassword reads a negative field as no
    // error.
    return {};
}

// Gives the opacities of the large title and of the compact row for a scroll offset. The change
// runs from offset 70 to 120, and the title fades 1.5 times as fast. At 80, t is 0.2 and e is
// 0.488, so the title is at 0.268 and the row at 0.488; at 95, e is 0.875, the title has reached 0
// and the row is at 0.875.
QPair<qreal, qreal> SuperAdminProfilePage::appBarOpacities(qreal offset) {
    const qreal t = qBound(0.0, (offset - 70) / 50, 1.0);
    const qreal e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    return {qBound(0.0, 1 - 1.5 * e, 1.0), e};
}

void SuperAdminProfilePage::onScroll(int offset) {
    const auto [title, compact] = appBarOpacities(offset);
    static_cast<QGraphicsOpacityEffect *>(m_title->graphicsEffect())->setOpacity(title);
    static_cast<QGraphicsOpacityEffect *>(m_compactRow->graphicsEffect())->setOpacity(compact);
    // A fully transparent widget would still take its share of the row, so it is hidden and the
    // other one gets the whole width.
    m_title->setVisible(title > 0);
    m_compactRow->setVisible(compact > 0);
}

void SuperAdminProfilePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout manages the veil, so without this it would keep its old size and leave part of the
    // page uncovered.
    m_veil->setGeometry(rect());
    // Rebuilds only when the width crosses kWideFrom, not on every step of a resize; rebuild
    // stores the new side in m_wide.
    if ((width() >= kWideFrom) != m_wide)
        rebuild();
}

// Two paths: a row already kept by the controller is shown at once and refreshed behind it, while
// a first load waits under the veil and ends with the reveal. Both read the controller's state
// again after the wait, since that is where the fetched row arrives.
QCoro::Task<> SuperAdminProfilePage::_openingLoad() {
    QPointer<SuperAdminProfilePage> self(this);
    SuperAdminProfileController &controller = SuperAdminProfileController::instance();
    try {
        // Noted before the wait, because after it the state may be loaded on both paths and would
        // no longer tell them apart.
        const bool kept = controller.state().isLoaded;
        if (kept) {
            m_profile = controller.state().profile;
            m_loading = false;
            applyState();
            co_await controller.refreshInBackground();
        } else {
            co_await controller.ensureLoaded();
        }
        if (!self)
            co_return;
        self->m_profile = controller.state().profile;
        self->m_loadError.clear();
        if (kept || !self->m_loading) {
            self->m_loading = false;
            self->applyState();
        } else {
            // The first load's row shows through the veil as its blur clears; the veil takes
            // the pointer until it has gone.
            self->applyState();
            self->m_reveal->start();
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading super admin profile: " + QString::fromUtf8(e.what());
        // With a kept row m_loading is already false here, so a failed background refresh goes to
        // the log only and the page goes on showing the kept row. The error view is for a first
        // load that has nothing to show.
        if (!self || !self->m_loading)
            co_return;
        // The veil lifts and the failure is said, with a way to try again.
        self->m_reveal->stop();
        self->m_loading = false;
        self->m_loadError = QString::fromUtf8(e.what());
        self->applyState();
    }
}

// Reloads after an edit and serves the Retry button. It catches its own exceptions, so callers may
// start it without awaiting it, and a failed reload is not taken for a failure of the write before
// it. On failure m_profile and m_loadError stay as they were, which leaves the Retry button in
// place.
QCoro::Task<> SuperAdminProfilePage::_loadUserData() {
    QPointer<SuperAdminProfilePage> self(this);
    try {
        auto refreshManuallyTask = SuperAdminProfileController::instance().refreshManually();
        co_await refreshManuallyTask;
        if (!self)
            co_return;
        self->m_profile = SuperAdminProfileController::instance().state().profile;
        self->m_loadError.clear();
        self->applyState();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading super admin profile: " + QString::fromUtf8(e.what());
    }
}

// Sets veil and blur for a reveal between 0 (fully covered) and 1 (clear). m_loading decides
// whether the veil is there at all, so callers change that flag before they call this.
void SuperAdminProfilePage::syncVeil(qreal reveal) {
    m_veil->setVisible(m_loading);
    // The effect is switched off rather than left at radius 0, so that the scroll area is painted
    // directly again.
    m_blur->setEnabled(m_loading && reveal < 1.0);
    if (!m_loading)
        return;
    // Keeps the veil above its sibling widgets, so that it covers them and gets the pointer events
    // meant for them. Halfway through, at reveal 0.5, the blur radius is 8 and the tint's opacity
    // 0.100.
    m_veil->raise();
    // Qt's blur radius is about twice the Gaussian's sigma of 8.
    m_blur->setBlurRadius(2.0 * 8.0 * (1.0 - reveal));
    const bool dark =
        core::ProviderScope::root().read(core::themeModeProvider).mode() == core::ThemeMode::Dark;
    const int tint = dark ? 0 : 255;
    // The first arg fills all three %1 places, giving black in dark mode and white in light mode.
    m_veil->setStyleSheet(QStringLiteral("#profileVeil{background:rgba(%1,%1,%1,%2);}")
                              .arg(tint)
                              .arg(0.2 * (1.0 - reveal), 0, 'f', 3));
}

// Brings the whole page in line with m_profile, m_loading and m_loadError: the veil, the name in
// the bar and the content. Call it after changing any of these; rebuild alone leaves the veil and
// the bar's name untouched.
void SuperAdminProfilePage::applyState() {
    if (!m_loading)
        m_reveal->stop();
    // While loading, the veil keeps the stage the animation has reached, so a call in the middle
    // of the reveal does not make it jump back.
    syncVeil(m_loading ? m_reveal->currentValue().toDouble() : 1.0);
    const QString name = fullNameOf(m_profile);
    m_compactName->setText(initialsOf(name) + QStringLiteral("  ") +
                           (name.isEmpty() ? QStringLiteral("Super Admin") : name));
    rebuild();
}

// Builds the new content completely before setWidget deletes the old one. buildSecurity depends on
// this order, as it copies typed passwords out of the old fields. Pointers to widgets inside the
// content must not be used across a call of this method unless the build sets them again.
void SuperAdminProfilePage::rebuild() {
    m_wide = width() >= kWideFrom;
    // Read before the content is replaced, so that a rebuild caused by a toggle or a finished
    // request leaves the reader at the same place. The scroll bar limits the restored value to its
    // range.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 8, 24, 24);
    // A load error takes the place of all cards, so none of them is drawn from a row that never
    // came.
    if (!m_loadError.isEmpty()) {
        auto *error = new QWidget;
        error->setObjectName(QStringLiteral("profileLoadError"));
        auto *e = new QVBoxLayout(error);
        e->addWidget(membership_ui::styledLabel(m_loadError, QStringLiteral("color:#EF4444;")));
        auto *retry = new QPushButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("profileRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { _loadUserData(); });
        e->addWidget(retry, 0, Qt::AlignLeft);
        outer->addWidget(error);
        outer->addStretch();
        m_scroll->setWidget(content);
        return;
    }
    auto *columns = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(16);
    left->addWidget(buildHeader());
    left->addWidget(buildInfoCard());
    auto *right = new QVBoxLayout;
    right->setSpacing(16);
    right->addWidget(buildSecurity());
    right->addWidget(buildPreferences());
    right->addWidget(buildActions());
    // In two columns the stretch keeps the cards of the shorter column at the top at their natural
    // height; stacked in one column they need no filler.
    if (m_wide) {
        left->addStretch();
        right->addStretch();
    }
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns);
    outer->addStretch();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Draws either the view or the edit form, depending on m_editing.
QWidget *SuperAdminProfilePage::buildHeader() {
    QFrame *frame = card(QString());
    // Fades only when the mode differs from the one drawn last. The first build has nothing to
    // compare with, and a rebuild for a resize or a theme change keeps the mode, so neither fades.
    if (m_headerShown && *m_headerShown != m_editing) {
        // The mode that takes over fades in: the view on an ease-out, the form on an ease-in.
        auto *fade = new QGraphicsOpacityEffect(frame);
        fade->setOpacity(0.0);
        frame->setGraphicsEffect(fade);
        auto *in = new QVariantAnimation(frame);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        in->setDuration(kHeaderFadeMs);
        in->setEasingCurve(m_editing ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
        connect(in, &QVariantAnimation::valueChanged, fade,
                [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
        // Taking the effect off deletes it and lets the card be painted directly again. The
        // animation is a child of the frame, so a rebuild in the middle of the fade removes both
        // together.
        connect(in, &QVariantAnimation::finished, frame,
                [frame] { frame->setGraphicsEffect(nullptr); });
        in->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_headerShown = m_editing;
    auto *v = static_cast<QVBoxLayout *>(frame->layout());
    const QString name = fullNameOf(m_profile);
    if (!m_editing) {
        auto *row = new QHBoxLayout;
        auto *avatar = new QToolButton;
        avatar->setObjectName(QStringLiteral("profileAvatar"));
        avatar->setFixedSize(72, 72);
        // Drawn from m_uploading, so the button stays off and keeps its spinner through any
        // rebuild during an upload.
        avatar->setEnabled(!m_uploading);
        BusySpinner::showInButton(avatar, m_uploading, initialsOf(name), QColor(0x7C, 0x3A, 0xED));
        avatar->setToolTip(QStringLiteral("Change picture"));
        avatar->setStyleSheet(
            QStringLiteral("QToolButton{background:rgba(124,58,237,0.2);color:#7C3AED;"
                           "border:none;border-radius:36px;font-size:24px;"
                           "font-weight:700;}"));
        const QString address = textOf(m_profile, "avatar_url");
        // The picture would cover the button's own content, so it is left out during an upload to
        // let the spinner show. Without an address the initials stay visible.
        if (!address.isEmpty() && !m_uploading) {
            auto *picture = new QLabel(avatar);
            picture->setGeometry(0, 0, 72, 72);
            // Lets clicks pass through the label to the avatar button beneath; the badge needs the
            // same.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            NetworkImage::load(picture, address, 36, m_network);
        }
        // The camera badge at its lower right says the picture can be changed.
        auto *badge = new QLabel(avatar);
        badge->setObjectName(QStringLiteral("profileCameraBadge"));
        // 48 plus 24 is 72, so the badge ends exactly at the button's lower right corner. It is
        // created after the picture and therefore lies above it.
        badge->setGeometry(48, 48, 24, 24);
        badge->setAlignment(Qt::AlignCenter);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setStyleSheet(QStringLiteral("background:#7C3AED;border:2px solid white;"
                                            "border-radius:12px;"));
        badge->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("photo_camera"), 12, Qt::white));
        connect(avatar, &QToolButton::clicked, this, [this] { _updateProfileImage(); });
        row->addWidget(avatar, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(membership_ui::styledLabel(
            name.isEmpty() ? QStringLiteral("Super Admin") : name,
            QStringLiteral("font-size:20px;font-weight:700;"), QStringLiteral("profileName")));
        texts->addWidget(membership_ui::styledLabel(
            orWhenNull(m_profile, "job_title", QStringLiteral("Platform Super Admin")),
            QStringLiteral("color:#6B7280;"), QStringLiteral("profileJobTitle")));
        const QJsonValue owner = m_profile.value(QLatin1String("is_platform_owner"));
        auto *role = new QHBoxLayout;
        role->setSpacing(6);
        auto *verified = new QLabel;
        verified->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("verified"), 16, QColor(0x10, 0xB9, 0x81)));
        role->addWidget(verified);
        role->addWidget(membership_ui::styledLabel(
            owner.isBool() && owner.toBool() ? QStringLiteral("Platform Owner")
                                             : QStringLiteral("Platform Administrator"),
            QStringLiteral("color:#10B981;font-weight:600;"), QStringLiteral("profileRole")));
        // The small green pill with its shield.
        auto *pill = new QFrame;
        pill->setObjectName(QStringLiteral("profileFullAccess"));
        pill->setStyleSheet(QStringLiteral("#profileFullAccess{background:rgba(16,185,129,0.12);"
                                           "border-radius:10px;}"));
        auto *p = new QHBoxLayout(pill);
        p->setContentsMargins(8, 2, 8, 2);
        p->setSpacing(4);
        auto *shield = new QLabel;
        shield->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("shield"), 12, QColor(0x04, 0x78, 0x57)));
        p->addWidget(shield);
        p->addWidget(membership_ui::styledLabel(QStringLiteral("Full Access"),
                                                QStringLiteral("color:#047857;font-size:11px;"
                                                               "font-weight:700;")));
        role->addWidget(pill);
        role->addStretch(1);
        texts->addLayout(role);
        row->addLayout(texts, 1);
        v->addLayout(row);
        auto *edit = new QPushButton(QStringLiteral("Edit Profile"));
        edit->setObjectName(QStringLiteral("editProfileButton"));
        connect(edit, &QPushButton::clicked, this, [this] {
            m_editing = true;
            rebuild();
        });
        v->addWidget(edit);
        return frame;
    }
    // The position in this table is the index in m_fields, and _saveChanges reads these indices
    // into the members of SuperAdminProfileEdit in order. A field moved or inserted here has to be
    // moved there too, or texts end up in the wrong column.
    const struct {
        const char *name, *label, *hint, *column;
    } fields[] = {{"editFirstName", "First Name", "", "first_name"},
                  {"editLastName", "Last Name", "", "last_name"},
                  {"editPhone", "Phone Number", "+1 234 567 8900", "phone"},
                  {"editJobTitle", "Job Title", "Platform Super Admin", "job_title"},
                  {"editDepartment", "Department", "Kelmar Platform Operations", "department"}};
    for (int i = 0; i < 5; ++i) {
        v->addWidget(new QLabel(QString::fromLatin1(fields[i].label)));
        // Each build fills the form from m_profile, which typing does not touch; that is why
        // Cancel only has to leave the edit mode.
        auto *input = new QLineEdit(textOf(m_profile, fields[i].column));
        input->setObjectName(QString::fromLatin1(fields[i].name));
        input->setPlaceholderText(QString::fromLatin1(fields[i].hint));
        m_fields[i] = input;
        v->addWidget(input);
    }
    v->addWidget(membership_ui::styledLabel(
        QStringLiteral("Email cannot be changed. Contact system administrator for assistance."),
        QStringLiteral("font-style:italic;font-size:12px;color:#6B7280;")));
    addFormButtons(
        v, this, m_saving, QStringLiteral("cancelEditButton"),
        [this] {
            m_editing = false;
            rebuild();
        },
        QStringLiteral("saveProfileButton"), QStringLiteral("Save Changes"),
        [this] { _saveChanges(); });
    return frame;
}

// Builds a fixed list of read-only rows from m_profile. Each value label is named "info_" plus the
// row's title, for example "info_Job Title", so changing a title changes the object name as well.
QWidget *SuperAdminProfilePage::buildInfoCard() {
    QFrame *frame = card(QString());
    auto *v = static_cast<QVBoxLayout *>(frame->layout());
    const QString name = fullNameOf(m_profile);
    // Only the first eight characters of the id are shown: "3f2a9c10-77b4" appears as "3f2a9c10".
    // An id that is not a string gives "N/A".
    const QJsonValue id = m_profile.value(QLatin1String("id"));
    const struct {
        const char *icon, *title, *caption;
        QString value;
    } rows[] = {
        {"person", "Full Name", "Personal information",
         name.isEmpty() ? QStringLiteral("Not set") : name},
        {"email", "Email address", "Primary email", orWhenNull(m_profile, "email", QString())},
        {"phone", "Phone number", "Contact number",
         orWhenNull(m_profile, "phone", QStringLiteral("Not set"))},
        {"work", "Job Title", "Position",
         orWhenNull(m_profile, "job_title", QStringLiteral("Platform Super Admin"))},
        {"business", "Department", "Organization unit",
         orWhenNull(m_profile, "department", QStringLiteral("Kelmar Platform Operations"))},
        {"admin_panel_settings", "Access Level", "Permission level", accessLabel(m_profile)},
        {"numbers", "Admin ID", "Unique identifier",
         id.isString() ? id.toString().left(8) : QStringLiteral("N/A")},
        {"login", "Last Login", "Recent activity",
         m_profile.value(QLatin1String("last_login_at")).isString()
             ? formatDateTime(m_profile.value(QLatin1String("last_login_at")))
             : QStringLiteral("Never")},
        {"calendar_today", "Admin Since", "Account created",
         m_profile.value(QLatin1String("created_at")).isString()
             ? formatDateTime(m_profile.value(QLatin1String("created_at")), true)
             : QStringLiteral("Unknown")},
    };
    for (const auto &r : rows) {
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QString::fromLatin1(r.icon), QColor(0x7C, 0x3A, 0xED))
                .pixmap(20, 20));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(membership_ui::styledLabel(QString::fromLatin1(r.title),
                                                    QStringLiteral("font-weight:600;")));
        texts->addWidget(membership_ui::styledLabel(
            QString::fromLatin1(r.caption), QStringLiteral("font-size:11px;color:#6B7280;")));
        texts->addWidget(membership_ui::styledLabel(
            r.value, QString(), QStringLiteral("info_") + QString::fromLatin1(r.title)));
        row->addLayout(texts, 1);
        v->addLayout(row);
    }
    return frame;
}

// Shows when the password was last changed and, while m_passwordOpen is set, the form to change
// it. Typed texts and error messages are carried over from the previous fields, so a rebuild for a
// resize or a theme change does not empty an open form.
QWidget *SuperAdminProfilePage::buildSecurity() {
    QFrame *frame = card(QStringLiteral("Security"));
    auto *v = static_cast<QVBoxLayout *>(frame->layout());
    const QJsonValue changed = m_profile.value(QLatin1String("password_changed_at"));
    v->addWidget(membership_ui::styledLabel(QStringLiteral("Password Last Changed"),
                                            QStringLiteral("font-weight:600;")));
    v->addWidget(membership_ui::styledLabel(changed.isString() ? formatDateTime(changed)
                                                               : QStringLiteral("Never changed"),
                                            QString(), QStringLiteral("passwordChangedAt")));
    auto *toggle = new QPushButton(QStringLiteral("Change Password"));
    toggle->setObjectName(QStringLiteral("changePasswordToggle"));
    toggle->setToolTip(QStringLiteral("Update your account password"));
    toggle->setIcon(core::MaterialIcons::icon(m_passwordOpen ? QStringLiteral("expand_less")
                                                             : QStringLiteral("expand_more"),
                                              core::AppTheme::current().palette().onSurface));
    connect(toggle, &QPushButton::clicked, this, [this] {
        m_passwordOpen = !m_passwordOpen;
        rebuild();
    });
    v->addWidget(toggle);
    if (!m_passwordOpen)
        return frame;
    // The positions 0, 1 and 2 are the field numbers that checkPasswordForm returns, so this order
    // and the numbers there belong together.
    const struct {
        const char *name, *label, *hint;
    } fields[] = {{"currentPasswordField", "Current Password", ""},
                  {"newPasswordField", "New Password", "Minimum 8 characters"},
                  {"confirmNewPasswordField", "Confirm New Password", ""}};
    for (int i = 0; i < 3; ++i) {
        v->addWidget(new QLabel(QString::fromLatin1(fields[i].label)));
        // m_passwords[i] still points to the field of the content being replaced, which lives
        // until rebuild calls setWidget. The text has to be read here, before the entry is
        // overwritten below. A null entry means there was no earlier field, and the new one starts
        // empty.
        const QString kept = m_passwords[i] ? m_passwords[i]->text() : QString();
        auto *input = new QLineEdit(kept);
        input->setObjectName(QString::fromLatin1(fields[i].name));
        input->setEchoMode(QLineEdit::Password);
        input->setPlaceholderText(QString::fromLatin1(fields[i].hint));
        // The eye at its end shows or hides what was typed.
        const QColor muted = core::AppTheme::current().palette().mutedText();
        QAction *eye =
            input->addAction(core::MaterialIcons::icon(QStringLiteral("visibility_off"), muted),
                             QLineEdit::TrailingPosition);
        eye->setObjectName(QString::fromLatin1(fields[i].name) + QStringLiteral("Eye"));
        eye->setToolTip(QStringLiteral("Show password"));
        // Reads the mode before changing it, so `hidden` describes the state before the click, and
        // the icon and tooltip follow the new one. A rebuilt field starts hidden again, because
        // the echo mode is not carried over.
        connect(eye, &QAction::triggered, input, [input, eye, muted] {
            const bool hidden = input->echoMode() == QLineEdit::Password;
            input->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            eye->setIcon(core::MaterialIcons::icon(
                hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), muted));
            eye->setToolTip(hidden ? QStringLiteral("Hide password")
                                   : QStringLiteral("Show password"));
        });
        v->addWidget(input);
        const QString keptError = m_passwordErrors[i] ? m_passwordErrors[i]->text() : QString();
        auto *error = membership_ui::styledLabel(
            keptError, QStringLiteral("color:#EF4444;font-size:12px;"),
            QString::fromLatin1(fields[i].name) + QStringLiteral("Error"));
        // An empty message label is hidden so that it leaves no gap under its field.
        error->setVisible(!keptError.isEmpty());
        v->addWidget(error);
        m_passwords[i] = input;
        m_passwordErrors[i] = error;
    }
    addFormButtons(
        v, this, m_changing, QStringLiteral("cancelPasswordButton"),
        [this] {
            // Texts and messages are emptied before the section closes, since a build with the
            // section open copies whatever the old fields hold.
            for (int i = 0; i < 3; ++i) {
                m_passwords[i]->clear();
                m_passwordErrors[i]->clear();
            }
            m_passwordOpen = false;
            rebuild();
        },
        QStringLiteral("changePasswordButton"), QStringLiteral("Change Password"),
        [this] { _changePassword(); });
    return frame;
}

QWidget *SuperAdminProfilePage::buildPreferences() {
    QFrame *frame = card(QStringLiteral("Preferences"));
    auto *v = static_cast<QVBoxLayout *>(frame->layout());
    // The mode is read anew on each build; the card keeps no copy, so the switch and its caption
    // agree with the provider when drawn.
    const bool dark =
        core::ProviderScope::root().read(core::themeModeProvider).mode() == core::ThemeMode::Dark;
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(
        membership_ui::styledLabel(QStringLiteral("Theme"), QStringLiteral("font-weight:600;")));
    texts->addWidget(membership_ui::styledLabel(
        dark ? QStringLiteral("Dark mode enabled") : QStringLiteral("Light mode enabled"),
        QStringLiteral("color:#6B7280;"), QStringLiteral("themeState")));
    row->addLayout(texts, 1);
    auto *toggle = new QCheckBox;
    toggle->setObjectName(QStringLiteral("themeSwitch"));
    toggle->setChecked(dark);
    // clicked comes from the user's action and not from setChecked, so drawing the current mode
    // does not toggle it.
    connect(toggle, &QCheckBox::clicked, this, [this] {
        core::ProviderScope::root().read(core::themeModeProvider).toggleTheme();
        // A rebuild deletes this very check box, so it is put off to the next turn of the event
        // loop, when the click has been fully handled. It also renews the icons and texts that
        // took their colours from the theme while being built.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    row->addWidget(toggle);
    v->addLayout(row);
    return frame;
}

QWidget *SuperAdminProfilePage::buildActions() {
    QFrame *frame = card(QStringLiteral("Account Actions"));
    auto *v = static_cast<QVBoxLayout *>(frame->layout());
    auto *logout = new QPushButton(QStringLiteral("Logout"));
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setIcon(core::MaterialIcons::icon(QStringLiteral("logout"),
                                              core::AppTheme::current().palette().onSurface));
    // Drawn from m_loggingOut, so a rebuild during a sign-out does not switch the button on again.
    logout->setEnabled(!m_loggingOut);
    connect(logout, &QPushButton::clicked, this, [this] { _logout(); });
    v->addWidget(logout);
    v->addWidget(membership_ui::styledLabel(
        QStringLiteral("Super Admin accounts cannot be deleted. Contact system administrator for "
                       "account management."),
        QStringLiteral("background:rgba(59,130,246,0.08);border-radius:10px;padding:10px;")));
    return frame;
}

// Checks the names, writes the row, leaves the edit mode and reloads. On failure the form stays
// open with its texts, because neither m_editing nor the content is touched, and only the buttons
// come back.
QCoro::Task<> SuperAdminProfilePage::_saveChanges() {
    if (m_saving)
        co_return;
    QPointer<SuperAdminProfilePage> self(this);
    // The texts are copied before the first wait, so the write does not depend on the fields still
    // being there later.
    const SuperAdminProfileEdit edit{m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(),
                                     m_fields[3]->text(), m_fields[4]->text()};
    // Names are trimmed for the test, so one made of blanks alone counts as missing. Nothing is
    // sent in that case, and m_saving is not yet set.
    if (edit.firstName.trimmed().isEmpty() || edit.lastName.trimmed().isEmpty()) {
        membership_ui::showColoredSnackBar(
            this, QStringLiteral("First name and last name are required"), membership_ui::kRed,
            std::chrono::seconds(4), QStringLiteral("profileSnack"));
        co_return;
    }
    // This helper captures the plain `this`, so after each wait it may be called only once `self`
    // has been tested.
    const auto saving = [this](bool on) {
        m_saving = on;
        showBusy(this, QStringLiteral("cancelEditButton"), QStringLiteral("saveProfileButton"), on,
                 QStringLiteral("Save Changes"));
    };
    saving(true);
    try {
        co_await SuperAdminProfileController::updateProfile(edit);
        if (!self)
            co_return;
        saving(false);
        // Cleared before the reload, because the rebuild at the end of a successful reload is what
        // swaps the form for the view.
        self->m_editing = false;
        co_await self->_loadUserData();
        co_return;
    } catch (const std::exception &e) {
        if (self)
            membership_ui::showColoredSnackBar(
                self, QStringLiteral("Error: ") + core::errorMessage(e), membership_ui::kRed,
                std::chrono::seconds(4), QStringLiteral("profileSnack"));
    }
    if (self)
        saving(false);
}

// Runs in a fixed order: check the form, prove the current password by signing in with it, set the
// new one, stamp the time, then reload. Form errors and a refused sign-in appear under a field;
// other failures go to the snack bar.
QCoro::Task<> SuperAdminProfilePage::_changePassword() {
    if (m_changing)
        co_return;
    QPointer<SuperAdminProfilePage> self(this);
    const QString current = m_passwords[0]->text();
    const QString next = m_passwords[1]->text();
    // Messages from the previous try are removed first, so that only the outcome of this one is
    // shown.
    for (QLabel *error : m_passwordErrors) {
        error->clear();
        error->hide();
    }
    const PasswordCheck check = checkPasswordForm(current, next, m_passwords[2]->text());
    if (check.field >= 0) {
        m_passwordErrors[check.field]->setText(check.message);
        m_passwordErrors[check.field]->show();
        co_return;
    }
    const auto changing = [this](bool on) {
        m_changing = on;
        showBusy(this, QStringLiteral("cancelPasswordButton"),
                 QStringLiteral("changePasswordButton"), on, QStringLiteral("Change Password"));
    };
    changing(true);
    core::AuthClient &auth = core::BackendClient::instance().auth();
    const std::optional<core::User> user = auth.currentUser();
    try {
        // Signing in needs the account's email. The exception goes to the outer catch, which shows
        // "Failed to change password: User not found" and turns the buttons on again.
        if (!user || user->email.isEmpty())
            throw std::runtime_error("User not found");
        // This inner try keeps the sign-in apart from the steps after it: when it fails, the
        // method ends here with a message at the first field, and no change of password is sent.
        try {
            QCoro::Task<core::AuthResponse> signingIn =
                auth.signInWithPassword(user->email, current);
            co_await signingIn;
        } catch (...) {
            if (self) {
                changing(false);
                self->m_passwordErrors[0]->setText(QStringLiteral("Current password is incorrect"));
                self->m_passwordErrors[0]->show();
            }
            co_return;
        }
        core::UserAttributes change;
        change.password = next;
        // The server re-checks it as well: a password session only sets a new password
        // together with the one it replaces.
        change.currentPassword = current;
        QCoro::Task<core::User> updating = auth.updateUser(change);
        co_await updating;
        // Comes after the update, so a change the server refuses does not move
        // password_changed_at. It also comes before the test of `self`, so the time is recorded
        // even if the page was closed meanwhile.
        co_await SuperAdminProfileController::stampPasswordChange();
        if (!self)
            co_return;
        membership_ui::showColoredSnackBar(self, QStringLiteral("Password changed successfully"),
                                           membership_ui::kGreen, std::chrono::seconds(4),
                                           QStringLiteral("profileSnack"));
        for (QLineEdit *field : self->m_passwords)
            field->clear();
        self->m_passwordOpen = false;
        changing(false);
        // Not awaited, as nothing here depends on its result; the reload brings the new time into
        // the card and, by its rebuild, closes the form.
        self->_loadUserData();
        co_return;
    } catch (const std::exception &e) {
        if (self)
            membership_ui::showColoredSnackBar(
                self, QStringLiteral("Failed to change password: ") + QString::fromUtf8(e.what()),
                membership_ui::kRed, std::chrono::seconds(4), QStringLiteral("profileSnack"));
    }
    if (self)
        changing(false);
}

// Picks a picture, stores it and shows it. Picking and storing have separate try blocks, because
// m_uploading is set only between them: a failed pick has no upload state to undo.
QCoro::Task<> SuperAdminProfilePage::_updateProfileImage() {
    if (m_uploading)
        co_return;
    QPointer<SuperAdminProfilePage> self(this);
    std::optional<QByteArray> picked;
    try {
        picked = co_await ImageService::pickAndCompressImage();
    } catch (const std::exception &e) {
        if (self)
            showUploadError(self, e);
        co_return;
    }
    // An empty result means that no picture was chosen, and the page is left as it is, without a
    // message.
    if (!self || !picked)
        co_return;
    self->m_uploading = true;
    self->rebuild();
    try {
        QCoro::Task<std::optional<QString>> replacing =
            SuperAdminProfileController::replaceAvatar(*picked);
        const std::optional<QString> address = co_await replacing;
        if (self && address) {
            // Puts the new address into the page's own row, so the rebuild below can show the new
            // picture without waiting for the reload. Without an address, which means no session,
            // the old picture stays.
            self->m_profile.insert(QStringLiteral("avatar_url"), *address);
            self->_loadUserData();
        }
    } catch (const std::exception &e) {
        if (self)
            showUploadError(self, e);
    }
    // Reached after success, failure and a missing address alike, so the avatar button comes back
    // in each case.
    if (self) {
        self->m_uploading = false;
        self->rebuild();
    }
}

// Only asks for confirmation; _signOut does the work when the sheet's Logout button is clicked.
// While a sign-out is running no second sheet is opened.
QCoro::Task<> SuperAdminProfilePage::_logout() {
    if (m_loggingOut)
        co_return;
    QPointer<SuperAdminProfilePage> self(this);
    // Without a navigator there is nothing to show the sheet on, so the method ends before it
    // creates any widget.
    QPointer<core::AppNavigator> nav(core::AppNavigator::of(this));
    if (!nav)
        co_return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("logoutSheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(24, 20, 24, 24);
    v->addWidget(membership_ui::styledLabel(QStringLiteral("Logout"),
                                            QStringLiteral("font-size:18px;font-weight:700;")),
                 0, Qt::AlignHCenter);
    auto *text = membership_ui::styledLabel(
        QStringLiteral("Are you sure you want to logout from Super Admin dashboard?"), QString());
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("logoutCancel"));
    auto *confirm =
        filledButton(QStringLiteral("logoutConfirm"), QStringLiteral("Logout"), "#F59E0B");
    // The sheet is the receiver of both connections, so they end with it. The confirm handler
    // tests `self` as well, because the sheet is not part of the page's own content and the page
    // may have gone first.
    connect(cancel, &QPushButton::clicked, sheet, [sheet] { membership_ui::closePopup(sheet); });
    connect(confirm, &QPushButton::clicked, sheet, [self, sheet] {
        if (self)
            self->_signOut(sheet);
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    v->addLayout(buttons);
    QCoro::Task<QVariant> shown = nav->showBottomSheet(sheet);
    co_await shown;
}

// Takes the sheet as a QPointer because it can be closed during the wait; it is then null and the
// steps for it are skipped.
QCoro::Task<> SuperAdminProfilePage::_signOut(QPointer<QWidget> sheet) {
    if (m_loggingOut)
        co_return;
    QPointer<SuperAdminProfilePage> self(this);
    // Looked up before the wait, while `this` is certain to exist. Afterwards the page may be
    // gone, and the way to the landing page must not depend on it.
    QPointer<core::AppNavigator> nav(core::AppNavigator::of(this));
    // The sheet stays open with its spinner, and both its buttons and the page's are off, until
    // the sign-out has ended.
    m_loggingOut = true;
    // Changed in place, without a rebuild; later rebuilds get the same state from m_loggingOut.
    if (auto *logout = findChild<QPushButton *>(QStringLiteral("logoutButton")))
        logout->setEnabled(false);
    showBusy(sheet, QStringLiteral("logoutCancel"), QStringLiteral("logoutConfirm"), true,
             QStringLiteral("Logout"));
    // The in-memory caches are emptied before the sign-out request is sent, not once it has ended.
    UiCacheManager::clearAllInMemoryUiCaches();
    QCoro::Task<> signingOut = core::BackendClient::instance().auth().signOut();
    co_await signingOut;
    // The sheet is closed before the routes are replaced, while the page it was opened from can
    // still be underneath it.
    if (sheet)
        membership_ui::closePopup(sheet);
    // A completed sign-out always ends on the landing page, whatever became of this page.
    if (nav)
        nav->pushAndRemoveUntil(core::buildAuthDestination(core::AuthDestination{}), {},
                                core::removeEveryRoute());
    // Replacing every route can destroy this page, so the flag is reset only if the page is still
    // there.
    if (self)
        self->m_loggingOut = false;
}

} // namespace kelmar::super_admin
