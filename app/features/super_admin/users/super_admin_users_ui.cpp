/*
 * Builds widgets without a parent and marks them with dynamic properties such as look, tone,
 * avatar and card, which the rules of one shared sheet select, so the looks appear only where that
 * sheet is set on the widget or an ancestor. Status colours run from _statusColor into pill or
 * setPillColor, where toneOf turns them into a tone name. The two dialogs are coroutines: each
 * builds its form, hands it to the navigator and waits, its buttons answer through closePopup, and
 * the awaited QVariant becomes a value or nothing.
 */
#include "features/super_admin/users/super_admin_users_ui.h"

#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/super_admin_directory_service.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

using users_ui::plain;

// The tone of a status colour or chip, as the sheet names it.
QString toneOf(const QColor &color) {
    // The keys are exact RGB values, the same ones _statusColor returns, so a shade changed there
    // must change here and in the sheet as well. QColor::rgb() drops the alpha, so a translucent
    // colour finds the same tone.
    static const QHash<QRgb, QString> tones{{QColor(0x10, 0xB9, 0x81).rgb(), "green"},
                                            {QColor(0xEF, 0x44, 0x44).rgb(), "red"},
                                            {QColor(0xF5, 0x9E, 0x0B).rgb(), "amber"},
                                            {QColor(0x64, 0x74, 0x8B).rgb(), "slate"},
                                            {QColor(0x37, 0x41, 0x51).rgb(), "chip"}};
    // A colour outside the table, such as kAccent, becomes violet.
    return tones.value(color.rgb(), QStringLiteral("violet"));
}

// A field of a dialog that is 5 lines high (6 on narrow windows) and grows with its text to 8.
QPlainTextEdit *growingField(const QString &name, const QString &hint, bool narrow) {
    auto *field = new QPlainTextEdit;
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    const int line = field->fontMetrics().lineSpacing();
    const int minLines = narrow ? 6 : 5;
    // A QPlainTextEdit's document reports its height in lines, not pixels, so it can be clamped
    // directly. On a wide window 3 lines of text give 5, 7 give 7 and 12 give 8, after which the
    // field scrolls. The 16 pixels are added on top of the text lines.
    const auto fit = [field, line, minLines] {
        const int lines = qBound(minLines, int(field->document()->size().height()), 8);
        field->setFixedHeight(line * lines + 16);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    // No textChanged has fired yet, so the starting height is set by hand.
    field->setFixedHeight(line * minLines + 16);
    return field;
}

// The dialog's width: at most `maximum`, or the window's width minus 20 below 700 pixels.
void sizeDialog(QWidget *dialog, QWidget *context, int maximum) {
    const QWidget *window = context ? context->window() : nullptr;
    const int width = window ? window->width() : maximum;
    // With a maximum of 620, a 1200 pixel window gives a cap of 620 and a 400 pixel window gives
    // 380.
    const int cap = width < 700 ? width - 20 : maximum;
    dialog->setMaximumWidth(cap);
    // The minimum must not exceed the cap, because Qt lets a larger minimum override the maximum:
    // at a cap of 380 both limits are 380, at 620 the minimum is 420.
    dialog->setMinimumWidth(qMin(cap, 420));
}

// Uses the same 700 pixel limit as sizeDialog; without a context the window counts as wide.
bool narrowWindow(QWidget *context) {
    const QWidget *window = context ? context->window() : nullptr;
    return window && window->width() < 700;
}

} // namespace

namespace users_ui {

// Picks the text by the theme in force at the call. A widget that already has the sheet keeps the
// old text after a theme change until the sheet is set on it again.
const QString &sheet() {
    // The neutral chip's and the avatars' inks follow the theme: lighter on its dark ground.
    static const QString kDarkChip =
        QStringLiteral("QLabel[tone=\"chip\"]{background:rgba(209,213,219,0.10);color:#D1D5DB;}"
                       "QLabel[avatar]{color:#C4A1FF;}");
    static const QString kSheet = QStringLiteral(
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
        "QFrame[card=\"true\"]{border:1px solid palette(mid);border-radius:14px;}"
        "QFrame#userCard{border:1px solid palette(mid);border-radius:14px;}"
        "QFrame#userCard[selected=\"true\"]{border:2px solid #7C3AED;}"
        "QPushButton[action=\"true\"]:disabled{color:#9CA3AF;background:#F3F4F6;}");
    // The dark rules come after the common ones because, among equally specific rules, the later
    // wins. Only the properties they name are replaced: the avatar gets a lighter ink but keeps
    // its violet ground.
    static const QString kDarkSheet =
        kSheet + kDarkChip +
        core::disabledButtonRule(core::AppPalette::dark(),
                                 QStringLiteral("QPushButton[action=\"true\"]"));
    return core::AppTheme::current().palette().isDark() ? kDarkSheet : kSheet;
}

// The tone is set before the label is first shown, so the first polish already sees it and no
// repolish is needed here. Plain text keeps markup in the text from being rendered.
QLabel *pill(const QString &text, const QColor &color, const QString &name) {
    auto *l = new QLabel(text);
    l->setObjectName(name.isEmpty() ? QStringLiteral("statusPill") : name);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("tone", toneOf(color));
    return l;
}

// Qt does not match property selectors again when a property changes, so the label has to be
// unpolished and polished to pick up its new tone. That is costly over many cards, hence the early
// return; it compares tones, so two colours outside the table of toneOf count as equal.
void setPillColor(QLabel *pill, const QColor &color) {
    const QString tone = toneOf(color);
    if (pill->property("tone").toString() == tone)
        return;
    pill->setProperty("tone", tone);
    pill->style()->unpolish(pill);
    pill->style()->polish(pill);
}

// A label in one of the center's looks (see kSheet): one style sheet for the whole page is
// much cheaper than one per label.
QLabel *plain(const QString &text, const char *look, const QString &name, bool wrap) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    if (!name.isEmpty())
        l->setObjectName(name);
    // The pointer is read here, so `look` must not be null. For "" the property stays unset and no
    // look rule matches.
    if (*look)
        l->setProperty("look", QString::fromLatin1(look));
    return l;
}

// Shows the first letter of the name, or "U" without a name, and asks for the picture only when
// the user has an address for one.
QLabel *avatar(const SuperAdminUserSummary &user, int side, QNetworkAccessManager *network) {
    const QString name = user.name();
    auto *l = new QLabel(name.isEmpty() ? QStringLiteral("U") : name.left(1).toUpper());
    l->setObjectName(QStringLiteral("userAvatar"));
    l->setFixedSize(side, side);
    l->setAlignment(Qt::AlignCenter);
    // The sheet has rounding rules for the values 44 and 64 only, each with half the side as its
    // radius. Another side still gets the ground and ink but needs its own rule to be round.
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

// Rethrows the stored exception to find its type, so `error` must hold one: rethrowing a null
// pointer is undefined. The specific types come before std::exception, which would otherwise take
// those derived from it. Anything that is not a std::exception or one of the two named types falls
// through to the last line.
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

// The message label is named after the panel, with "Error" appended. `retry` must hold a callable,
// because each click calls it.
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
    // Room for three lines plus 4 pixels, so a long message is cut off instead of pushing the
    // button down.
    message->setMaximumHeight(message->fontMetrics().lineSpacing() * 3 + 4);
    f->addWidget(message, 0, Qt::AlignHCenter);
    auto *button = new QPushButton(QStringLiteral("Retry"));
    button->setObjectName(retryName);
    // With the panel as the connection's context, the callback is dropped when the panel is
    // destroyed.
    QObject::connect(button, &QPushButton::clicked, failure, std::move(retry));
    f->addWidget(button, 0, Qt::AlignHCenter);
    return failure;
}

// The layout makes `body` a child of the card, so the card deletes it and the caller must not.
QWidget *section(const QString &title, QWidget *body) {
    auto *w = card(QStringLiteral("detailsSection"));
    auto *v = new QVBoxLayout(w);
    v->addWidget(plain(title, "bold"));
    v->addWidget(body);
    return w;
}

// The texts take the stretch and the icon stays at the top, beside the title, when the detail
// wraps over several lines.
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

} // namespace users_ui

using users_ui::kAccent;

// The slate case must come before the general "active" test, which would return green. The other
// statuses ignore isActive: "banned" is red either way. An unknown status gets the accent colour,
// which toneOf shows as violet.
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

// The locale is fixed so that month names stay English on any system. The day is the viewer's
// local one: 02:00 UTC on March 5 reads "Mar 4, 2026" at five hours behind UTC.
QString _date(const std::optional<QDateTime> &at) {
    if (!at)
        return QStringLiteral("Not recorded");
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(at->toLocalTime(), QStringLiteral("MMM d, yyyy"));
}

// The strings are taken by value, so the coroutine owns its copies while it is suspended. Without
// a navigator nothing is shown and the caller gets the same answer as for a cancel.
QCoro::Task<std::optional<QString>> _reasonDialog(QWidget *context, QString title, QString hint) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("reasonDialog"));
    dialog->setStyleSheet(users_ui::sheet());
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
    // After this wait only the result is used, never `context`, `dialog` or `field`, which may be
    // gone by then.
    const QVariant result = co_await nav->showDialog(dialog);
    // Validity tells a cancel from a blank answer: Confirm on an empty field delivers a list
    // holding "", which is returned as an empty string and not as nothing.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toStringList().value(0);
}

// Built and awaited like _reasonDialog, but with two fields that must both be filled.
QCoro::Task<std::optional<std::pair<QString, QString>>> _noticeDialog(QWidget *context) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("noticeDialog"));
    dialog->setStyleSheet(users_ui::sheet());
    sizeDialog(dialog, context, 640);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    v->addWidget(plain(QStringLiteral("Send platform notice"), "heading"));
    v->addWidget(new QLabel(QStringLiteral("Title")));
    // The title starts filled in, so only the message has to be typed before Send works.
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
    // Send does nothing while either text is blank after trimming, and the dialog stays open with
    // what was typed. A message of spaces only therefore never reaches the caller.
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
    // The size check guards the two index reads below; any result other than a (title, message)
    // list counts as a cancel.
    if (!result.isValid() || texts.size() != 2)
        co_return std::nullopt;
    co_return std::make_pair(texts[0], texts[1]);
}

} // namespace kelmar::super_admin
