/*
 * Asks the user before a document download and turns the button pressed into a yes or no. The
 * coroutine finds the navigator for the calling widget, stacks a header, an info card, a note and
 * a button row in one content widget, and suspends while the navigator shows it. The buttons never
 * touch the coroutine: they close the popup with true or false, and that value comes back through
 * the navigator as the result. Nothing is kept between calls, since the class cannot be
 * instantiated and works through static functions alone.
 */
#include "features/documents/widgets/download_confirmation_dialog.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "features/documents/models/document_rules.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

namespace {

// The label is 4 pixels larger than the glyph on each axis, so a 16 pixel icon sits centred in a
// 20 by 20 box. It starts without a parent; the layout it is added to gives it one.
QLabel *iconLabel(const QString &icon, const QColor &color, int size) {
    auto *l = new QLabel;
    l->setPixmap(core::MaterialIcons::pixmap(icon, size, color));
    l->setFixedSize(size + 4, size + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Gives style sheet text: amber (245, 158, 11) with 0.08 becomes "rgba(245,158,11,0.08)".
// documents_ui.h declares a function with this same signature in the enclosing namespace, so
// including that header here would make the calls ambiguous.
QString tint(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

QWidget *DownloadConfirmationDialog::_buildHeader(const QColor &typeColor,
                                                  const QString &typeIcon) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *badge = iconLabel(typeIcon, typeColor, 34);
    // Replaces the 38 by 38 box set by iconLabel. The radius of 36 in the style is half of 72,
    // which makes the badge a circle, so the two numbers must change together.
    badge->setFixedSize(72, 72);
    badge->setStyleSheet(
        QStringLiteral("background:%1;border-radius:36px;").arg(tint(typeColor, 0.1)));
    v->addWidget(badge, 0, Qt::AlignHCenter);
    auto *heading = styledLabel(QStringLiteral("Download Document"),
                                QStringLiteral("font-size:20px;font-weight:700;"),
                                QStringLiteral("downloadConfirmHeading"), false);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    return w;
}

// Two looks meet in this card: the title row uses the document type's colour and icon passed in,
// while the file row and its pill use a colour and icon worked out from the file name's extension.
QWidget *DownloadConfirmationDialog::_buildDocumentInfo(
    const QColor &typeColor, const QString &typeIcon, int downloadsCount, const QString &fileName,
    const QString &fileSizeText, const QString &title, const QString &uploaderName) {
    const QString extension = document_rules::confirmationExtension(fileName);
    const QColor fileColor = document_rules::fileColor(extension);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("downloadConfirmInfo"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the border on the card alone; a bare rule would also reach the labels
    // inside it. It has to match the object name set above.
    card->setStyleSheet(
        QStringLiteral("#downloadConfirmInfo{border:1px solid palette(mid);border-radius:20px;}"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(iconLabel(typeIcon, typeColor, 22));
    titleRow->addWidget(styledLabel(title, QStringLiteral("font-weight:700;font-size:15px;"),
                                    QStringLiteral("downloadConfirmTitle")),
                        1);
    v->addLayout(titleRow);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#E5E7EB;"));
    v->addWidget(divider);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(iconLabel(document_rules::fileIcon(extension), fileColor, 20));
    auto *file = new ElidedLabel;
    file->setObjectName(QStringLiteral("downloadConfirmFile"));
    // With plain text, a file name holding angle brackets shows as it is written instead of being
    // read as markup.
    file->setTextFormat(Qt::PlainText);
    file->setText(fileName);
    file->setStyleSheet(
        QStringLiteral("color:%1;").arg(core::AppTheme::current().palette().onSurface.name()));
    // The stretch of 1 gives the name the row's spare width, which keeps the pill at the right
    // edge.
    fileRow->addWidget(file, 1);
    // The pill shows the extension in capitals, so "pdf" reads "PDF", in the file colour over a
    // 10% tint of the same colour.
    auto *pill = styledLabel(extension == QLatin1String("file") ? QStringLiteral("FILE")
                                                                : extension.toUpper(),
                             QStringLiteral("background:%1;color:%2;border-radius:8px;"
                                            "padding:2px 8px;font-weight:700;font-size:11px;")
                                 .arg(tint(fileColor, 0.1), fileColor.name()),
                             QStringLiteral("downloadConfirmPill"), false);
    fileRow->addWidget(pill);
    v->addLayout(fileRow);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(iconLabel(QStringLiteral("data_usage"), QColor(0x6B, 0x72, 0x80), 16));
    sizeRow->addWidget(styledLabel(fileSizeText, QStringLiteral("color:#6B7280;"),
                                   QStringLiteral("downloadConfirmSize")),
                       1);
    v->addLayout(sizeRow);
    auto *whoRow = new QHBoxLayout;
    whoRow->addWidget(iconLabel(QStringLiteral("person"), QColor(0x6B, 0x72, 0x80), 16));
    whoRow->addWidget(styledLabel(uploaderName, QStringLiteral("color:#6B7280;"),
                                  QStringLiteral("downloadConfirmUploader"), false),
                      1);
    whoRow->addWidget(iconLabel(QStringLiteral("download"), QColor(0x6B, 0x72, 0x80), 16));
    // Only a count of exactly 1 takes the singular, so 0 reads "0 downloads".
    whoRow->addWidget(styledLabel(
        QString::number(downloadsCount) +
            (downloadsCount == 1 ? QStringLiteral(" download") : QStringLiteral(" downloads")),
        QStringLiteral("color:#6B7280;"), QStringLiteral("downloadConfirmCount"), false));
    v->addLayout(whoRow);
    return card;
}

// Fill, border and icon use the amber itself, but the text takes the ink that readableInk gives
// for amber on the theme's surface colour.
QWidget *DownloadConfirmationDialog::_buildWarningNote() {
    const QColor amber(0xF5, 0x9E, 0x0B);
    auto *note = new QWidget;
    note->setObjectName(QStringLiteral("downloadConfirmNote"));
    note->setAttribute(Qt::WA_StyledBackground, true);
    note->setStyleSheet(QStringLiteral("#downloadConfirmNote{background:%1;border:1px solid %2;"
                                       "border-radius:12px;}")
                            .arg(tint(amber, 0.08), tint(amber, 0.2)));
    auto *h = new QHBoxLayout(note);
    h->addWidget(iconLabel(QStringLiteral("info"), amber, 18));
    h->addWidget(
        styledLabel(
            QStringLiteral("This document will be downloaded to your device"),
            QStringLiteral("color:%1;")
                .arg(core::readableInk(amber, core::AppTheme::current().palette().surface).name())),
        1);
    return note;
}

// `content` must be the widget handed to the navigator, because the buttons close the popup
// through it.
QWidget *DownloadConfirmationDialog::_buildActionButtons(QWidget *content) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("downloadConfirmCancel"));
    // An outlined button in the theme's text colour (the app's button text is for a filled one).
    cancel->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:12px;"
                       "padding:12px;font-weight:600;background:transparent;"
                       "color:%1;}")
            .arg(core::AppTheme::current().palette().onSurface.name()));
    auto *download = new QPushButton(QStringLiteral("Download"));
    download->setObjectName(QStringLiteral("downloadConfirmDownload"));
    download->setIcon(core::MaterialIcons::icon(QStringLiteral("download"), Qt::white));
    download->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                           "border-radius:12px;padding:12px;font-weight:600;}"));
    h->addWidget(cancel, 1);
    h->addWidget(download, 1);
    // `content` is also the context object of both connections, so they end when it is destroyed
    // and neither lambda can run with a dangling pointer.
    QObject::connect(cancel, &QPushButton::clicked, content,
                     [content] { membership_ui::closePopup(content, false); });
    QObject::connect(download, &QPushButton::clicked, content,
                     [content] { membership_ui::closePopup(content, true); });
    return w;
}

// Text and colour arguments come by value because a coroutine may outlive the caller's
// temporaries. `context` is used only to find the navigator, before the first suspension.
QCoro::Task<bool> DownloadConfirmationDialog::show(QWidget *context, QColor typeColor,
                                                   QString typeIcon, int downloadsCount,
                                                   QString fileName, QString fileSizeText,
                                                   QString title, QString uploaderName) {
    // Without a navigator there is nowhere to ask, so the answer is the same as a refusal and no
    // widget is built.
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return false;
    // Measured once on the navigator, not on `context`: 599 gives the sheet and 600 the dialog.
    // Resizing while the popup is open does not switch the form.
    const bool narrow = nav->width() < narrowWidth;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("downloadConfirmation"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, narrow ? 12 : 24, 24, 24);
    v->setSpacing(16);
    if (narrow) {
        auto *handle = new QWidget;
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background:#D1D5DB;border-radius:2px;"));
        v->addWidget(handle, 0, Qt::AlignHCenter);
    }
    v->addWidget(_buildHeader(typeColor, typeIcon));
    v->addWidget(_buildDocumentInfo(typeColor, typeIcon, downloadsCount, fileName, fileSizeText,
                                    title, uploaderName));
    v->addWidget(_buildWarningNote());
    v->addWidget(_buildActionButtons(content));
    QVariant answer;
    if (narrow) {
        // The sheet takes between half and 95% of the navigator's height as it is now; at 800
        // pixels that is 400 to 760.
        content->setMinimumHeight(int(nav->height() * 0.5));
        content->setMaximumHeight(int(nav->height() * 0.95));
        answer = co_await nav->showBottomSheet(content);
    } else {
        content->setFixedWidth(dialogWidth);
        answer = co_await nav->showDialog(content);
    }
    // An invalid QVariant counts as a refusal, so the download goes on only for a valid answer
    // that converts to true.
    co_return answer.isValid() && answer.toBool();
}

} // namespace kelmar::documents
