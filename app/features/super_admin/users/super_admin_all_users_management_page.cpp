#include "features/super_admin/users/super_admin_all_users_management_page.h"

#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/network_image.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/users/super_admin_user_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

// The looks of the page's labels, pills, cards and avatars, set once on the center and on each
// dialog.
const QString kSheet = QStringLiteral(
    "QLabel[look=\"bold\"]{font-weight:700;}"
    "QLabel[look=\"semibold\"]{font-weight:600;}"
    "QLabel[look=\"muted\"]{color:#6B7280;}"
    "QLabel[look=\"small\"]{color:#6B7280;font-size:12px;}"
    "QLabel[look=\"heading\"]{font-size:18px;font-weight:700;}"
    "QLabel[look=\"title\"]{font-size:22px;font-weight:700;}"
    "QLabel[look=\"value\"]{font-size:20px;font-weight:700;}"
    "QLabel[tone]{border-radius:10px;padding:2px 8px;font-size:11px;font-weight:600;}"
    "QLabel[tone=\"green\"]{background:rgba(16,185,129,0.12);color:#10B981;}"
    "QLabel[tone=\"red\"]{background:rgba(239,68,68,0.12);color:#EF4444;}"
    "QLabel[tone=\"amber\"]{background:rgba(245,158,11,0.12);color:#F59E0B;}"
    "QLabel[tone=\"slate\"]{background:rgba(100,116,139,0.12);color:#64748B;}"
    "QLabel[tone=\"violet\"]{background:rgba(124,58,237,0.12);color:#7C3AED;}"
    "QLabel[tone=\"chip\"]{background:rgba(55,65,81,0.08);color:#374151;}"
    "QLabel[avatar]{background:rgba(124,58,237,0.15);color:#7C3AED;font-weight:700;}"
    "QLabel[avatar=\"44\"]{border-radius:22px;}"
    "QLabel[avatar=\"64\"]{border-radius:32px;}"
    "QFrame[card=\"true\"]{border:1px solid #E5E7EB;border-radius:14px;}"
    "QFrame#userCard{border:1px solid #E5E7EB;border-radius:14px;}"
    "QFrame#userCard[selected=\"true\"]{border:2px solid #7C3AED;}"
    "QPushButton[action=\"true\"]:disabled{color:#9CA3AF;background:#F3F4F6;}");

const QList<QPair<SuperAdminUserFilter, QString>> kFilters{
    {SuperAdminUserFilter::all, "All users"},
    {SuperAdminUserFilter::active, "Active"},
    {SuperAdminUserFilter::inactive, "Inactive"},
    {SuperAdminUserFilter::suspended, "Suspended"},
    {SuperAdminUserFilter::disabled, "Disabled"},
    {SuperAdminUserFilter::underReview, "Under review"},
    {SuperAdminUserFilter::verified, "Verified"},
    {SuperAdminUserFilter::unverified, "Unverified"},
    {SuperAdminUserFilter::paidPlan, "Paid plan"},
    {SuperAdminUserFilter::freePlan, "Free plan"},
    {SuperAdminUserFilter::recentlyCreated, "Recently created"},
    {SuperAdminUserFilter::recentlyActive, "Recently active"},
    {SuperAdminUserFilter::paymentParticipants, "Payment participants"}};

const QList<QPair<QString, QString>> kSorts{{"newest", "Newest"},
                                            {"oldest", "Oldest"},
                                            {"name", "Name"},
                                            {"last_active", "Last active"},
                                            {"role", "Role"}};

const QColor kAccent{0x7C, 0x3A, 0xED};
const QColor kMuted{0x6B, 0x72, 0x80};

// The tone of a status colour or chip, as the sheet names it.
QString toneOf(const QColor &color) {
    static const QHash<QRgb, QString> tones{{QColor(0x10, 0xB9, 0x81).rgb(), "green"},
                                            {QColor(0xEF, 0x44, 0x44).rgb(), "red"},
                                            {QColor(0xF5, 0x9E, 0x0B).rgb(), "amber"},
                                            {QColor(0x64, 0x74, 0x8B).rgb(), "slate"},
                                            {QColor(0x37, 0x41, 0x51).rgb(), "chip"}};
    return tones.value(color.rgb(), QStringLiteral("violet"));
}

QLabel *pill(const QString &text, const QColor &color, const QString &name = {}) {
    auto *l = new QLabel(text);
    l->setObjectName(name.isEmpty() ? QStringLiteral("statusPill") : name);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("tone", toneOf(color));
    return l;
}

// A label in one of the center's looks (see kSheet): one style sheet for the whole page is
// much cheaper than one per label.
QLabel *plain(const QString &text, const char *look, const QString &name = {}, bool wrap = true) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (*look)
        l->setProperty("look", QString::fromLatin1(look));
    return l;
}

QLabel *avatar(const SuperAdminUserSummary &user, int side, QNetworkAccessManager *network) {
    const QString name = user.name();
    auto *l = new QLabel(name.isEmpty() ? QStringLiteral("U") : name.left(1).toUpper());
    l->setObjectName(QStringLiteral("userAvatar"));
    l->setFixedSize(side, side);
    l->setAlignment(Qt::AlignCenter);
    l->setProperty("avatar", side);
    if (user.avatarUrl)
        NetworkImage::load(l, *user.avatarUrl, side / 2, network);
    return l;
}

QFrame *card(const QString &name) {
    auto *f = new QFrame;
    f->setObjectName(name);
    f->setProperty("card", true);
    return f;
}

void snack(QWidget *context, const QString &text) {
    if (core::AppNavigator *nav = core::AppNavigator::of(context))
        nav->showSnackBarMessage(text);
}

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SuperAdminStateError &e) {
        return e.message();
    } catch (const core::BackendException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return withoutBadState(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QWidget *failurePanel(const QString &name, const QString &title, const QString &error,
                      const QString &retryName, std::function<void()> retry) {
    auto *failure = new QWidget;
    failure->setObjectName(name);
    auto *f = new QVBoxLayout(failure);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::icon(QStringLiteral("error_outline"), membership_ui::kRed)
                        .pixmap(40, 40));
    f->addWidget(icon, 0, Qt::AlignHCenter);
    f->addWidget(plain(title, "bold"), 0, Qt::AlignHCenter);
    QLabel *message = plain(withoutBadState(error), "", name + QStringLiteral("Error"));
    message->setAlignment(Qt::AlignCenter);
    message->setMaximumHeight(message->fontMetrics().lineSpacing() * 3 + 4);
    f->addWidget(message, 0, Qt::AlignHCenter);
    auto *button = new QPushButton(QStringLiteral("Retry"));
    button->setObjectName(retryName);
    QObject::connect(button, &QPushButton::clicked, failure, std::move(retry));
    f->addWidget(button, 0, Qt::AlignHCenter);
    return failure;
}

QWidget *section(const QString &title, QWidget *body) {
    auto *w = card(QStringLiteral("detailsSection"));
    auto *v = new QVBoxLayout(w);
    v->addWidget(plain(title, "bold"));
    v->addWidget(body);
    return w;
}

QWidget *historyRow(const SuperAdminUserActivity &entry, const QString &name) {
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::icon(QStringLiteral("history"), kMuted).pixmap(18, 18));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plain(entry.title, "semibold"));
    texts->addWidget(
        plain(entry.detail + QStringLiteral(" \u2022 ") + _date(entry.createdAt), "small"));
    h->addLayout(texts, 1);
    return row;
}

// A field of a dialog that is 5 lines high (6 on narrow windows) and grows with its text to 8.
QPlainTextEdit *growingField(const QString &name, const QString &hint, bool narrow) {
    auto *field = new QPlainTextEdit;
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    const int line = field->fontMetrics().lineSpacing();
    const int minLines = narrow ? 6 : 5;
    const auto fit = [field, line, minLines] {
        const int lines = qBound(minLines, int(field->document()->size().height()), 8);
        field->setFixedHeight(line * lines + 16);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    field->setFixedHeight(line * minLines + 16);
    return field;
}

// The dialog's width: at most `maximum`, or the window's width minus 20 below 700 pixels.
void sizeDialog(QWidget *dialog, QWidget *context, int maximum) {
    const QWidget *window = context ? context->window() : nullptr;
    const int width = window ? window->width() : maximum;
    const int cap = width < 700 ? width - 20 : maximum;
    dialog->setMaximumWidth(cap);
    dialog->setMinimumWidth(qMin(cap, 420));
}

bool narrowWindow(QWidget *context) {
    const QWidget *window = context ? context->window() : nullptr;
    return window && window->width() < 700;
}

// A card that runs `onPress` when it is clicked (its tick box keeps its own clicks).
class PressableFrame final : public QFrame {
public:
    explicit PressableFrame(std::function<void()> onPress)
        : m_onPress(std::move(onPress)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onPress)
            m_onPress();
    }

private:
    std::function<void()> m_onPress;
};

// The details of one user, watched while the panel lives.
class UserDetailsPanel final : public QWidget {
public:
    UserDetailsPanel(QString userId, bool compact, QWidget *host, std::function<void()> refresh,
                     QNetworkAccessManager *network)
        : m_host(host)
        , m_userId(std::move(userId))
        , m_compact(compact)
        , m_refresh(std::move(refresh))
        , m_network(network) {
        setObjectName(QStringLiteral("userDetails"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_watch = core::ProviderScope::root().watch(superAdminUserDetailsProvider(m_userId), this,
                                                    [this] { sync(); });
        sync();
    }

    QCoro::Task<> _status(SuperAdminUserSummary user, QString status) {
        QPointer<UserDetailsPanel> self(this);
        const QString title = QStringLiteral("Confirm ") + user_read::humanize(status);
        const QString hint = QStringLiteral("Reason required for Super Admin audit history");
        const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
        if (!self || !reason || reason->trimmed().isEmpty())
            co_return;
        const std::function<void()> refresh = m_refresh;
        const QPointer<QWidget> page = m_host;
        try {
            const SuperAdminUserService service;
            co_await service.updateUserStatus(*reason, status, user.id);
            if (refresh)
                refresh();
            if (page)
                snack(page, QStringLiteral("User status updated."));
        } catch (...) {
            if (page)
                snack(page, QStringLiteral("Unable to update user: ") +
                                errorText(std::current_exception()));
        }
    }

    QCoro::Task<> _verify(SuperAdminUserSummary user, bool verified) {
        QPointer<UserDetailsPanel> self(this);
        const QString title =
            verified ? QStringLiteral("Verify user") : QStringLiteral("Unverify user");
        const QString hint = QStringLiteral("Short reason for audit history");
        const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
        if (!self || !reason || reason->trimmed().isEmpty())
            co_return;
        const std::function<void()> refresh = m_refresh;
        const QPointer<QWidget> page = m_host;
        try {
            const SuperAdminUserService service;
            co_await service.setUserVerification(*reason, user.id, verified);
            if (refresh)
                refresh();
        } catch (...) {
            if (page)
                snack(page, QStringLiteral("Unable to update user: ") +
                                errorText(std::current_exception()));
        }
    }

    QCoro::Task<> _notice(SuperAdminUserSummary user) {
        QPointer<UserDetailsPanel> self(this);
        const std::optional<std::pair<QString, QString>> notice = co_await _noticeDialog(this);
        if (!self || !notice)
            co_return;
        const std::function<void()> refresh = m_refresh;
        const QPointer<QWidget> page = m_host;
        try {
            const SuperAdminUserService service;
            co_await service.sendPlatformNotice(notice->second, notice->first, user.id);
            if (refresh)
                refresh();
            if (page)
                snack(page, QStringLiteral("Notice sent."));
        } catch (...) {
            if (page)
                snack(page, QStringLiteral("Unable to send notice: ") +
                                errorText(std::current_exception()));
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const int perRow = width() >= 620 ? 3 : 2;
        if (m_actions && perRow != m_actionsPerRow)
            layoutActions(perRow);
    }

private:
    void sync() {
        const core::AsyncValue<SuperAdminUserDetails> &state =
            core::ProviderScope::root().read(superAdminUserDetailsProvider(m_userId));
        while (QLayoutItem *item = m_layout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        m_actions = nullptr;
        m_actionButtons.clear();
        if (state.hasError() && !state.isLoading()) {
            const QString id = m_userId;
            m_layout->addWidget(failurePanel(QStringLiteral("detailsFailure"),
                                             QStringLiteral("Unable to load user intelligence."),
                                             state.error(), QStringLiteral("detailsRetry"), [id] {
                                                 core::ProviderScope::root().invalidate(
                                                     superAdminUserDetailsProvider(id));
                                             }));
            return;
        }
        if (!state.hasValue()) {
            auto *box = card(QStringLiteral("detailsLoading"));
            auto *v = new QVBoxLayout(box);
            auto *spinner = new QProgressBar;
            spinner->setRange(0, 0);
            spinner->setMaximumWidth(140);
            v->addWidget(spinner, 0, Qt::AlignCenter);
            m_layout->addWidget(box);
            return;
        }
        build(state.value());
    }

    void build(const SuperAdminUserDetails &d) {
        const SuperAdminUserSummary &u = d.summary;
        // Header.
        auto *header = card(QStringLiteral("detailsHeader"));
        auto *h = new QHBoxLayout(header);
        h->addWidget(avatar(u, 64, m_network), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(plain(u.name(), "heading", QStringLiteral("detailsName")));
        texts->addWidget(plain(u.email, "muted", QString(), false));
        auto *pills = new QHBoxLayout;
        pills->addWidget(pill(user_read::humanize(u.roleSlug), kAccent));
        pills->addWidget(pill(user_read::humanize(u.status), _statusColor(u.status, u.isActive),
                              "detailsStatus"));
        pills->addStretch();
        texts->addLayout(pills);
        h->addLayout(texts, 1);
        m_layout->addWidget(header);

        // Intelligence grid: tiles of 150 px in as many columns as fit.
        auto *grid = new QWidget;
        auto *g = new QHBoxLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        auto *flow = new QGridLayout;
        const struct {
            const char *label;
            int value;
        } tiles[] = {{"Payments", u.paymentCount}, {"Attendance", u.attendanceCount},
                     {"Votes", u.voteCount},       {"Live meetings", u.liveMeetingCount},
                     {"Docs", d.documentCount},    {"Unread", d.unreadNotifications}};
        const int perRow = m_compact ? 2 : 3;
        for (int i = 0; i < 6; ++i) {
            auto *tile = card(QStringLiteral("tile_") + QString::fromLatin1(tiles[i].label));
            tile->setFixedWidth(150);
            auto *t = new QVBoxLayout(tile);
            t->addWidget(
                plain(QString::number(tiles[i].value), "value", QStringLiteral("tileValue")));
            t->addWidget(plain(QString::fromLatin1(tiles[i].label), "muted"));
            flow->addWidget(tile, i / perRow, i % perRow);
        }
        g->addLayout(flow);
        g->addStretch();
        m_layout->addWidget(grid);

        // Actions.
        m_actions = card(QStringLiteral("actionPanel"));
        const bool restored = u.status == QLatin1String("active") && u.isActive;
        const struct {
            QString label;
            bool enabled;
            std::function<void()> run;
        } actions[] = {
            {QStringLiteral("Reactivate"), !restored,
             [this, u] {
                 _status(u, QStringLiteral("active"));
             }},
            {QStringLiteral("Suspend"), !u.isSuspended(),
             [this, u] {
                 _status(u, QStringLiteral("suspended"));
             }},
            {QStringLiteral("Disable"), !u.isDisabled(),
             [this, u] {
                 _status(u, QStringLiteral("disabled"));
             }},
            {QStringLiteral("Review"), !u.isUnderReview(),
             [this, u] {
                 _status(u, QStringLiteral("under_review"));
             }},
            {u.isEmailVerified ? QStringLiteral("Unverify") : QStringLiteral("Verify"), true,
             [this, u] {
                 _verify(u, !u.isEmailVerified);
             }},
            {QStringLiteral("Send notice"), true,
             [this, u] {
                 _notice(u);
             }},
        };
        for (const auto &a : actions) {
            auto *b = new QPushButton(a.label);
            b->setObjectName(QStringLiteral("action_") + a.label);
            b->setEnabled(a.enabled);
            b->setProperty("action", true);
            connect(b, &QPushButton::clicked, this, a.run);
            m_actionButtons << b;
        }
        auto *actionsLayout = new QVBoxLayout(m_actions);
        actionsLayout->addWidget(plain(QStringLiteral("Moderation actions"), "bold"));
        m_actionGrid = new QGridLayout;
        actionsLayout->addLayout(m_actionGrid);
        m_actionsPerRow = 0;
        layoutActions(width() >= 620 ? 3 : 2);
        m_layout->addWidget(m_actions);

        // Association relationship.
        auto *relation = new QWidget;
        auto *r = new QVBoxLayout(relation);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(plain(u.associationName, "semibold", QStringLiteral("relationName")));
        r->addWidget(plain(user_read::humanize(u.roleSlug) + QStringLiteral(" \u2022 ") +
                               u.planName + QStringLiteral(" \u2022 ") +
                               user_read::humanize(u.associationStatus),
                           "muted", QStringLiteral("relationLine")));
        auto *open = new QPushButton(QStringLiteral("Open association center"));
        open->setObjectName(QStringLiteral("openAssociationCenter"));
        // Hidden until the associations center is part of the console.
        open->setVisible(bool(consolePage(2)));
        connect(open, &QPushButton::clicked, this, [this] {
            const ConsolePageFactory factory = consolePage(2);
            core::AppNavigator *nav = core::AppNavigator::of(this);
            if (factory && nav)
                nav->push(factory());
        });
        r->addWidget(open, 0, Qt::AlignLeft);
        m_layout->addWidget(section(QStringLiteral("Association relationship"), relation));

        // Risk signals.
        auto *risks = new QWidget;
        auto *rv = new QVBoxLayout(risks);
        rv->setContentsMargins(0, 0, 0, 0);
        for (const QString &signal : d.riskSignals) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("riskSignal"));
            auto *rh = new QHBoxLayout(row);
            rh->setContentsMargins(0, 2, 0, 2);
            auto *icon = new QLabel;
            icon->setPixmap(
                core::MaterialIcons::icon(QStringLiteral("shield"), kAccent).pixmap(18, 18));
            rh->addWidget(icon, 0, Qt::AlignTop);
            auto *t = new QVBoxLayout;
            t->addWidget(plain(signal, "", QStringLiteral("riskText")));
            t->addWidget(plain(QStringLiteral("Operational monitoring"), "small"));
            rh->addLayout(t, 1);
            rv->addWidget(row);
        }
        m_layout->addWidget(section(QStringLiteral("Risk & abuse signals"), risks));

        const auto history = [](const QList<SuperAdminUserActivity> &entries, int shown,
                                const QString &rowName, const QString &empty) {
            auto *w = new QWidget;
            auto *v = new QVBoxLayout(w);
            v->setContentsMargins(0, 0, 0, 0);
            if (entries.isEmpty())
                v->addWidget(plain(empty, "muted", rowName + QStringLiteral("Empty")));
            for (int i = 0; i < entries.size() && i < shown; ++i)
                v->addWidget(historyRow(entries[i], rowName));
            return w;
        };
        m_layout->addWidget(
            section(QStringLiteral("Recent activity"),
                    history(d.recentActivity, 5, QStringLiteral("activityRow"),
                            QStringLiteral("No recent activity found for this user."))));
        m_layout->addWidget(
            section(QStringLiteral("Moderation audit trail"),
                    history(d.moderationTrail, 6, QStringLiteral("trailRow"),
                            QStringLiteral("No Super Admin moderation action recorded yet."))));
    }

    void layoutActions(int perRow) {
        m_actionsPerRow = perRow;
        for (int i = 0; i < m_actionButtons.size(); ++i) {
            m_actionGrid->removeWidget(m_actionButtons[i]);
            m_actionGrid->addWidget(m_actionButtons[i], i / perRow, i % perRow);
        }
    }

    QPointer<QWidget> m_host;
    QString m_userId;
    bool m_compact;
    std::function<void()> m_refresh;
    QNetworkAccessManager *m_network;
    QVBoxLayout *m_layout;
    core::Subscription m_watch;
    QWidget *m_actions = nullptr;
    QGridLayout *m_actionGrid = nullptr;
    QList<QPushButton *> m_actionButtons;
    int m_actionsPerRow = 0;
};

} // namespace

QColor _statusColor(const QString &status, bool isActive) {
    if (!isActive && status == QLatin1String("active"))
        return QColor(0x64, 0x74, 0x8B);
    const QString s = status.toLower();
    if (s == QLatin1String("active"))
        return QColor(0x10, 0xB9, 0x81);
    if (s == QLatin1String("suspended") || s == QLatin1String("disabled") ||
        s == QLatin1String("banned"))
        return QColor(0xEF, 0x44, 0x44);
    if (s == QLatin1String("under_review") || s == QLatin1String("investigation"))
        return QColor(0xF5, 0x9E, 0x0B);
    return kAccent;
}

QString _date(const std::optional<QDateTime> &at) {
    if (!at)
        return QStringLiteral("Not recorded");
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(at->toLocalTime(), QStringLiteral("MMM d, yyyy"));
}

QCoro::Task<std::optional<QString>> _reasonDialog(QWidget *context, QString title, QString hint) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("reasonDialog"));
    dialog->setStyleSheet(kSheet);
    sizeDialog(dialog, context, 620);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    v->addWidget(plain(title, "heading", QStringLiteral("reasonTitle")));
    QPlainTextEdit *field = growingField(QStringLiteral("reasonText"), hint, narrowWindow(context));
    v->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("reasonCancel"));
    cancel->setFlat(true);
    auto *confirm = new QPushButton(QStringLiteral("Confirm"));
    confirm->setObjectName(QStringLiteral("reasonConfirm"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog); });
    // A list, so that a blank reason is still a result.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, field] {
        membership_ui::closePopup(dialog, QStringList{field->toPlainText()});
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    v->addLayout(buttons);
    const QVariant result = co_await nav->showDialog(dialog);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toStringList().value(0);
}

QCoro::Task<std::optional<std::pair<QString, QString>>> _noticeDialog(QWidget *context) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("noticeDialog"));
    dialog->setStyleSheet(kSheet);
    sizeDialog(dialog, context, 640);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    v->addWidget(plain(QStringLiteral("Send platform notice"), "heading"));
    v->addWidget(new QLabel(QStringLiteral("Title")));
    auto *title = new QLineEdit(QStringLiteral("Important platform notice"));
    title->setObjectName(QStringLiteral("noticeTitle"));
    v->addWidget(title);
    v->addWidget(new QLabel(QStringLiteral("Message")));
    QPlainTextEdit *message =
        growingField(QStringLiteral("noticeMessage"), QString(), narrowWindow(context));
    v->addWidget(message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("noticeCancel"));
    cancel->setFlat(true);
    auto *send = new QPushButton(QStringLiteral("Send"));
    send->setObjectName(QStringLiteral("noticeSend"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog); });
    QObject::connect(send, &QPushButton::clicked, dialog, [dialog, title, message] {
        const QString t = title->text().trimmed();
        const QString m = message->toPlainText().trimmed();
        if (t.isEmpty() || m.isEmpty())
            return;
        membership_ui::closePopup(dialog, QStringList{t, m});
    });
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    v->addLayout(buttons);
    const QVariant result = co_await nav->showDialog(dialog);
    const QStringList texts = result.toStringList();
    if (!result.isValid() || texts.size() != 2)
        co_return std::nullopt;
    co_return std::make_pair(texts[0], texts[1]);
}

// The center ---------------------------------------------------------------------------------

AllUsersCenter::AllUsersCenter(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("allUsersCenter"));
    setStyleSheet(kSheet);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<AllUsersCenter> self(this);
    m_body = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            core::ProviderScope::root().invalidate(superAdminUsersProvider(self->_query()));
        co_return;
    });
    v->addWidget(m_body);
    watchQuery();
}

AllUsersCenter::~AllUsersCenter() {
    delete m_searchDebounce;
}

SuperAdminUserQuery AllUsersCenter::_query() const {
    SuperAdminUserQuery q;
    q.page = m_page;
    q.search = m_search;
    q.filter = m_filter;
    q.sort = m_sort;
    return q;
}

void AllUsersCenter::watchQuery() {
    m_watch = core::ProviderScope::root().watch(superAdminUsersProvider(_query()), this,
                                                [this] { sync(); });
    sync();
}

void AllUsersCenter::_onSearchChanged(const QString &text) {
    m_typed = text;
    delete m_searchDebounce;
    auto *timer = new QObject(this);
    m_searchDebounce = timer;
    platform::clock().singleShot(kSearchPause, timer, [this, timer] {
        timer->deleteLater();
        m_search = m_typed;
        m_page = 0;
        m_selectedIds.clear();
        m_searchFocused = true;
        watchQuery();
    });
}

void AllUsersCenter::_toggleSelected(const QString &userId, bool ticked) {
    if (ticked && !m_selectedIds.contains(userId))
        m_selectedIds << userId;
    else if (!ticked)
        m_selectedIds.removeAll(userId);
    sync();
}

void AllUsersCenter::_refreshCurrent() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(superAdminUsersProvider(_query()));
    if (m_selectedUserId)
        scope.invalidate(superAdminUserDetailsProvider(*m_selectedUserId));
}

void AllUsersCenter::setFilter(SuperAdminUserFilter filter) {
    m_filter = filter;
    m_page = 0;
    m_selectedIds.clear();
    watchQuery();
}

void AllUsersCenter::setSort(const QString &sort) {
    m_sort = sort;
    m_page = 0;
    watchQuery();
}

void AllUsersCenter::setPage(int page) {
    m_page = qMax(0, page);
    m_selectedIds.clear();
    watchQuery();
}

void AllUsersCenter::selectUser(const QString &userId) {
    // On the page shown only the highlight and the details change.
    QWidget *chosen = m_cards.value(userId);
    if (!chosen || !m_detailsHost) {
        m_selectedUserId = userId;
        sync();
        return;
    }
    if (QWidget *previous = m_selectedUserId ? m_cards.value(*m_selectedUserId) : nullptr) {
        previous->setProperty("selected", false);
        previous->style()->unpolish(previous);
        previous->style()->polish(previous);
    }
    m_selectedUserId = userId;
    chosen->setProperty("selected", true);
    chosen->style()->unpolish(chosen);
    chosen->style()->polish(chosen);
    while (QLayoutItem *item = m_detailsHost->layout()->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_detailsHost->layout()->addWidget(detailsPanel());
}

QWidget *AllUsersCenter::detailsPanel() {
    if (m_selectedUserId) {
        QPointer<AllUsersCenter> self(this);
        return new UserDetailsPanel(
            *m_selectedUserId, m_compact, this,
            [self] {
                if (self)
                    self->_refreshCurrent();
            },
            m_network);
    }
    if (m_compact)
        return nullptr;
    return plain(QStringLiteral("Select a user to inspect intelligence."), "muted",
                 QStringLiteral("selectUserHint"));
}

void AllUsersCenter::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    sync();
}

void AllUsersCenter::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    if (wide != m_wide) {
        m_wide = wide;
        sync();
    }
}

QCoro::Task<> AllUsersCenter::_bulkStatus(QString status) {
    QPointer<AllUsersCenter> self(this);
    const QString title =
        QStringLiteral("Bulk ") + user_read::humanize(status) + QStringLiteral(" users");
    const QString hint = QStringLiteral("Reason required for audit history");
    const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    const QStringList ids = m_selectedIds;
    try {
        const SuperAdminUserService service;
        co_await service.bulkUpdateStatus(*reason, status, ids);
        if (!self)
            co_return;
        self->m_selectedIds.clear();
        self->_refreshCurrent();
        self->sync();
        snack(self, QStringLiteral("Bulk user action completed."));
    } catch (...) {
        if (self)
            snack(self,
                  QStringLiteral("Bulk action failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> AllUsersCenter::_bulkNotice(QList<SuperAdminUserSummary> users) {
    QPointer<AllUsersCenter> self(this);
    const std::optional<std::pair<QString, QString>> notice = co_await _noticeDialog(this);
    if (!self || !notice)
        co_return;
    QStringList targets;
    for (const SuperAdminUserSummary &u : users)
        if (m_selectedIds.contains(u.id))
            targets << u.id;
    try {
        const SuperAdminUserService service;
        for (const QString &id : targets)
            co_await service.sendPlatformNotice(notice->second, notice->first, id);
        if (!self)
            co_return;
        snack(self, QStringLiteral("Platform notice sent."));
        self->_refreshCurrent();
    } catch (...) {
        if (self)
            snack(self,
                  QStringLiteral("Platform notice failed: ") + errorText(std::current_exception()));
    }
}

void AllUsersCenter::_export(const QList<SuperAdminUserSummary> &users) {
    const SuperAdminUserService service;
    service.exportUsersCsv(users);
    snack(this, QStringLiteral("Visible users CSV copied to clipboard."));
}

void AllUsersCenter::sync() {
    const core::AsyncValue<SuperAdminUsersPageResult> &state =
        core::ProviderScope::root().read(superAdminUsersProvider(_query()));
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(m_compact ? 12 : 24, 16, m_compact ? 12 : 24, 24);
    m_searchInput = nullptr;
    m_detailsHost = nullptr;
    m_cards.clear();
    if (state.hasError() && !state.isLoading()) {
        v->addStretch();
        v->addWidget(failurePanel(
            QStringLiteral("usersFailure"), QStringLiteral("Unable to load platform users."),
            state.error(), QStringLiteral("usersRetry"),
            [this] { core::ProviderScope::root().invalidate(superAdminUsersProvider(_query())); }));
        v->addStretch();
    } else if (!state.hasValue()) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("usersLoading"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        v->addStretch();
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addStretch();
    } else {
        const SuperAdminUsersPageResult &result = state.value();
        // The selected user settles on the page: the first one when none is selected or the
        // selected one is not shown.
        const bool shown = m_selectedUserId &&
                           std::any_of(result.users.begin(), result.users.end(),
                                       [this](const auto &u) { return u.id == *m_selectedUserId; });
        if (!shown)
            m_selectedUserId = result.users.isEmpty()
                                   ? std::nullopt
                                   : std::optional<QString>(result.users.first().id);
        v->addWidget(buildData(result));
        v->addStretch();
    }
    // The old content goes once the event that led here is done: a tick box or a drop-down may
    // still be inside its own signal.
    QScrollArea *scroll = m_body->scrollArea();
    const int scrolled = scroll->verticalScrollBar()->value();
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    m_body->setContent(content);
    scroll->verticalScrollBar()->setValue(scrolled);
    if (m_searchInput && m_searchFocused) {
        m_searchInput->setFocus();
        m_searchInput->setCursorPosition(int(m_searchInput->text().size()));
    }
}

QWidget *AllUsersCenter::buildData(const SuperAdminUsersPageResult &result) {
    auto *data = new QWidget;
    auto *v = new QVBoxLayout(data);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::icon(QStringLiteral("people"), kAccent).pixmap(32, 32));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plain(QStringLiteral("All Users Management"), "title"));
    texts->addWidget(plain(QStringLiteral("Search, monitor, verify, moderate, notify, export, and "
                                          "audit Association members and Association Admins."),
                           "muted"));
    header->addLayout(texts, 1);
    v->addLayout(header);

    v->addWidget(buildAnalytics(result.users));
    v->addWidget(buildToolbar());
    if (!m_selectedIds.isEmpty())
        v->addWidget(buildBulkBar(result.users));

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("usersList"));
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    if (result.users.isEmpty())
        l->addWidget(plain(QStringLiteral("No users match this view."), "muted",
                           QStringLiteral("usersEmpty")));
    for (const SuperAdminUserSummary &u : result.users)
        l->addWidget(buildCard(u));
    l->addStretch();

    m_detailsHost = new QWidget;
    m_detailsHost->setObjectName(QStringLiteral("detailsHost"));
    auto *d = new QVBoxLayout(m_detailsHost);
    d->setContentsMargins(0, 0, 0, 0);
    if (QWidget *details = detailsPanel())
        d->addWidget(details);
    if (m_compact) {
        v->addWidget(list);
        v->addWidget(m_detailsHost);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(list, 5, Qt::AlignTop);
        row->addWidget(m_detailsHost, 4, Qt::AlignTop);
        v->addLayout(row);
    }
    v->addWidget(buildPager(result.hasMore));
    return data;
}

QWidget *AllUsersCenter::buildAnalytics(const QList<SuperAdminUserSummary> &users) {
    int active = 0, restricted = 0, verified = 0, paid = 0;
    for (const SuperAdminUserSummary &u : users) {
        active += u.isActive && u.status == QLatin1String("active");
        restricted += u.status == QLatin1String("suspended") || u.isDisabled();
        verified += u.isEmailVerified;
        paid += u.isPaidAssociation();
    }
    const struct {
        const char *label;
        int value;
    } figures[] = {{"Visible", int(users.size())},
                   {"Active", active},
                   {"Restricted", restricted},
                   {"Verified", verified},
                   {"Paid plan", paid}};
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("analyticsStrip"));
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    for (const auto &f : figures) {
        auto *tile = card(QStringLiteral("analytic_") + QString::fromLatin1(f.label));
        if (!m_wide)
            tile->setFixedWidth(158);
        auto *t = new QVBoxLayout(tile);
        t->addWidget(plain(QString::number(f.value), "title", QStringLiteral("analyticValue")));
        t->addWidget(plain(QString::fromLatin1(f.label), "muted"));
        h->addWidget(tile, m_wide ? 1 : 0);
    }
    if (m_wide)
        return strip;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(strip);
    // The tiles' looks come with the page's style sheet once shown; room for them and the bar.
    scroll->setFixedHeight(104);
    return scroll;
}

QWidget *AllUsersCenter::buildToolbar() {
    auto *bar = new QWidget;
    auto *box = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, bar);
    box->setContentsMargins(0, 0, 0, 0);
    m_searchInput = new QLineEdit;
    m_searchInput->setObjectName(QStringLiteral("usersSearch"));
    m_searchInput->setPlaceholderText(QStringLiteral("Search name, email, phone, role"));
    m_searchInput->addAction(core::MaterialIcons::icon(QStringLiteral("search"), kMuted),
                             QLineEdit::LeadingPosition);
    m_searchInput->setText(m_typed.isNull() ? m_search : m_typed);
    connect(m_searchInput, &QLineEdit::textEdited, this,
            [this](const QString &t) { _onSearchChanged(t); });
    box->addWidget(m_searchInput, 3);
    auto *filter = new QComboBox;
    filter->setObjectName(QStringLiteral("usersFilter"));
    filter->setToolTip(QStringLiteral("Filter"));
    for (const auto &[value, label] : kFilters)
        filter->addItem(label, int(value));
    filter->setCurrentIndex(int(m_filter));
    connect(filter, &QComboBox::activated, this, [this, filter](int index) {
        m_searchFocused = false;
        if (index >= 0)
            setFilter(SuperAdminUserFilter(filter->itemData(index).toInt()));
    });
    box->addWidget(filter, 2);
    auto *sort = new QComboBox;
    sort->setObjectName(QStringLiteral("usersSort"));
    sort->setToolTip(QStringLiteral("Sort"));
    for (const auto &[value, label] : kSorts)
        sort->addItem(label, value);
    const int at = sort->findData(m_sort);
    sort->setCurrentIndex(at >= 0 ? at : 0);
    connect(sort, &QComboBox::activated, this, [this, sort](int index) {
        m_searchFocused = false;
        if (index >= 0)
            setSort(sort->itemData(index).toString());
    });
    box->addWidget(sort, 2);
    return bar;
}

QWidget *AllUsersCenter::buildBulkBar(const QList<SuperAdminUserSummary> &users) {
    auto *bar = card(QStringLiteral("bulkBar"));
    auto *h = new QHBoxLayout(bar);
    h->addWidget(pill(QString::number(m_selectedIds.size()) + QStringLiteral(" selected"), kAccent,
                      QStringLiteral("bulkCount")));
    h->addStretch();
    const auto button = [&](const char *name, const char *label, std::function<void()> run) {
        auto *b = new QPushButton(QString::fromLatin1(label));
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, std::move(run));
        h->addWidget(b);
    };
    button("bulkActivate", "Activate", [this] { _bulkStatus(QStringLiteral("active")); });
    button("bulkSuspend", "Suspend", [this] { _bulkStatus(QStringLiteral("suspended")); });
    button("bulkNotice", "Send notice", [this, users] { _bulkNotice(users); });
    button("bulkExport", "Export CSV", [this, users] { _export(users); });
    button("bulkClear", "Clear", [this] {
        m_selectedIds.clear();
        sync();
    });
    return bar;
}

QWidget *AllUsersCenter::buildCard(const SuperAdminUserSummary &u) {
    const bool selected = m_selectedUserId == u.id;
    const QString id = u.id;
    auto *c = new PressableFrame([this, id] { selectUser(id); });
    c->setObjectName(QStringLiteral("userCard"));
    c->setProperty("userId", u.id);
    c->setProperty("selected", selected);
    c->setCursor(Qt::PointingHandCursor);
    m_cards.insert(u.id, c);
    auto *h = new QHBoxLayout(c);
    auto *tick = new QCheckBox;
    tick->setObjectName(QStringLiteral("userTick"));
    tick->setChecked(m_selectedIds.contains(u.id));
    connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { _toggleSelected(id, on); });
    h->addWidget(tick, 0, Qt::AlignTop);
    h->addWidget(avatar(u, 44, m_network), 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(plain(u.name(), "semibold", QStringLiteral("userName"), false));
    names->addWidget(plain(u.email, "muted", QStringLiteral("userEmail"), false));
    top->addLayout(names, 1);
    top->addWidget(pill(user_read::humanize(u.status), _statusColor(u.status, u.isActive),
                        QStringLiteral("userStatus")),
                   0, Qt::AlignTop);
    v->addLayout(top);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(6, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor chipColor(0x37, 0x41, 0x51);
    for (const QString &text :
         {u.associationName, user_read::humanize(u.roleSlug), u.planName,
          QString::number(u.paymentCount) + QStringLiteral(" payments"),
          QString::number(u.attendanceCount) + QStringLiteral(" attendance"),
          u.isEmailVerified ? QStringLiteral("Verified") : QStringLiteral("Unverified")})
        flow->addWidget(pill(text, chipColor, QStringLiteral("userChip")));
    v->addWidget(chips);
    h->addLayout(v, 1);
    return c;
}

QWidget *AllUsersCenter::buildPager(bool hasMore) {
    auto *pager = new QWidget;
    auto *h = new QHBoxLayout(pager);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(plain(QStringLiteral("Page ") + QString::number(m_page + 1), "",
                       QStringLiteral("pageLabel"), false));
    h->addStretch();
    auto *previous = new QPushButton(QStringLiteral("Previous"));
    previous->setObjectName(QStringLiteral("pagePrevious"));
    previous->setEnabled(m_page > 0);
    connect(previous, &QPushButton::clicked, this, [this] {
        m_searchFocused = false;
        setPage(m_page - 1);
    });
    h->addWidget(previous);
    auto *next = new QPushButton(QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("pageNext"));
    next->setEnabled(hasMore);
    connect(next, &QPushButton::clicked, this, [this] {
        m_searchFocused = false;
        setPage(m_page + 1);
    });
    h->addWidget(next);
    return pager;
}

// The page ------------------------------------------------------------------------------------

SuperAdminAllUsersManagementPage::SuperAdminAllUsersManagementPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminAllUsersManagementPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(
        membership_ui::appBar(this, QStringLiteral("All Users"), QStringLiteral("usersBack")));
    m_center = new AllUsersCenter(false);
    v->addWidget(m_center, 1);
}

void SuperAdminAllUsersManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_center->setCompact(width() < kCompactBelow);
}

} // namespace kelmar::super_admin
