#include "features/super_admin/associations/super_admin_associations_management_page.h"
#include "core/services/count_text.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/network_image.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/associations/super_admin_association_service.h"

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
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kelmar::super_admin {

const core::ProviderFamily<core::StateProvider<bool>, QString>
    _associationDeletionInProgressProvider{
        [](core::Ref, QString) { return std::make_unique<core::StateNotifier<bool>>(false); },
        core::ProviderOptions::autoDisposed(
            QStringLiteral("_associationDeletionInProgressProvider"))};

namespace {

using Summary = SuperAdminAssociationSummary;
using Center = SuperAdminAssociationsCenterPage;

const QColor kAccent(0x7C, 0x3A, 0xED);
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kSlate(0x64, 0x74, 0x8B);
const QColor kBlue(0x3B, 0x82, 0xF6);
const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kDarkRed(0xDC, 0x26, 0x26);

const QList<QPair<SuperAdminAssociationFilter, QString>> kFilters{
    {SuperAdminAssociationFilter::all, QStringLiteral("All")},
    {SuperAdminAssociationFilter::active, QStringLiteral("Active")},
    {SuperAdminAssociationFilter::inactive, QStringLiteral("Inactive")},
    {SuperAdminAssociationFilter::suspended, QStringLiteral("Suspended")},
    {SuperAdminAssociationFilter::flagged, QStringLiteral("Flagged")},
    {SuperAdminAssociationFilter::freePlan, QStringLiteral("Free plan")},
    {SuperAdminAssociationFilter::paidPlan, QStringLiteral("Paid plan")},
    {SuperAdminAssociationFilter::premium, QStringLiteral("Premium")},
    {SuperAdminAssociationFilter::stripeIncomplete, QStringLiteral("Stripe incomplete")},
    {SuperAdminAssociationFilter::highGrowth, QStringLiteral("High growth")},
    {SuperAdminAssociationFilter::lowEngagement, QStringLiteral("Low engagement")}};

const QList<QPair<QString, QString>> kSorts{{QStringLiteral("newest"), QStringLiteral("Newest")},
                                            {QStringLiteral("oldest"), QStringLiteral("Oldest")},
                                            {QStringLiteral("name"), QStringLiteral("Name")},
                                            {QStringLiteral("members"), QStringLiteral("Members")},
                                            {QStringLiteral("revenue"), QStringLiteral("Revenue")},
                                            {QStringLiteral("risk"), QStringLiteral("Risk")}};

QString rgba(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel *label(const QString &text, const QString &css, const QString &name = {},
              bool wrap = false) {
    return membership_ui::styledLabel(text, css, name, wrap);
}

// The whole part of an amount with a comma before every group of three digits.
QString grouped(qint64 whole) {
    QString digits = QString::number(whole);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString twoDigits(qint64 cents) {
    return QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// A card with corner radius 18; the selected one gets the accent border.
QFrame *surface(bool selected = false, const QString &name = QStringLiteral("surface")) {
    auto *f = new QFrame;
    f->setObjectName(name);
    f->setProperty("selected", selected);
    f->setStyleSheet(QStringLiteral("#%1{border:%2px solid %3;border-radius:18px;}")
                         .arg(name, selected ? QStringLiteral("2") : QStringLiteral("1"),
                              selected ? kAccent.name() : rgba(QColor(0x94, 0xA3, 0xB8), 0.35)));
    return f;
}

// The page's one style sheet: cards, pills by tone, logos and chip texts take their look from
// it, so that a card costs no style sheet of its own (a keystroke may build twelve).
QString pageStyleSheet() {
    QString sheet =
        QStringLiteral(
            "#associationCard{border:1px solid %1;border-radius:18px;}"
            "#associationCard[selected=\"true\"]{border:2px solid %2;}"
            "QLabel#cardName{font-weight:700;}"
            "QLabel#cardLine{color:#64748B;font-size:12px;}"
            "QToolButton#miniMetric,QToolButton#miniMetric:hover{font-size:12px;border:none;"
            "padding:0;background:transparent;}"
            "QLabel#logo{background:%3;color:%2;border-radius:21px;font-weight:700;}"
            "QLabel#logo[large=\"true\"]{border-radius:29px;}"
            "QLabel#pill{border-radius:10px;padding:2px 8px;font-size:11px;font-weight:700;}")
            .arg(rgba(QColor(0x94, 0xA3, 0xB8), 0.35), kAccent.name(), rgba(kAccent, 0.12));
    for (const QColor &c : {kGreen, kRed, kAmber, kSlate, kBlue, kAccent})
        sheet += QStringLiteral("QLabel#pill[tone=\"%1\"]{background:%2;border:1px solid %3;"
                                "color:%1;}")
                     .arg(c.name(), rgba(c, 0.12), rgba(c, 0.25));
    return sheet;
}

QLabel *pill(const QString &text, const QColor &color) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("pill"));
    l->setTextFormat(Qt::PlainText);
    l->setProperty("tone", color.name());
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

// Icons drawn once per name, size and colour for the life of the process.
QPixmap iconPixmap(const QString &name, int size, const QColor &color) {
    static QHash<QString, QImage> drawn;
    const QString key =
        name + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + color.name();
    auto it = drawn.constFind(key);
    if (it == drawn.constEnd())
        it = drawn.insert(key, core::MaterialIcons::pixmap(name, size, color).toImage());
    return QPixmap::fromImage(*it);
}

QWidget *logo(const std::optional<QString> &image, const QString &name, bool large,
              QNetworkAccessManager *network) {
    const int side = large ? 58 : 42;
    auto *l = new QLabel(name.isEmpty() ? QStringLiteral("A") : name.left(1).toUpper());
    l->setObjectName(QStringLiteral("logo"));
    l->setProperty("large", large);
    l->setFixedSize(side, side);
    l->setAlignment(Qt::AlignCenter);
    if (image && network) {
        l->setText(QString());
        NetworkImage::load(l, *image, side / 2, network);
    }
    return l;
}

// One widget per chip (a card holds six): an icon beside its text, letting presses through to
// the card.
QWidget *miniMetric(const QString &icon, const QString &text) {
    auto *chip = new QToolButton;
    chip->setObjectName(QStringLiteral("miniMetric"));
    chip->setText(text);
    chip->setIcon(QIcon(iconPixmap(icon, 14, kSlate)));
    chip->setIconSize(QSize(14, 14));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    return chip;
}

struct Stat {
    QString label;
    QString value;
    QString icon;
    QColor color;
};

QFrame *statCard(const Stat &stat, bool compact) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("stat_") + stat.label);
    card->setStyleSheet(QStringLiteral("QFrame{border:1px solid %1;border-radius:14px;}"
                                       "QLabel{border:none;}")
                            .arg(rgba(QColor(0x94, 0xA3, 0xB8), 0.35)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(compact ? 10 : 14, compact ? 8 : 12, compact ? 10 : 14, compact ? 8 : 12);
    v->setSpacing(2);
    auto *icon = new QLabel;
    icon->setPixmap(iconPixmap(stat.icon, compact ? 18 : 22, stat.color));
    v->addWidget(icon);
    v->addWidget(label(
        stat.value,
        QStringLiteral("font-weight:700;font-size:%1px;color:%2;")
            .arg(compact ? 15 : 19)
            .arg(core::readableInk(stat.color, core::AppTheme::current().palette().surface).name()),
        QStringLiteral("statValue")));
    v->addWidget(label(stat.label, QStringLiteral("font-size:12px;"), QStringLiteral("statLabel")));
    return card;
}

QWidget *sectionTitle(const QString &text) {
    return label(text, QStringLiteral("font-weight:700;font-size:15px;"),
                 QStringLiteral("sectionTitle"));
}

QWidget *quietText(const QString &text, const QString &name) {
    return label(text, QStringLiteral("color:#64748B;font-size:12px;"), name, true);
}

QWidget *smallPanel(const QString &icon, const QString &title, const QString &subtitle,
                    const QString &name) {
    auto *f = new QFrame;
    f->setObjectName(name);
    f->setStyleSheet(
        QStringLiteral("#%1{background:%2;border-radius:12px;}").arg(name, rgba(kAccent, 0.06)));
    auto *h = new QHBoxLayout(f);
    h->setContentsMargins(10, 8, 10, 8);
    auto *i = new QLabel;
    i->setPixmap(iconPixmap(icon, 18, kAccent));
    h->addWidget(i, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    auto *t = label(title, QStringLiteral("font-weight:600;"), QStringLiteral("panelTitle"), true);
    t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 4);
    v->addWidget(t);
    v->addWidget(label(subtitle, QStringLiteral("color:#64748B;font-size:12px;"),
                       QStringLiteral("panelSubtitle")));
    h->addLayout(v, 1);
    return f;
}

QWidget *errorState(const QString &name, const QString &title, const QString &message,
                    std::function<void()> onRetry) {
    QFrame *card = surface(false, name);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    auto *icon = new QLabel;
    icon->setPixmap(iconPixmap(QStringLiteral("error_outline"), 36, kRed));
    v->addWidget(icon, 0, Qt::AlignHCenter);
    v->addWidget(label(title, QStringLiteral("font-weight:700;"), QStringLiteral("errorTitle")), 0,
                 Qt::AlignHCenter);
    auto *m = label(message, QString(), QStringLiteral("errorMessage"), true);
    m->setAlignment(Qt::AlignHCenter);
    m->setMaximumHeight(m->fontMetrics().lineSpacing() * 3 + 4);
    v->addWidget(m);
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(name == QLatin1String("detailsError")
                             ? QStringLiteral("detailsRetry")
                             : QStringLiteral("associationsRetry"));
    QObject::connect(retry, &QPushButton::clicked, card, [onRetry] { onRetry(); });
    v->addWidget(retry, 0, Qt::AlignHCenter);
    return card;
}

QWidget *spinnerCard(const QString &name) {
    QFrame *card = surface(false, name);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(24, 32, 24, 32);
    v->addWidget(new BusySpinner(kAccent, 32), 0, Qt::AlignCenter);
    return card;
}

// A frame that reports a press, for the tappable cards.
class TapFrame final : public QFrame {
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onTap)
            onTap();
    }
};

// Outlined, 42 high, an icon of 16 (a spinner while busy); grey and disabled without an action.
QPushButton *actionButton(const QString &name, const QString &text, const QString &icon,
                          const QColor &color, bool enabled, bool busy) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setFixedHeight(42);
    b->setEnabled(enabled);
    b->setProperty("busy", busy);
    const QColor shown = enabled ? color : QColor(0x9C, 0xA3, 0xAF);
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:12px;color:%2;"
                                    "background:transparent;padding:0 8px;font-weight:600;}")
                         .arg(rgba(shown, enabled ? 0.55 : 0.4), shown.name()));
    b->setIconSize(QSize(16, 16));
    if (busy) {
        auto *spinner = new BusySpinner(shown, 16, b);
        spinner->setObjectName(name + QStringLiteral("Spinner"));
        spinner->move(12, 13);
        b->setIcon(QIcon());
    } else {
        b->setIcon(core::MaterialIcons::icon(icon, shown));
    }
    return b;
}

QString errorTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SuperAdminAssociationManagementException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

void snack(const QPointer<core::AppNavigator> &nav, const QString &text) {
    if (nav)
        nav->showSnackBarMessage(text);
}

bool compactScreen(QWidget *context) {
    const core::AppNavigator *nav = core::AppNavigator::of(context);
    return (nav ? nav->width() : context->window()->width()) < 700;
}

int screenWidth(QWidget *context) {
    const core::AppNavigator *nav = core::AppNavigator::of(context);
    return nav ? nav->width() : context->window()->width();
}

// A scroll area as tall as its content at the width it is given (within its own limits), so a
// dialog around it fits its content and scrolls only where the window is too short.
class FittedScrollArea final : public QScrollArea {
public:
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        const int frame = 2 * frameWidth();
        return widget() ? widget()->heightForWidth(width - frame) + frame : -1;
    }
};

// A dialog's heading: an icon on a tinted tile of `color`, then the title.
QHBoxLayout *dialogHead(const QString &icon, const QColor &color, double tint, const QString &title,
                        const QString &titleName, bool compact) {
    auto *head = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(rgba(color, tint)));
    tile->setPixmap(iconPixmap(icon, 22, color));
    head->addWidget(tile);
    head->addWidget(label(title,
                          QStringLiteral("font-size:%1px;font-weight:800;").arg(compact ? 20 : 22),
                          titleName, true),
                    1);
    return head;
}

// A dialog's last row: an outlined "Cancel" that closes `dialog` with nothing, and `confirm`;
// both 40 high and of one width.
QHBoxLayout *dialogButtons(QWidget *dialog, const QString &cancelName, QPushButton *confirm) {
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(cancelName);
    cancel->setProperty("variant", QStringLiteral("outlined"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog); });
    cancel->setMinimumHeight(40);
    confirm->setMinimumHeight(40);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    return buttons;
}

struct AssociationDeletionRequest {
    QString confirmationName;
    QString reason;
};

// The reason dialog: the text as typed on "Confirm", none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> _reasonDialog(QWidget *context, QString hint, QString title) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    const bool compact = compactScreen(context);
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("reasonDialog"));
    dialog->setMaximumWidth(compact ? screenWidth(context) - 20 : 620);
    dialog->setMinimumWidth(std::min(compact ? screenWidth(context) - 20 : 620, 560));
    dialog->setMinimumHeight(compact ? 300 : 280);
    auto *v = new QVBoxLayout(dialog);
    const int margin = compact ? 16 : 24;
    v->setContentsMargins(margin, margin, margin, margin);
    v->setSpacing(14);
    v->addLayout(dialogHead(QStringLiteral("admin_panel_settings"), kViolet, 0.14, title,
                            QStringLiteral("reasonTitle"), compact));
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("reasonField"));
    field->setPlaceholderText(hint);
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * (compact ? 6 : 5) + 16);
    field->setMaximumHeight(line * 8 + 16);
    v->addWidget(field, 1);
    auto *confirm = new QPushButton(QStringLiteral("Confirm"));
    confirm->setObjectName(QStringLiteral("reasonConfirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                          "border-radius:10px;padding:10px;}")
                               .arg(kAccent.name()));
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, field] {
        membership_ui::closePopup(dialog, QVariant(field->toPlainText()));
    });
    v->addLayout(dialogButtons(dialog, QStringLiteral("reasonCancel"), confirm));
    core::PopupOptions options;
    options.barrierDismissible = true;
    const QVariant result = co_await nav->showDialog(dialog, options);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// The typed-name deletion dialog; none when cancelled.
QCoro::Task<std::optional<AssociationDeletionRequest>> _deleteAssociationDialog(QWidget *context,
                                                                                Summary summary) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    const bool compact = compactScreen(context);
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("deleteAssociationDialog"));
    const int width = compact ? screenWidth(context) - 20 : 660;
    dialog->setMaximumSize(width, compact ? 680 : 720);
    dialog->setMinimumWidth(std::min(width, 600));
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new FittedScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    const int margin = compact ? 16 : 24;
    v->setContentsMargins(margin, margin, margin, margin);
    v->setSpacing(12);
    v->addLayout(dialogHead(QStringLiteral("delete_forever"), kDarkRed, 0.12,
                            QStringLiteral("Permanently delete association"),
                            QStringLiteral("deleteTitle"), compact));
    v->addWidget(label(QStringLiteral("This cannot be undone. It permanently removes ") +
                           summary.name + QStringLiteral(", all ") +
                           QString::number(summary.memberCount) +
                           QStringLiteral(" member profiles, Supabase Auth accounts, pending "
                                          "requests, association records, files, and related "
                                          "support conversations."),
                       QString(), QStringLiteral("deleteText"), true));
    auto *notice = new QFrame;
    notice->setObjectName(QStringLiteral("deleteNotice"));
    notice->setStyleSheet(QStringLiteral("#deleteNotice{background:%1;border:1px solid %2;"
                                         "border-radius:12px;}")
                              .arg(rgba(kRed, 0.08), rgba(kRed, 0.25)));
    auto *n = new QVBoxLayout(notice);
    n->addWidget(label(QStringLiteral("Available only because this association is currently on "
                                      "the Free plan. Paid-plan associations are protected from "
                                      "permanent deletion."),
                       QStringLiteral("font-weight:700;color:#991B1B;"), QString(), true));
    v->addWidget(notice);
    v->addWidget(label(QStringLiteral("Type the association name exactly to confirm"), QString()));
    auto *name = label(summary.name, QStringLiteral("font-weight:700;color:#DC2626;"),
                       QStringLiteral("deleteName"));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    v->addWidget(name);
    auto *nameField = new QLineEdit;
    nameField->setObjectName(QStringLiteral("deleteNameField"));
    nameField->setPlaceholderText(summary.name);
    v->addWidget(nameField);
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("deleteReasonField"));
    reason->setPlaceholderText(QStringLiteral("Reason for this permanent deletion"));
    const int line = reason->fontMetrics().lineSpacing();
    reason->setMinimumHeight(line * 3 + 16);
    reason->setMaximumHeight(line * 5 + 16);
    v->addWidget(reason);
    auto *remove = new QPushButton(QStringLiteral("Delete permanently"));
    remove->setObjectName(QStringLiteral("deletePermanently"));
    remove->setIcon(core::MaterialIcons::icon(QStringLiteral("delete_forever"), Qt::white));
    remove->setStyleSheet(QStringLiteral("QPushButton{background:#DC2626;color:white;border:none;"
                                         "border-radius:10px;padding:10px;}"
                                         "QPushButton:disabled{background:#FCA5A5;}"));
    remove->setEnabled(false);
    const QString expected = summary.name.trimmed();
    const auto check = [remove, nameField, reason, expected] {
        remove->setEnabled(nameField->text().trimmed() == expected &&
                           !reason->toPlainText().trimmed().isEmpty());
    };
    QObject::connect(nameField, &QLineEdit::textChanged, remove, check);
    QObject::connect(reason, &QPlainTextEdit::textChanged, remove, check);
    QObject::connect(remove, &QPushButton::clicked, dialog, [dialog, nameField, reason] {
        membership_ui::closePopup(
            dialog, QStringList{nameField->text().trimmed(), reason->toPlainText().trimmed()});
    });
    v->addLayout(dialogButtons(dialog, QStringLiteral("deleteCancel"), remove));
    scroll->setWidget(content);
    core::PopupOptions options;
    options.barrierDismissible = false;
    const QVariant result = co_await nav->showDialog(dialog, options);
    if (!result.isValid())
        co_return std::nullopt;
    const QStringList values = result.toStringList();
    co_return AssociationDeletionRequest{values.value(0), values.value(1)};
}

// Reactivate, flag, suspend, review and the Free-plan deletion of one association. The four
// status buttons share a row from 620 px and make two rows of two below; the deletion has its
// own row.
class ActionPanel final : public QWidget {
public:
    static constexpr int kOneRow = 620;

    ActionPanel(Summary summary, std::function<void()> onChanged, std::function<void()> onDeleted)
        : m_summary(std::move(summary))
        , m_onChanged(std::move(onChanged))
        , m_onDeleted(std::move(onDeleted)) {
        setObjectName(QStringLiteral("actionPanel"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_watch = core::ProviderScope::root().watch(
            _associationDeletionInProgressProvider(m_summary.id), this, [this] { rebuild(); });
        rebuild();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return (w >= kOneRow ? 42 : 42 * 2 + 8) + 8 + 42; }
    QSize sizeHint() const override { return {kOneRow, heightForWidth(kOneRow)}; }
    QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    bool deleting() const {
        return core::ProviderScope::root()
            .read(_associationDeletionInProgressProvider(m_summary.id))
            .state();
    }

    void rebuild() {
        qDeleteAll(m_buttons);
        m_buttons.clear();
        const QString platform = m_summary.platformStatus.toLower();
        const bool busy = deleting();
        struct Spec {
            const char *name;
            const char *label;
            const char *icon;
            QColor color;
            bool enabled;
            std::function<void()> action;
        };
        QPointer<ActionPanel> self(this);
        const Spec specs[] = {
            {"reactivateButton", "Reactivate", "check_circle", kGreen,
             !(platform == QLatin1String("active") && m_summary.isActive),
             [self] {
                 if (self)
                     self->_confirmStatus(QStringLiteral("active"));
             }},
            {"flagButton", "Flag", "flag", kAmber,
             !m_summary.isFlagged() && platform != QLatin1String("flagged"),
             [self] {
                 if (self)
                     self->_confirmFlag();
             }},
            {"suspendButton", "Suspend", "block", kRed, !m_summary.isSuspended(),
             [self] {
                 if (self)
                     self->_confirmStatus(QStringLiteral("suspended"));
             }},
            {"complianceReviewButton", "Compliance review", "policy", kViolet,
             platform != QLatin1String("compliance_review"),
             [self] {
                 if (self)
                     self->_confirmStatus(QStringLiteral("compliance_review"));
             }},
            {"deleteAssociationButton", "Delete Association", "delete_forever", kDarkRed,
             m_summary.isFreePlan() && !busy,
             [self] {
                 if (self)
                     self->_confirmDelete();
             }},
        };
        for (const Spec &s : specs) {
            const bool isDelete = std::string_view(s.name) == "deleteAssociationButton";
            QPushButton *b =
                actionButton(QString::fromLatin1(s.name), QString::fromLatin1(s.label),
                             QString::fromLatin1(s.icon), s.color, s.enabled, isDelete && busy);
            b->setParent(this);
            const std::function<void()> action = s.action;
            connect(b, &QPushButton::clicked, this, [action] { action(); });
            b->show();
            m_buttons << b;
        }
        place();
    }

    void place() {
        const int w = width();
        const bool oneRow = w >= kOneRow;
        const int each = oneRow ? (w - 24) / 4 : (w - 8) / 2;
        for (int i = 0; i < 4 && i < m_buttons.size(); ++i) {
            const int column = oneRow ? i : i % 2;
            const int row = oneRow ? 0 : i / 2;
            m_buttons[i]->setGeometry(column * (each + 8), row * 50, each, 42);
        }
        if (m_buttons.size() == 5)
            m_buttons[4]->setGeometry(0, oneRow ? 50 : 100, w, 42);
    }

    QCoro::Task<> _confirmStatus(QString status) {
        auto confirmTask = _confirmWithReason(status);
        co_await confirmTask;
    }

    QCoro::Task<> _confirmFlag() {
        auto confirmTask = _confirmWithReason(std::nullopt);
        co_await confirmTask;
    }

    // Asks a reason, then sets `status`, or flags the association without one.
    QCoro::Task<> _confirmWithReason(std::optional<QString> status) {
        QPointer<ActionPanel> self(this);
        const QString id = m_summary.id;
        const std::function<void()> onChanged = m_onChanged;
        auto reasonDialogTask =
            status ? _reasonDialog(this, QStringLiteral("Reason required for audit history"),
                                   QStringLiteral("Confirm ") + Center::_human(*status))
                   : _reasonDialog(this,
                                   QStringLiteral("Describe the compliance, billing, abuse, or "
                                                  "support concern"),
                                   QStringLiteral("Flag association"));
        const std::optional<QString> text = co_await reasonDialogTask;
        if (!self || !text || text->trimmed().isEmpty())
            co_return;
        const QPointer<core::AppNavigator> nav = core::AppNavigator::of(self);
        try {
            const std::shared_ptr<SuperAdminAssociationService> service =
                core::ProviderScope::root().read(superAdminAssociationServiceProvider);
            auto changeTask = status ? service->updateAssociationStatus(id, *status, *text)
                                     : service->flagAssociation(id, *text);
            co_await changeTask;
        } catch (...) {
            if (self)
                snack(nav, (status ? QStringLiteral("Unable to update association: ")
                                   : QStringLiteral("Unable to flag association: ")) +
                               errorTextOf(std::current_exception()));
            co_return;
        }
        onChanged();
        if (self)
            snack(nav, status ? QStringLiteral("Association status updated.")
                              : QStringLiteral("Association flagged for review."));
    }

    QCoro::Task<> _confirmDelete() {
        if (!m_summary.isFreePlan())
            co_return;
        QPointer<ActionPanel> self(this);
        const QString id = m_summary.id;
        const std::function<void()> onDeleted = m_onDeleted;
        const Summary summary = m_summary;
        const std::optional<AssociationDeletionRequest> request =
            co_await _deleteAssociationDialog(this, summary);
        if (!self || !request)
            co_return;
        const QPointer<core::AppNavigator> nav = core::AppNavigator::of(self);
        const auto setBusy = [id](bool busy) {
            core::ProviderScope::root()
                .read(_associationDeletionInProgressProvider(id))
                .setState(busy);
        };
        setBusy(true);
        try {
            const std::shared_ptr<SuperAdminAssociationService> service =
                core::ProviderScope::root().read(superAdminAssociationServiceProvider);
            co_await service->deleteFreeAssociation(id, request->confirmationName, request->reason);
        } catch (...) {
            setBusy(false);
            if (self)
                snack(nav, QStringLiteral("Unable to delete association: ") +
                               errorTextOf(std::current_exception()));
            co_return;
        }
        setBusy(false);
        const bool shown = !self.isNull();
        onDeleted();
        if (shown)
            snack(nav, QStringLiteral("Association and member accounts were permanently deleted."));
    }

    Summary m_summary;
    std::function<void()> m_onChanged;
    std::function<void()> m_onDeleted;
    core::Subscription m_watch;
    QList<QPushButton *> m_buttons;
};

// The selected association's details: a spinner on the first load, the error card, or the
// header, health grid, actions, members, flags and timeline of the loaded details.
class DetailsPanel final : public QWidget {
public:
    DetailsPanel(QString id, bool compact, QNetworkAccessManager *network,
                 std::function<void()> onChanged, std::function<void()> onDeleted)
        : m_id(std::move(id))
        , m_compact(compact)
        , m_network(network)
        , m_onChanged(std::move(onChanged))
        , m_onDeleted(std::move(onDeleted)) {
        setObjectName(QStringLiteral("detailsPanel"));
        setProperty("associationId", m_id);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_watch = core::ProviderScope::root().watch(superAdminAssociationDetailsProvider(m_id),
                                                    this, [this] { sync(); });
        sync();
    }

private:
    void sync() {
        const core::AsyncValue<SuperAdminAssociationDetails> &state =
            core::ProviderScope::root().read(superAdminAssociationDetailsProvider(m_id));
        // A reload keeps what is shown until its result arrives.
        if (state.isLoading() && m_shown)
            return;
        QWidget *next = nullptr;
        if (state.hasError() && !state.isLoading()) {
            const QString id = m_id;
            next = errorState(QStringLiteral("detailsError"),
                              QStringLiteral("Unable to load association details."), state.error(),
                              [id] {
                                  core::ProviderScope::root().invalidate(
                                      superAdminAssociationDetailsProvider(id));
                              });
        } else if (const SuperAdminAssociationDetails *details = state.valueOrNull()) {
            next = build(*details);
        } else {
            next = spinnerCard(QStringLiteral("detailsLoading"));
        }
        if (m_shown) {
            m_shown->hide();
            m_shown->deleteLater();
        }
        m_shown = next;
        m_layout->addWidget(next);
        next->show();
    }

    QWidget *build(const SuperAdminAssociationDetails &details) {
        const Summary &s = details.summary;
        QFrame *card = surface(false, QStringLiteral("detailsCard"));
        auto *v = new QVBoxLayout(card);
        const int margin = m_compact ? 14 : 20;
        v->setContentsMargins(margin, margin, margin, margin);
        v->setSpacing(14);

        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        header->addWidget(logo(s.avatarUrl, s.name, true, m_network), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(label(s.name, QStringLiteral("font-weight:700;font-size:18px;"),
                               QStringLiteral("detailsName"), true));
        texts->addWidget(label(s.adminName + QStringLiteral(" \u2022 ") + s.adminEmail,
                               QStringLiteral("color:#64748B;"), QStringLiteral("detailsAdmin")));
        auto *pills = new FlowLayout(6);
        pills->addWidget(
            pill(Center::_human(s.platformStatus), Center::statusColor(s.platformStatus)));
        pills->addWidget(pill(s.planName, kAccent));
        texts->addLayout(pills);
        header->addLayout(texts, 1);
        v->addLayout(header);

        auto *grid = new QWidget;
        grid->setObjectName(QStringLiteral("healthGrid"));
        auto *g = new FlowLayout(10, grid);
        const bool ready = s.chargesEnabled && s.payoutsEnabled;
        const Stat stats[] = {
            {QStringLiteral("Engagement"), QString::number(s.engagementScore()) + QLatin1Char('%'),
             QStringLiteral("insights"), kAccent},
            {QStringLiteral("Members"),
             QString::number(s.activeMemberCount) + QLatin1Char('/') +
                 QString::number(s.memberCount),
             QStringLiteral("groups"), kBlue},
            {QStringLiteral("Finance"), Center::_moneyFor(s.currency, s.balance),
             QStringLiteral("account_balance_wallet"), kGreen},
            {QStringLiteral("Stripe"),
             ready ? QStringLiteral("Ready") : Center::_human(s.stripeStatus),
             QStringLiteral("payments"), ready ? kGreen : kRed},
            {QStringLiteral("Meetings"), QString::number(s.meetingCount), QStringLiteral("event"),
             kSlate},
            {QStringLiteral("Live"), QString::number(s.liveMeetingCount), QStringLiteral("live_tv"),
             kSlate},
        };
        for (const Stat &stat : stats) {
            QFrame *c = statCard(stat, true);
            c->setFixedWidth(155);
            g->addWidget(c);
        }
        v->addWidget(grid);

        v->addWidget(new ActionPanel(s, m_onChanged, m_onDeleted));

        v->addWidget(sectionTitle(QStringLiteral("Members & leadership")));
        for (const SuperAdminAssociationMember &m : details.members.mid(0, 5)) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("memberRow"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            h->addWidget(logo(m.avatarUrl, m.name, false, m_network));
            auto *t = new QVBoxLayout;
            t->setSpacing(2);
            t->addWidget(
                label(m.name, QStringLiteral("font-weight:600;"), QStringLiteral("memberName")));
            t->addWidget(label(m.role + QStringLiteral(" \u2022 ") + m.email,
                               QStringLiteral("color:#64748B;font-size:12px;"),
                               QStringLiteral("memberLine")));
            h->addLayout(t, 1);
            h->addWidget(m.isActive ? pill(QStringLiteral("Active"), kGreen)
                                    : pill(QStringLiteral("Inactive"), kSlate));
            v->addWidget(row);
        }

        v->addWidget(sectionTitle(QStringLiteral("Flags & compliance")));
        if (details.flags.isEmpty())
            v->addWidget(quietText(QStringLiteral("No active flags recorded for this association."),
                                   QStringLiteral("noFlags")));
        for (const SuperAdminAssociationFlag &f : details.flags.mid(0, 5))
            v->addWidget(smallPanel(QStringLiteral("flag"), f.summary,
                                    f.flagType + QStringLiteral(" \u2022 ") + f.riskLevel +
                                        QStringLiteral(" \u2022 ") + f.status,
                                    QStringLiteral("flagRow")));

        v->addWidget(sectionTitle(QStringLiteral("Platform activity timeline")));
        if (details.timeline.isEmpty())
            v->addWidget(quietText(QStringLiteral("No operational timeline events found yet."),
                                   QStringLiteral("noTimeline")));
        for (const SuperAdminAssociationTimelineItem &t : details.timeline.mid(0, 8))
            v->addWidget(
                smallPanel(QStringLiteral("history"), t.title,
                           t.description + QStringLiteral(" \u2022 ") + Center::_date(t.at),
                           QStringLiteral("timelineRow")));
        return card;
    }

    QString m_id;
    bool m_compact;
    QNetworkAccessManager *m_network;
    std::function<void()> m_onChanged;
    std::function<void()> m_onDeleted;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_shown;
    core::Subscription m_watch;
};

// The six platform figures: one row of equal parts from 760 px, a sideways-scrolling row of
// 170-pixel cards below.
class AnalyticsStrip final : public QWidget {
public:
    explicit AnalyticsStrip(const QList<Summary> &all) {
        setObjectName(QStringLiteral("analyticsStrip"));
        int paid = 0, ready = 0, flagged = 0, suspended = 0;
        qint64 revenue = 0;
        for (const Summary &s : all) {
            paid += s.isPaid;
            ready += s.chargesEnabled && s.payoutsEnabled;
            flagged += s.isFlagged();
            suspended += s.isSuspended();
            revenue += s.monthlyRevenue;
        }
        const Stat stats[] = {
            {QStringLiteral("Total"), QString::number(all.size()), QStringLiteral("business"),
             kAccent},
            {QStringLiteral("Paid"), QString::number(paid), QStringLiteral("workspace_premium"),
             kBlue},
            {QStringLiteral("Revenue/mo"), Center::_money(revenue), QStringLiteral("paid"), kGreen},
            {QStringLiteral("Stripe ready"), QString::number(ready), QStringLiteral("verified"),
             kGreen},
            {QStringLiteral("Flagged"), QString::number(flagged), QStringLiteral("flag"), kAmber},
            {QStringLiteral("Suspended"), QString::number(suspended), QStringLiteral("block"),
             kRed},
        };
        m_row = new QWidget;
        auto *h = new QHBoxLayout(m_row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        for (const Stat &stat : stats) {
            QFrame *c = statCard(stat, false);
            m_cards << c;
            h->addWidget(c, 1);
        }
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(m_row);
        setMinimumHeight(m_row->sizeHint().height() + 16);
    }

    QSize sizeHint() const override { return {Center::kWideStrip, minimumHeight()}; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        m_oneRow = width() >= Center::kWideStrip;
        for (QFrame *c : m_cards) {
            if (m_oneRow) {
                c->setMinimumWidth(0);
                c->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                c->setFixedWidth(170);
            }
        }
        m_scroll->setHorizontalScrollBarPolicy(m_oneRow ? Qt::ScrollBarAlwaysOff
                                                        : Qt::ScrollBarAsNeeded);
        m_scroll->setGeometry(rect());
    }

private:
    QWidget *m_row;
    QScrollArea *m_scroll;
    QList<QFrame *> m_cards;
    bool m_oneRow = false;
};

} // namespace

// ---- The centre ----

SuperAdminAssociationsCenterPage::SuperAdminAssociationsCenterPage(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact) {
    setObjectName(QStringLiteral("SuperAdminAssociationsCenterPage"));
    auto *network = new QNetworkAccessManager(this);
    network->setObjectName(QStringLiteral("logoNetwork"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<SuperAdminAssociationsCenterPage> self(this);
    m_body = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            self->_refreshSelection();
        co_return;
    });
    v->addWidget(m_body);

    m_content = new QWidget;
    m_content->setStyleSheet(pageStyleSheet());
    m_network = network;
    auto *c = new QVBoxLayout(m_content);
    c->setSpacing(16);
    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("associationsLoading"));
    auto *l = new QVBoxLayout(m_loading);
    l->setContentsMargins(0, 120, 0, 120);
    l->addWidget(new BusySpinner(kAccent, 36), 0, Qt::AlignCenter);
    c->addWidget(m_loading);

    m_data = new QWidget;
    m_dataLayout = new QVBoxLayout(m_data);
    m_dataLayout->setContentsMargins(0, 0, 0, 0);
    m_dataLayout->setSpacing(16);
    // The header.
    m_header = new QWidget;
    auto *h = new QHBoxLayout(m_header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto *tile = new QLabel;
    tile->setObjectName(QStringLiteral("headerTile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        QStringLiteral("background:%1;border-radius:16px;").arg(rgba(kAccent, 0.14)));
    tile->setPixmap(iconPixmap(QStringLiteral("business_center"), 26, kAccent));
    h->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("Associations Management"), QString(),
                           QStringLiteral("headerTitle"), true));
    texts->addWidget(label(QStringLiteral("Monitor health, subscriptions, Stripe readiness, "
                                          "finance, compliance, members, and internal Super Admin "
                                          "notes."),
                           QStringLiteral("color:#64748B;"), QStringLiteral("headerLine"), true));
    h->addLayout(texts, 1);
    m_dataLayout->addWidget(m_header);
    m_strip = new QWidget;
    m_dataLayout->addWidget(m_strip);
    m_toolbar = buildToolbar();
    m_dataLayout->addWidget(m_toolbar);
    m_split = new QBoxLayout(QBoxLayout::LeftToRight);
    m_split->setSpacing(16);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("associationList"));
    auto *listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    QFrame *empty = surface(false, QStringLiteral("associationsEmpty"));
    auto *e = new QVBoxLayout(empty);
    e->setContentsMargins(20, 24, 20, 24);
    e->addWidget(label(QStringLiteral("No associations match the current search and filters."),
                       QString(), QString(), true));
    m_empty = empty;
    listLayout->addWidget(empty);
    m_more = label(QString(), QStringLiteral("color:#64748B;font-size:12px;"),
                   QStringLiteral("associationsMore"), true);
    listLayout->addWidget(m_more);
    m_split->addWidget(m_list, 5, Qt::AlignTop);
    m_dataLayout->addLayout(m_split);
    m_dataLayout->addStretch();
    c->addWidget(m_data);
    m_body->setContent(m_content);

    applyCompact();
    m_watch =
        core::ProviderScope::root().watch(superAdminAssociationsProvider, this, [this] { sync(); });
    sync();
}

SuperAdminAssociationsCenterPage::~SuperAdminAssociationsCenterPage() = default;

void SuperAdminAssociationsCenterPage::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    applyCompact();
    if (m_details) {
        // The panel is built for one width class; a new one keeps the provider's value.
        m_split->removeWidget(m_details);
        m_details->hide();
        m_details->deleteLater();
        m_details = nullptr;
        m_detailsFor.clear();
    }
    dropCards();
    relist();
}

void SuperAdminAssociationsCenterPage::relist() {
    if (const auto *value =
            core::ProviderScope::root().read(superAdminAssociationsProvider).valueOrNull())
        rebuildList(_applyFilters(*value, m_query, m_filter, m_sortKey));
}

void SuperAdminAssociationsCenterPage::dropCards() {
    for (QWidget *card : std::as_const(m_cards)) {
        m_list->layout()->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
}

void SuperAdminAssociationsCenterPage::applyCompact() {
    const bool compact = m_compact;
    m_content->layout()->setContentsMargins(compact ? 5 : 24, compact ? 14 : 24, compact ? 5 : 24,
                                            compact ? 14 : 24);
    if (auto *title = m_header->findChild<QLabel *>(QStringLiteral("headerTitle")))
        title->setStyleSheet(
            QStringLiteral("font-weight:800;font-size:%1px;").arg(compact ? 20 : 26));
    m_split->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QWidget *SuperAdminAssociationsCenterPage::buildToolbar() {
    QFrame *bar = surface(false, QStringLiteral("toolbar"));
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("associationSearch"));
    m_search->setPlaceholderText(
        QStringLiteral("Search association, admin, country, ID, Stripe status"));
    m_search->addAction(core::MaterialIcons::icon(QStringLiteral("search"), kSlate),
                        QLineEdit::LeadingPosition);
    QAction *clear = m_search->addAction(core::MaterialIcons::icon(QStringLiteral("close"), kSlate),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("associationSearchClear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        m_search->clear();
        setQuery(QString());
    });
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) { setQuery(t); });
    auto *filter = new QComboBox;
    filter->setObjectName(QStringLiteral("associationFilter"));
    filter->setToolTip(QStringLiteral("Filter"));
    for (const auto &[value, text] : kFilters)
        filter->addItem(text, int(value));
    connect(filter, &QComboBox::activated, this, [this, filter](int index) {
        if (index >= 0)
            setFilter(SuperAdminAssociationFilter(filter->itemData(index).toInt()));
    });
    auto *sort = new QComboBox;
    sort->setObjectName(QStringLiteral("associationSort"));
    sort->setToolTip(QStringLiteral("Sort"));
    for (const auto &[value, text] : kSorts)
        sort->addItem(text, value);
    connect(sort, &QComboBox::activated, this, [this, sort](int index) {
        if (index >= 0)
            setSortKey(sort->itemData(index).toString());
    });
    const auto labelled = [](const QString &caption, QComboBox *box) {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(label(caption, QStringLiteral("font-size:11px;color:#64748B;")));
        v->addWidget(box);
        return w;
    };
    auto *drops = new QWidget;
    auto *d = new QHBoxLayout(drops);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(10);
    d->addWidget(labelled(QStringLiteral("Filter"), filter), 1);
    d->addWidget(labelled(QStringLiteral("Sort"), sort), 1);
    // From 760 px the search takes three parts of one row; narrower it sits above the choices.
    class Arranger final : public QObject {
    public:
        Arranger(QWidget *bar, QGridLayout *grid, QWidget *search, QWidget *drops)
            : QObject(bar)
            , m_grid(grid)
            , m_search(search)
            , m_drops(drops) {
            bar->installEventFilter(this);
        }
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Resize) {
                const bool wide = static_cast<QWidget *>(watched)->width() >= Center::kWideStrip;
                if (wide != m_wide || !m_placed) {
                    m_placed = true;
                    m_wide = wide;
                    m_grid->removeWidget(m_search);
                    m_grid->removeWidget(m_drops);
                    m_grid->setColumnStretch(0, wide ? 3 : 1);
                    m_grid->setColumnStretch(1, wide ? 2 : 0);
                    m_grid->addWidget(m_search, 0, 0, Qt::AlignBottom);
                    if (wide)
                        m_grid->addWidget(m_drops, 0, 1);
                    else
                        m_grid->addWidget(m_drops, 1, 0);
                }
            }
            return false;
        }

    private:
        QGridLayout *m_grid;
        QWidget *m_search;
        QWidget *m_drops;
        bool m_wide = false;
        bool m_placed = false;
    };
    grid->addWidget(m_search, 0, 0);
    grid->addWidget(drops, 1, 0);
    new Arranger(bar, grid, m_search, drops);
    return bar;
}

void SuperAdminAssociationsCenterPage::sync() {
    const core::AsyncValue<QList<Summary>> &state =
        core::ProviderScope::root().read(superAdminAssociationsProvider);
    const bool showError = state.hasError() && !state.isLoading();
    const QList<Summary> *value = state.valueOrNull();
    if (state.isLoading() && (value || m_error)) {
        // A reload keeps what is shown until it ends.
        return;
    }
    if (m_error) {
        m_error->hide();
        m_error->deleteLater();
        m_error = nullptr;
    }
    m_loading->setVisible(!showError && !value);
    m_data->setVisible(!showError && value);
    if (showError) {
        QPointer<SuperAdminAssociationsCenterPage> self(this);
        m_error = errorState(
            QStringLiteral("associationsError"),
            QStringLiteral("Unable to load associations management data."), state.error(),
            [] { core::ProviderScope::root().invalidate(superAdminAssociationsProvider); });
        static_cast<QVBoxLayout *>(m_content->layout())->insertWidget(0, m_error);
        m_error->show();
        return;
    }
    if (value)
        syncData(*value);
}

void SuperAdminAssociationsCenterPage::syncData(const QList<Summary> &all) {
    auto *strip = new AnalyticsStrip(all);
    m_dataLayout->replaceWidget(m_strip, strip);
    m_strip->hide();
    m_strip->deleteLater();
    m_strip = strip;
    strip->show();
    dropCards();
    rebuildList(_applyFilters(all, m_query, m_filter, m_sortKey));
}

QWidget *SuperAdminAssociationsCenterPage::buildCard(const Summary &s) {
    auto *card = new TapFrame;
    card->setObjectName(QStringLiteral("associationCard"));
    card->setProperty("associationId", s.id);
    card->setProperty("selected", false);
    card->setCursor(Qt::PointingHandCursor);
    const QString id = s.id;
    card->onTap = [this, id] {
        select(id);
    };
    auto *c = new QVBoxLayout(card);
    c->setContentsMargins(m_compact ? 12 : 16, 12, m_compact ? 12 : 16, 12);
    c->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(logo(s.avatarUrl, s.name, false, m_network));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ElidedLabel;
    name->setObjectName(QStringLiteral("cardName"));
    name->setText(s.name);
    texts->addWidget(name);
    auto *line = new QLabel(s.type + QStringLiteral(" \u2022 ") + s.locationLabel());
    line->setObjectName(QStringLiteral("cardLine"));
    line->setTextFormat(Qt::PlainText);
    texts->addWidget(line);
    top->addLayout(texts, 1);
    top->addWidget(pill(_human(s.platformStatus), statusColor(s.platformStatus)), 0, Qt::AlignTop);
    c->addLayout(top);
    auto *chips = new FlowLayout(12);
    chips->addWidget(
        miniMetric(QStringLiteral("groups"), core::countOf(s.memberCount, QStringLiteral("member"),
                                                           QStringLiteral("members"))));
    chips->addWidget(miniMetric(QStringLiteral("workspace_premium"), s.planName));
    chips->addWidget(
        miniMetric(QStringLiteral("paid"), _money(s.monthlyRevenue) + QStringLiteral("/mo")));
    chips->addWidget(miniMetric(QStringLiteral("live_tv"),
                                QString::number(s.liveMeetingCount) + QStringLiteral(" live")));
    if (s.chargesEnabled && s.payoutsEnabled)
        chips->addWidget(miniMetric(QStringLiteral("verified"), QStringLiteral("Stripe ready")));
    else
        chips->addWidget(miniMetric(QStringLiteral("warning_amber"), _human(s.stripeStatus)));
    if (s.openFlagCount > 0)
        chips->addWidget(miniMetric(
            QStringLiteral("flag"),
            core::countOf(s.openFlagCount, QStringLiteral("flag"), QStringLiteral("flags"))));
    c->addLayout(chips);
    return card;
}

void SuperAdminAssociationsCenterPage::rebuildList(const QList<Summary> &shown) {
    if (!m_selectedId && !shown.isEmpty())
        m_selectedId = shown.first().id;
    // Cards are built once per loaded list and reused by every redraw of it: a keystroke
    // rearranges them and builds only those it has not shown before.
    auto *v = static_cast<QVBoxLayout *>(m_list->layout());
    while (v->count() > 0)
        delete v->takeAt(0);
    QSet<QWidget *> visible;
    m_empty->setVisible(shown.isEmpty());
    v->addWidget(m_empty);
    for (const Summary &s : shown.mid(0, kVisibleCards)) {
        QWidget *&card = m_cards[s.id];
        if (!card) {
            card = buildCard(s);
            card->setParent(m_list);
        }
        const bool selected = m_selectedId && *m_selectedId == s.id;
        if (card->property("selected").toBool() != selected) {
            card->setProperty("selected", selected);
            card->style()->unpolish(card);
            card->style()->polish(card);
            card->update();
        }
        v->addWidget(card);
        visible.insert(card);
    }
    for (QWidget *card : std::as_const(m_cards))
        card->setVisible(visible.contains(card));
    // The list shows the first cards only; say how many more match and how to reach them.
    const qsizetype hidden = shown.size() - kVisibleCards;
    m_more->setVisible(hidden > 0);
    if (hidden > 0) {
        m_more->setText(QStringLiteral("Showing the first %1 of %2 matching associations. "
                                       "Search by name or narrow the filters to reach the rest.")
                            .arg(kVisibleCards)
                            .arg(shown.size()));
        v->addWidget(m_more);
    }
    placeDetails();
}

void SuperAdminAssociationsCenterPage::placeDetails() {
    const QString wanted = m_selectedId.value_or(QString());
    if (m_details && m_detailsFor == wanted && (m_selectedId || !m_compact))
        return;
    if (m_details) {
        m_split->removeWidget(m_details);
        m_details->hide();
        m_details->deleteLater();
        m_details = nullptr;
    }
    m_detailsFor = wanted;
    QWidget *panel = nullptr;
    if (m_selectedId) {
        QPointer<SuperAdminAssociationsCenterPage> self(this);
        panel = new DetailsPanel(
            *m_selectedId, m_compact, m_network,
            [self] {
                if (self)
                    self->_refreshSelection();
            },
            [self] {
                if (self)
                    self->_clearSelectionAfterDelete();
            });
    } else if (!m_compact) {
        QFrame *empty = surface(false, QStringLiteral("emptyDetails"));
        auto *e = new QVBoxLayout(empty);
        e->setContentsMargins(20, 32, 20, 32);
        auto *t = label(QStringLiteral("Select an association to inspect its operations."),
                        QString(), QString(), true);
        t->setAlignment(Qt::AlignCenter);
        e->addWidget(t);
        panel = empty;
    }
    if (!panel)
        return;
    m_details = panel;
    m_split->addWidget(panel, 4, Qt::AlignTop);
    panel->show();
    // Under the list in the compact layout: a new selection's details are scrolled into view.
    if (m_selectedId && m_compact) {
        QPointer<QWidget> shown(panel);
        QTimer::singleShot(0, panel, [shown] {
            for (QWidget *w = shown ? shown->parentWidget() : nullptr; w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    area->ensureWidgetVisible(shown, 0, 24);
                    break;
                }
        });
    }
}

void SuperAdminAssociationsCenterPage::setQuery(const QString &query) {
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    for (QAction *a : m_search->actions())
        if (a->objectName() == QLatin1String("associationSearchClear"))
            a->setVisible(!query.isEmpty());
    relist();
}

void SuperAdminAssociationsCenterPage::setFilter(SuperAdminAssociationFilter filter) {
    m_filter = filter;
    if (auto *box = findChild<QComboBox *>(QStringLiteral("associationFilter")))
        box->setCurrentIndex(box->findData(int(filter)));
    relist();
}

void SuperAdminAssociationsCenterPage::setSortKey(const QString &sortKey) {
    m_sortKey = sortKey;
    if (auto *box = findChild<QComboBox *>(QStringLiteral("associationSort")))
        box->setCurrentIndex(std::max(0, box->findData(sortKey)));
    relist();
}

void SuperAdminAssociationsCenterPage::select(const QString &associationId) {
    m_selectedId = associationId;
    relist();
}

void SuperAdminAssociationsCenterPage::_refreshSelection() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(superAdminAssociationsProvider);
    if (m_selectedId)
        scope.invalidate(superAdminAssociationDetailsProvider(*m_selectedId));
}

void SuperAdminAssociationsCenterPage::_clearSelectionAfterDelete() {
    m_selectedId.reset();
    placeDetails();
    core::ProviderScope::root().invalidate(superAdminAssociationsProvider);
}

QList<SuperAdminAssociationSummary>
SuperAdminAssociationsCenterPage::_applyFilters(const QList<Summary> &all, const QString &query,
                                                SuperAdminAssociationFilter filter,
                                                const QString &sortKey) {
    const QString q = query.trimmed().toLower();
    const auto matches = [&q](const Summary &s) {
        if (q.isEmpty())
            return true;
        for (const QString *field :
             {&s.name, &s.adminEmail, &s.adminName, &s.country, &s.type, &s.id, &s.stripeStatus})
            if (field->toLower().contains(q))
                return true;
        return false;
    };
    const auto accepted = [filter](const Summary &s) {
        switch (filter) {
        case SuperAdminAssociationFilter::all:
            return true;
        case SuperAdminAssociationFilter::active:
            return s.platformStatus == QLatin1String("active") && s.isActive;
        case SuperAdminAssociationFilter::inactive:
            return !s.isActive || s.platformStatus == QLatin1String("inactive");
        case SuperAdminAssociationFilter::suspended:
            return s.isSuspended();
        case SuperAdminAssociationFilter::flagged:
            return s.isFlagged();
        case SuperAdminAssociationFilter::freePlan:
            return !s.isPaid;
        case SuperAdminAssociationFilter::paidPlan:
            return s.isPaid;
        case SuperAdminAssociationFilter::premium:
            return s.planName.toLower() == QLatin1String("premium");
        case SuperAdminAssociationFilter::stripeIncomplete:
            return !(s.chargesEnabled && s.payoutsEnabled);
        case SuperAdminAssociationFilter::highGrowth:
            return s.memberCount >= 100 || s.engagementScore() >= 75;
        case SuperAdminAssociationFilter::lowEngagement:
            return s.engagementScore() < 25;
        }
        return true;
    };
    QList<Summary> out;
    for (const Summary &s : all)
        if (matches(s) && accepted(s))
            out << s;
    const qint64 epoch =
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const auto created = [epoch](const Summary &s) {
        return s.createdAt ? s.createdAt->toMSecsSinceEpoch() : epoch;
    };
    std::function<bool(const Summary &, const Summary &)> before;
    if (sortKey == QLatin1String("oldest"))
        before = [&](const Summary &a, const Summary &b) {
            return created(a) < created(b);
        };
    else if (sortKey == QLatin1String("name"))
        before = [](const Summary &a, const Summary &b) {
            return a.name < b.name;
        };
    else if (sortKey == QLatin1String("members"))
        before = [](const Summary &a, const Summary &b) {
            return a.memberCount > b.memberCount;
        };
    else if (sortKey == QLatin1String("revenue"))
        before = [](const Summary &a, const Summary &b) {
            return a.monthlyRevenue > b.monthlyRevenue;
        };
    else if (sortKey == QLatin1String("risk"))
        before = [](const Summary &a, const Summary &b) {
            return a.openFlagCount > b.openFlagCount;
        };
    else
        before = [&](const Summary &a, const Summary &b) {
            return created(a) > created(b);
        };
    // Ties keep the read's order, which ends on the id: a change elsewhere in a row (a flag, a
    // status) never moves it.
    std::stable_sort(out.begin(), out.end(), before);
    return out;
}

QString SuperAdminAssociationsCenterPage::_money(qint64 cents) {
    const qint64 magnitude = cents < 0 ? -cents : cents;
    QString text = QStringLiteral("$") + grouped(magnitude / 100);
    if (magnitude % 100 != 0)
        text += QLatin1Char('.') + twoDigits(magnitude);
    return cents < 0 ? QLatin1Char('-') + text : text;
}

QString SuperAdminAssociationsCenterPage::_moneyFor(const QString &code, qint64 cents) {
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return _currencySymbol(code) + (cents < 0 ? QStringLiteral("-") : QString()) +
           grouped(magnitude / 100) + QLatin1Char('.') + twoDigits(magnitude);
}

QString SuperAdminAssociationsCenterPage::_currencySymbol(const QString &code) {
    static const QHash<QString, QString> symbols = [] {
        QHash<QString, QString> m;
        const auto put = [&m](std::initializer_list<const char *> codes, const QString &symbol) {
            for (const char *c : codes)
                m.insert(QString::fromLatin1(c), symbol);
        };
        put({"USD", "MXN", "ARS"}, QStringLiteral("$"));
        put({"EUR"}, QStringLiteral("\u20AC"));
        put({"GBP", "EGP"}, QStringLiteral("\u00A3"));
        put({"NGN"}, QStringLiteral("\u20A6"));
        put({"KES"}, QStringLiteral("KSh"));
        put({"ZAR"}, QStringLiteral("R"));
        put({"CAD"}, QStringLiteral("C$"));
        put({"AUD"}, QStringLiteral("A$"));
        put({"INR"}, QStringLiteral("\u20B9"));
        put({"JPY", "CNY"}, QStringLiteral("\u00A5"));
        put({"CHF"}, QStringLiteral("CHF"));
        put({"SEK", "NOK", "DKK"}, QStringLiteral("kr"));
        put({"PLN"}, QStringLiteral("z\u0142"));
        put({"TRY"}, QStringLiteral("\u20BA"));
        put({"RUB"}, QStringLiteral("\u20BD"));
        put({"BRL"}, QStringLiteral("R$"));
        put({"GHS"}, QStringLiteral("\u20B5"));
        put({"AED"}, QStringLiteral("\u062F.\u0625"));
        put({"SAR", "QAR"}, QStringLiteral("\uFDFC"));
        put({"THB"}, QStringLiteral("\u0E3F"));
        put({"VND"}, QStringLiteral("\u20AB"));
        put({"PKR"}, QStringLiteral("\u20A8"));
        put({"IDR"}, QStringLiteral("Rp"));
        put({"PHP"}, QStringLiteral("\u20B1"));
        put({"MYR"}, QStringLiteral("RM"));
        return m;
    }();
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty())
        return QStringLiteral("$");
    const auto it = symbols.constFind(key);
    return it != symbols.constEnd() ? *it : key + QLatin1Char(' ');
}

QString SuperAdminAssociationsCenterPage::_human(const QString &value) {
    QStringList words;
    for (const QString &piece :
         QString(value).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '))) {
        if (piece.isEmpty())
            continue;
        words << piece.left(1).toUpper() + piece.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString SuperAdminAssociationsCenterPage::_date(const std::optional<QDateTime> &at) {
    if (!at)
        return QStringLiteral("Unknown date");
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(*at, QStringLiteral("MMM d, yyyy"));
}

QColor SuperAdminAssociationsCenterPage::statusColor(const QString &platformStatus) {
    const QString s = platformStatus.toLower();
    if (s == QLatin1String("active"))
        return kGreen;
    if (s == QLatin1String("suspended") || s == QLatin1String("restricted") ||
        s == QLatin1String("payment_restricted"))
        return kRed;
    if (s == QLatin1String("flagged") || s == QLatin1String("pending_review") ||
        s == QLatin1String("compliance_review"))
        return kAmber;
    if (s == QLatin1String("archived") || s == QLatin1String("inactive"))
        return kSlate;
    return kBlue;
}

// ---- The page ----

SuperAdminAssociationsManagementPage::SuperAdminAssociationsManagementPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminAssociationsManagementPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QWidget *bar = membership_ui::appBar(this, QStringLiteral("Associations Management"),
                                         QStringLiteral("associationsBack"));
    v->addWidget(bar);
    m_center = new SuperAdminAssociationsCenterPage(width() < kCompactBelow);
    v->addWidget(m_center, 1);
}

void SuperAdminAssociationsManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_center->setCompact(width() < kCompactBelow);
}

} // namespace kelmar::super_admin
