/*
 * Makes the small building blocks of the help-desk screens (labels, cards, message boxes, empty
 * and error panels) and carries an attachment from the file dialog to the service. Nearly all text
 * goes through plainLabel, so what users typed is shown literally. Colours are read from the
 * current theme when a widget is built, so a theme change shows only in widgets built afterwards.
 * For attachments, pickAttachment reads the file into memory and attachPicked passes it to the
 * service, turning an exception into a text the caller can show.
 */
#include "features/support/widgets/support_ui.h"
#include "core/widgets/elided_label.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/support/providers/support_providers.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::support::ui {

using core::AppTheme;
using core::MaterialIcons;

QLabel *plainLabel(const QString &text, QWidget *parent, const QString &style) {
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default and would render a message such as "<b>hi</b>" as bold.
    // Ticket text comes from users, so it must stay plain.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QLabel *elidedLabel(const QString &text, QWidget *parent, const QString &style) {
    auto *label = new ElidedLabel(parent);
    // Plain text for the same reason as in plainLabel.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// The buttons and labels are children of page, but the returned layout has no parent yet; the
// caller adds it to the page's own layout.
QBoxLayout *pageHeader(QWidget *page, const QString &title) {
    auto *header = new QHBoxLayout;
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("pageBackButton"));
    back->setIcon(
        MaterialIcons::icon(QStringLiteral("arrow_back"), AppTheme::current().palette().onSurface));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        // Looked up at the click, not when the header is built. Without a navigator the click does
        // nothing.
        if (auto *nav = core::AppNavigator::of(page))
            nav->pop();
    });
    header->addWidget(back);
    auto *label = plainLabel(title, page, QStringLiteral("font-size:22px;font-weight:700;"));
    label->setObjectName(QStringLiteral("pageTitle"));
    header->addWidget(label, 1);
    return header;
}

QFrame *card(QWidget *parent, const QString &objectName) {
    auto *frame = new QFrame(parent);
    // The name is also the style sheet's selector, so it must not be empty and has to be valid as
    // an id there.
    const QString name = objectName.isEmpty() ? QStringLiteral("supportCard") : objectName;
    frame->setObjectName(name);
    const bool dark = AppTheme::current().palette().isDark();
    // Selecting by id matters because QLabel derives from QFrame: a bare QFrame rule would draw
    // the border and background around each label in the card as well.
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;"
                                        "border-radius:16px;}")
                             .arg(name, dark ? QStringLiteral("#121417") : QStringLiteral("white"),
                                  dark ? QStringLiteral("#262A31") : QStringLiteral("#E5E7EB")));
    return frame;
}

QLabel *heading(const QString &text, QWidget *parent, int size) {
    return plainLabel(text, parent, QStringLiteral("font-size:%1px;font-weight:700;").arg(size));
}

QFrame *messageBox(const SupportMessage &message, QWidget *parent, bool alignBySide) {
    const auto &palette = AppTheme::current().palette();
    const bool staff = message.senderRole == QLatin1String("super_admin");
    // The note flag is tested before the role, here and for the object name. A note written by a
    // super_admin therefore gets the amber tint and the name supportInternalNote, not the staff
    // look.
    QColor tint = message.isInternalNote ? QColor(0xFF, 0xB3, 0x00)
                  : staff                ? palette.primary
                                         : palette.secondary;
    tint.setAlphaF(message.isInternalNote ? 0.12 : 0.10);
    auto *box = new QFrame(parent);
    box->setObjectName(message.isInternalNote ? QStringLiteral("supportInternalNote")
                       : staff                ? QStringLiteral("supportStaffMessage")
                                              : QStringLiteral("supportCustomerMessage"));
    // Depends on the role alone, so it stays true for an internal note from a super_admin, where
    // the object name no longer tells the side.
    box->setProperty("staffSide", staff);
    box->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-radius:14px;}")
                           .arg(box->objectName(), tint.name(QColor::HexArgb)));
    // Only limits the width, so that a box can sit at one side. Placing it left or right is up to
    // the caller, who can read staffSide.
    if (alignBySide)
        box->setMaximumWidth(560);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    QString sender = message.senderName;
    if (message.isInternalNote)
        sender += QStringLiteral(" • internal note");
    column->addWidget(plainLabel(sender, box, QStringLiteral("font-weight:700;")));
    auto *text = plainLabel(message.message, box);
    text->setObjectName(QStringLiteral("supportMessageText"));
    text->setWordWrap(true);
    // Replaces the label's default interaction, so the text can be selected and copied but not
    // edited.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto *meta =
        plainLabel(_human(message.deliveryStatus) + QStringLiteral(" • ") +
                       formatSupportTime(message.createdAt),
                   box, QStringLiteral("font-size:11px;color:%1;").arg(palette.mutedText().name()));
    meta->setObjectName(QStringLiteral("supportMessageMeta"));
    column->addWidget(meta);
    return box;
}

QWidget *emptyPanel(const QString &title, const QString &text, QWidget *parent) {
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("supportEmptyPanel"));
    auto *column = new QVBoxLayout(panel);
    // This stretch and the one at the end share the spare height equally, which keeps the two
    // texts in the vertical middle.
    column->addStretch();
    auto *t = heading(title, panel, 18);
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    auto *line = plainLabel(text, panel);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addStretch();
    return panel;
}

QWidget *errorBlock(const QString &message, std::function<void()> retry, QWidget *parent) {
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("supportErrorBlock"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch();
    auto *text = plainLabel(message, panel);
    text->setObjectName(QStringLiteral("supportErrorText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *button = new QPushButton(QStringLiteral("Retry"), panel);
    button->setObjectName(QStringLiteral("supportRetryButton"));
    // The button keeps its own copy of retry, which must be callable, as an empty function would
    // throw at the click. Whoever removes the panel from within retry has to use deleteLater,
    // since the button is still handling its click.
    QObject::connect(button, &QPushButton::clicked, panel, [retry] { retry(); });
    column->addWidget(button, 0, Qt::AlignCenter);
    column->addStretch();
    return panel;
}

QFrame *metricTile(const QString &label, const QString &value, const QString &icon,
                   const QColor &color, QWidget *parent) {
    auto *tile = card(parent, QStringLiteral("supportMetric"));
    // Tiles share one object name, so this property is what tells one counter from another.
    tile->setProperty("label", label);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 14, 12);
    auto *glyph = new QLabel(tile);
    // The metric's colour tints the icon only; the number and label keep the normal text colour.
    glyph->setPixmap(MaterialIcons::pixmap(icon, 22, color));
    column->addWidget(glyph);
    auto *number = plainLabel(value, tile, QStringLiteral("font-size:22px;font-weight:800;"));
    number->setObjectName(QStringLiteral("supportMetricValue"));
    column->addWidget(number);
    column->addWidget(plainLabel(label, tile, QStringLiteral("font-size:12px;")));
    return tile;
}

// Empties the layout but leaves it usable for refilling. It must not be null.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so without hiding, the old widgets would stay
            // visible over the new ones until then. Waiting also lets a widget in this layout
            // trigger the rebuild from its own click.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QCoro::Task<std::optional<PickedFile>> pickAttachment() {
    platform::OpenFileRequest request;
    auto openFilesTask = platform::fileDialogs().openFiles(request);
    const QStringList files = co_await openFilesTask;
    // A cancelled dialog, a file that cannot be opened and an empty file all give nullopt, so
    // callers cannot tell them apart.
    if (files.isEmpty())
        co_return std::nullopt;
    // Only the first file is taken, even if the dialog returns several.
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    PickedFile picked{file.readAll(), QFileInfo(files.first()).fileName()};
    if (picked.bytes.isEmpty())
        co_return std::nullopt;
    co_return picked;
}

// Takes the file and the id by value, so both live in the coroutine for the whole upload, whatever
// happens to the caller's copies.
QCoro::Task<QString> attachPicked(PickedFile file, QString ticketId) {
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    // Judged by the file name's extension, not by the bytes.
    const QString type = SupportService::contentTypeFor(file.name);
    try {
        auto attachBytesTask =
            service->attachBytes(file.bytes, file.name, file.bytes.size(), type, ticketId);
        co_await attachBytesTask;
        co_return QString();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        // An empty string means success to the caller, so an exception without text needs a
        // substitute; otherwise a failed upload would be taken for a finished one.
        co_return error.isEmpty() ? QStringLiteral("Unknown error") : error;
    }
}

} // namespace kelmar::support::ui
