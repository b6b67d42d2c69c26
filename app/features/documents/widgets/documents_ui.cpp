/*
 * Provides the parts that document pages are built from: picking and uploading a file, drawing
 * rows and panels, switching between loading, error, empty and list states, and running a
 * confirmed download. Rows arrive as JSON objects and are read through small helpers that replace
 * missing or wrongly typed values with defaults. DocumentsBody decides which panel is visible and
 * passes row widgets to DocumentListView, building only the added ones when a list has merely
 * grown. The coroutines take the page as a QPointer and test it after waiting, since the page can
 * be destroyed meanwhile.
 */
#include "features/documents/widgets/documents_ui.h"
#include "core/services/count_text.h"

#include "core/backend/backend_client.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/download_confirmation_dialog.h"
#include "features/shared/widgets/membership_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

namespace {

constexpr std::chrono::milliseconds kDownloadingSnack{2000};
// Also times the notice for a file that was saved but could not be opened.
constexpr std::chrono::milliseconds kFailureSnack{4000};

// A frame that acts like a button: it runs its callback when the left button is released over it.
class TappableItem final : public QFrame {
public:
    explicit TappableItem(std::function<void()> onTap)
        : m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the frame is ignored, so a user can drag away to cancel. A child
        // button accepts its own mouse events, so pressing it does not also trigger the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
        // This still uses the item after the callback has run, so the callback must not delete the
        // item directly. Replacing rows through setItems fits, as that deletes them from the event
        // loop.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// The glyph in `color` on a rounded square of its 10 % tint, painted once: lists draw many
// of them, and a style sheet per widget costs more than the whole row.
QPixmap tintedTile(const QString &icon, const QColor &color, int size, int glyph) {
    // The pixmap is allocated in physical pixels but painted in logical ones: a 44 px tile at
    // ratio 2 has 88 x 88 pixels, and the coordinates below still run from 0 to 44. Without an
    // application object the ratio falls back to 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap out(QSize(size, size) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QColor back = color;
    back.setAlphaF(0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0, 0, size, size), 12, 12);
    // The glyph uses a readable variant of the colour, whereas the tile behind it keeps the
    // original hue.
    const QPixmap g = core::MaterialIcons::pixmap(
        icon, glyph, core::readableInk(color, core::AppTheme::current().palette().surface));
    // Centres the glyph: a 20 px glyph in a 36 px tile starts at (36 - 20) / 2 = 8 on both axes.
    p.drawPixmap(QPointF((size - glyph) / 2.0, (size - glyph) / 2.0), g);
    return out;
}

QLabel *iconTile(const QString &icon, const QColor &color, int size) {
    auto *tile = new QLabel;
    // The glyph takes half the tile, so a 44 px tile carries a 22 px glyph.
    tile->setPixmap(tintedTile(icon, color, size, size / 2));
    tile->setFixedSize(size, size);
    return tile;
}

// A text on a rounded tint of its colour.
class PillLabel final : public QLabel {
public:
    PillLabel(const QString &text, const QColor &color)
        : QLabel(text)
        , m_color(color) {
        // A style sheet, as a parent's style sheet would reset a palette colour. A pale type
        // colour (lavender) is deepened until it reads on the theme's surface.
        setStyleSheet(
            QStringLiteral("color:%1;background:transparent;")
                .arg(core::readableInk(color, core::AppTheme::current().palette().surface).name()));
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        // The margins count towards the label's size hint, which leaves room for the tint around
        // the text.
        setContentsMargins(8, 2, 8, 2);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor back = m_color;
        back.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The painter has to end before QLabel paints the text, because only one painter may be
        // active on a widget at a time. Painting the tint first keeps it behind the text.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

// Makes a label styled through its font and palette, without a style sheet of its own, as lists
// create several of these per row.
QLabel *plainLabel(const QString &text, const QString &objectName, int pixelSize, bool bold,
                   const QColor &color, bool wrap) {
    auto *l = new QLabel(text);
    l->setObjectName(objectName);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    // An invalid colour, such as the {} passed for row titles, keeps the text colour the label
    // already has.
    if (color.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color);
        l->setPalette(pal);
    }
    l->setWordWrap(wrap);
    return l;
}

} // namespace

// Rethrows the stored exception to reach its message. The pointer must not be null, as
// std::rethrow_exception requires; anything not derived from std::exception gives the generic
// text.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

// Reports problems through the outcome rather than by throwing: a dialog that throws and a file
// that cannot be read both become Failed. The path, name, size and extension are filled in only
// for Chosen.
QCoro::Task<ChosenFile> chooseDocumentFile() {
    platform::OpenFileRequest request;
    request.title = QStringLiteral("Select document");
    request.nameFilters = {document_rules::chooserFilter()};
    ChosenFile out;
    QStringList chosen;
    try {
        auto openFilesTask = platform::fileDialogs().openFiles(request);
        chosen = co_await openFilesTask;
    } catch (...) {
        out.outcome = ChosenFile::Outcome::Failed;
        co_return out;
    }
    // Closing the dialog returns the result as constructed, so its default outcome is what the
    // caller sees for a cancel.
    if (chosen.isEmpty())
        co_return out;
    // Only the first path is used, even if the dialog returned several.
    const QFileInfo info(chosen.first());
    if (!info.isFile() || !info.isReadable()) {
        out.outcome = ChosenFile::Outcome::Failed;
        co_return out;
    }
    // The limit is inclusive: a file of exactly maxFileSize bytes passes, one byte more is
    // TooLarge.
    if (info.size() > document_rules::maxFileSize) {
        out.outcome = ChosenFile::Outcome::TooLarge;
        co_return out;
    }
    out.outcome = ChosenFile::Outcome::Chosen;
    out.path = info.absoluteFilePath();
    out.name = info.fileName();
    out.size = info.size();
    out.extension = document_rules::fileExtension(out.name);
    co_return out;
}

// Yields a file only when one was chosen and the page still exists. The refused callback hears of
// Failed and TooLarge, while a cancel stays silent.
QCoro::Task<std::optional<ChosenFile>>
chooseFormFile(QPointer<QWidget> page, std::function<void(ChosenFile::Outcome)> refused) {
    const ChosenFile file = co_await chooseDocumentFile();
    // Tested before the switch because refused may touch the page.
    if (!page)
        co_return std::nullopt;
    switch (file.outcome) {
    case ChosenFile::Outcome::Cancelled:
        co_return std::nullopt;
    case ChosenFile::Outcome::Failed:
    case ChosenFile::Outcome::TooLarge:
        refused(file.outcome);
        co_return std::nullopt;
    case ChosenFile::Outcome::Chosen:
        break;
    }
    co_return file;
}

// Uploads the file and returns the file columns for a document row. It writes no row itself, so
// the caller has to save these values; if the upload throws, no columns are returned.
QCoro::Task<QJsonObject> storeDocumentFile(QString associationId, ChosenFile file) {
    core::BackendClient &client = core::BackendClient::instance();
    const QString path =
        document_rules::objectPath(associationId, document_rules::nextUploadStamp(), file.name);
    const core::StorageBucket bucket = client.storage().from(document_rules::bucket);
    co_await bucket.upload(path, file.path);
    // The size is stored as a double, the number type of JSON, which holds whole numbers exactly
    // up to 2^53.
    co_return QJsonObject{
        {QStringLiteral("file_name"), file.name},
        {QStringLiteral("file_size"), double(file.size)},
        {QStringLiteral("file_url"), bucket.getPublicUrl(path)},
        {QStringLiteral("file_extension"), file.extension},
        {QStringLiteral("mime_type"), document_rules::mimeType(file.extension)},
    };
}

DocumentsBody::DocumentsBody(QWidget *loadingPanel, QWidget *emptyPanel, DocumentListView *list,
                             QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loading(loadingPanel)
    , m_errorHost(new QWidget)
    , m_empty(emptyPanel)
    , m_list(list) {
    // The layout is created up front because show() uses it without a null check.
    new QVBoxLayout(m_errorHost);
    // Adding the panels to the stack makes them children of this body, which then owns them. The
    // first one added becomes current, so the loading panel shows until show() is called.
    for (QWidget *w : {m_loading, m_errorHost, m_empty, static_cast<QWidget *>(m_list)})
        m_stack->addWidget(w);
}

// Loading wins over an error, and an error wins over the rows. Neither of the first two touches
// the list or m_built, so coming back with the same rows reuses the existing widgets.
void DocumentsBody::show(bool loading, const std::optional<QString> &error, const QJsonArray &rows,
                         const RowBuilder &build, std::function<void()> onRetry) {
    if (loading) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (error) {
        QLayout *l = m_errorHost->layout();
        // Removes the previous error panel. Its widget is deleted later rather than at once
        // because its Retry button may be the sender of the click that led here; the layout item
        // belongs to this code after takeAt and is deleted directly.
        while (QLayoutItem *old = l->takeAt(0)) {
            if (old->widget())
                old->widget()->deleteLater();
            delete old;
        }
        l->addWidget(errorPanel(*error, std::move(onRetry)));
        m_stack->setCurrentWidget(m_errorHost);
        return;
    }
    if (rows.isEmpty()) {
        // m_built holds the row behind each widget in the list, position by position, so the two
        // must be cleared and extended together.
        m_built.clear();
        m_list->setItems({});
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Checks that the rows already built are an unchanged prefix of the new ones. With A, B built,
    // the rows A, B, C add only C; a changed B, a new order or a shorter list rebuilds everything.
    // An unchanged row is not built again, so the look of a row should depend on its data alone.
    bool grew = m_built.size() <= rows.size();
    for (qsizetype i = 0; grew && i < m_built.size(); ++i)
        grew = rows.at(i).toObject() == m_built.at(i);
    if (!grew) {
        m_built.clear();
        m_list->setItems({});
    }
    QList<QWidget *> items;
    // Starts after the rows kept: at 0 after a rebuild, and at the end, adding nothing, when the
    // list is the same as before.
    for (qsizetype i = m_built.size(); i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        items << build(row);
        m_built << row;
    }
    m_list->appendItems(items);
    m_stack->setCurrentWidget(m_list);
}

// Writes a colour in style sheet form: #7C3AED with alpha 0.1 becomes rgba(124,58,237,0.1).
QString tint(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

qint64 intValue(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : 0;
}

QString intText(const QJsonObject &row, const char *key) {
    return QString::number(intValue(row, key));
}

QString downloadsText(const QJsonObject &row) {
    return core::countOf(intValue(row, "downloads_count"), QStringLiteral("download"),
                         QStringLiteral("downloads"));
}

// The fallback replaces missing, null and non-string values only. An empty string counts as a
// value and is returned as it is.
QString stringValue(const QJsonObject &row, const char *key, const QString &fallback) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

QLabel *pill(const QString &text, const QColor &color, const QString &objectName) {
    auto *l = new PillLabel(text, color);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    return l;
}

QWidget *_buildInfoChip(const QColor &color, const QString &icon, const QString &text,
                        const QString &objectName) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 8, 0);
    h->setSpacing(4);
    auto *i = new QLabel;
    i->setPixmap(core::MaterialIcons::pixmap(icon, 14, color));
    h->addWidget(i);
    h->addWidget(plainLabel(text, objectName, 12, false, color, false));
    return w;
}

// Builds one row: icon tile, title, optional description, a wrapping line of facts and pills, and
// an optional download button. The button and the rest of the row run the same callback.
QWidget *documentItem(const ItemLook &look, std::function<void()> onTap) {
    // The callback is copied here, not moved, because the download button below captures it too.
    auto *item = new TappableItem(onTap);
    item->setObjectName(QStringLiteral("documentRow"));
    item->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(item);
    h->setContentsMargins(14, 12, 14, 12);
    h->addWidget(iconTile(look.icon, look.color, 44), 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(4);
    // The elided label keeps the title on one line, while the other branch lets it wrap over as
    // many lines as it needs.
    if (look.oneLineTitle) {
        auto *title = new ElidedLabel;
        title->setObjectName(QStringLiteral("documentRowTitle"));
        title->setText(look.title);
        QFont f = title->font();
        f.setPixelSize(15);
        f.setBold(true);
        title->setFont(f);
        v->addWidget(title);
    } else {
        v->addWidget(
            plainLabel(look.title, QStringLiteral("documentRowTitle"), 15, true, {}, true));
    }
    if (!look.description.isEmpty()) {
        auto *d = plainLabel(look.description, QStringLiteral("documentRowDescription"), 13, false,
                             QColor(0x6B, 0x72, 0x80), true);
        // Caps the description at two lines plus 2 px: a line spacing of 16 gives 34 px.
        d->setMaximumHeight(d->fontMetrics().lineSpacing() * 2 + 2);
        v->addWidget(d);
    }
    auto *facts = new QWidget;
    auto *flow = new FlowLayout(6, facts);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor muted(0x6B, 0x72, 0x80);
    // Facts are drawn in grey and pills in the colour of the document; both share one flow layout
    // and wrap together on narrow rows.
    for (const InfoFact &f : look.facts)
        flow->addWidget(_buildInfoChip(muted, f.icon, f.text, f.objectName));
    for (const QString &p : look.pills)
        flow->addWidget(pill(p, look.color, QStringLiteral("documentRowPill")));
    v->addWidget(facts);
    h->addLayout(v, 1);
    if (look.downloadButton) {
        auto *download = new QToolButton;
        download->setObjectName(QStringLiteral("documentRowDownload"));
        download->setAutoRaise(true);
        download->setIconSize(QSize(36, 36));
        download->setIcon(QIcon(tintedTile(QStringLiteral("download"), look.color, 36, 20)));
        // Passing item as the context ends the connection when the row is destroyed.
        QObject::connect(download, &QToolButton::clicked, item, [onTap] {
            if (onTap)
                onTap();
        });
        h->addWidget(download, 0, Qt::AlignVCenter);
    }
    return item;
}

// Needs a callable onRetry: the click handler calls it unchecked, and an empty std::function would
// throw.
QWidget *errorPanel(const QString &text, std::function<void()> onRetry) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("documentsError"));
    auto *v = new QVBoxLayout(w);
    v->addStretch();
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("error_outline"), 56, QColor(0xEF, 0x44, 0x44)));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto *label =
        styledLabel(text, QStringLiteral("font-size:16px;"), QStringLiteral("documentsErrorText"));
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("documentsRetry"));
    retry->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                        "border-radius:10px;padding:10px 24px;}"));
    QObject::connect(retry, &QPushButton::clicked, w, [onRetry] { onRetry(); });
    v->addWidget(retry, 0, Qt::AlignHCenter);
    v->addStretch();
    return w;
}

QWidget *emptyPanel(const QString &icon, const QString &title, const QString &text) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("documentsEmpty"));
    auto *v = new QVBoxLayout(w);
    v->addStretch();
    auto *i = new QLabel;
    i->setPixmap(core::MaterialIcons::pixmap(icon, 64, QColor(0x9C, 0xA3, 0xAF)));
    i->setAlignment(Qt::AlignCenter);
    v->addWidget(i);
    auto *t = styledLabel(title, QStringLiteral("font-size:18px;font-weight:700;"),
                          QStringLiteral("documentsEmptyTitle"));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto *s =
        styledLabel(text, QStringLiteral("color:#6B7280;"), QStringLiteral("documentsEmptyText"));
    s->setAlignment(Qt::AlignCenter);
    v->addWidget(s);
    v->addStretch();
    return w;
}

QWidget *busyPanel(const QString &objectName, const QString &text) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    auto *v = new QVBoxLayout(w);
    v->addStretch();
    auto *spinner = new QProgressBar;
    // A range of 0 to 0 puts the progress bar in its busy state, with no percentage.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    v->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *label = styledLabel(text, {}, {}, false);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    v->addStretch();
    return w;
}

// Builds the search line and reports each edit to onChanged. The clear button starts hidden and
// nothing here shows it again, so the caller takes it through clearButton and switches its
// visibility.
QWidget *searchField(QWidget *owner, std::function<void(const QString &)> onChanged,
                     QWidget **clearButton) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(16, 0, 16, 8);
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("documentsSearch"));
    field->setPlaceholderText(QStringLiteral("Search by document title or uploader..."));
    field->addAction(core::MaterialIcons::icon(QStringLiteral("search"), QColor(0x6B, 0x72, 0x80)),
                     QLineEdit::LeadingPosition);
    field->setStyleSheet(
        QStringLiteral("QLineEdit{border:1px solid palette(mid);border-radius:12px;"
                       "padding:8px;}"));
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("documentsSearchClear"));
    clear->setIcon(core::MaterialIcons::icon(QStringLiteral("clear"), QColor(0x6B, 0x72, 0x80)));
    clear->setAutoRaise(true);
    clear->setVisible(false);
    // textEdited fires for the user's typing but not for changes made by code. That is why the
    // clear button below has to report the empty text itself. With owner as context, no call
    // arrives after the owner is gone.
    QObject::connect(field, &QLineEdit::textEdited, owner, onChanged);
    QObject::connect(clear, &QToolButton::clicked, owner, [field, onChanged] {
        field->clear();
        onChanged(QString());
    });
    h->addWidget(field, 1);
    h->addWidget(clear);
    // The out parameter is optional and may be null.
    if (clearButton)
        *clearButton = clear;
    return w;
}

// Asks for confirmation, downloads, runs afterDownload and then shows one notice. The result is
// true when all of that went through, including a file that was saved but not opened, and false
// after a cancel or an error. The arguments are copies, so they stay valid across the waits.
QCoro::Task<bool> runDownloadFlow(QPointer<QWidget> page, DocumentService service, QJsonObject row,
                                  DownloadLook look, std::function<QCoro::Task<>()> afterDownload) {
    const QString title = stringValue(row, "title", look.titleFallback);
    const QString fileName = stringValue(row, "file_name", look.fileNameFallback);
    const qint64 size = intValue(row, "file_size");
    const int count = int(intValue(row, "downloads_count"));
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    const QColor color = look.color ? *look.color : document_rules::documentTypeColor(type);
    // look.color decides for both values: without it, look.icon is ignored as well and the
    // document type supplies icon and colour.
    const QString icon = look.color ? look.icon : document_rules::documentTypeIcon(type);
    const QString uploader = document_rules::uploaderName(row, look.uploaderFallback);
    auto showTask = DownloadConfirmationDialog::show(
        page, color, icon, count, fileName, DocumentService::formatFileSize(size), title, uploader);
    const bool confirmed = co_await showTask;
    if (!confirmed)
        co_return false;
    // The exception is kept and reported after the try block, so that the page is tested once
    // before any notice is shown.
    std::exception_ptr failure;
    std::optional<QString> notOpened; // fetched and saved, but nothing opens it
    try {
        const QString id = stringValue(row, "id");
        const QString url = stringValue(row, "file_url");
        // Thrown inside the outer try, so a row without an id or address ends in the same red
        // notice as a failed download.
        if (id.isEmpty() || url.isEmpty())
            throw DocumentException(QStringLiteral("This document has no file"));
        // The inner try separates a file that was saved but not opened from a real failure: it
        // only records the message, and afterDownload still runs.
        try {
            auto download = service.downloadDocument(id, url, fileName);
            co_await download;
        } catch (const DocumentNotOpenedException &e) {
            // Cuts the 11 characters of the "Exception: " prefix by length, without comparing
            // them, so the message has to begin with it. The place where the file was saved is
            // then appended.
            notOpened = QString::fromUtf8(e.what()).remove(0, int(qstrlen("Exception: "))) +
                        QStringLiteral(" (saved as ") + QDir::toNativeSeparators(e.savedPath()) +
                        QLatin1Char(')');
        }
        if (afterDownload)
            co_await afterDownload();
    } catch (...) {
        failure = std::current_exception();
    }
    // Without a page there is nowhere to show a notice, but the caller still learns whether the
    // download succeeded.
    if (!page)
        co_return !failure;
    // A failure takes precedence: both are set only when afterDownload threw after the file had
    // been saved.
    if (notOpened && !failure) {
        membership_ui::showColoredSnackBar(page, *notOpened, QColor(0xB4, 0x53, 0x09),
                                           kFailureSnack, QStringLiteral("documentsNotOpened"));
        co_return true;
    }
    if (failure) {
        membership_ui::showColoredSnackBar(
            page, QStringLiteral("Failed to download: ") + errorText(failure), membership_ui::kRed,
            kFailureSnack, QStringLiteral("documentsDownloadFailed"));
        co_return false;
    }
    membership_ui::showColoredSnackBar(
        page, QStringLiteral("Downloading ") + title + QStringLiteral("..."), membership_ui::kGreen,
        kDownloadingSnack, QStringLiteral("documentsDownloading"));
    co_return true;
}

// Stacks the items, the thin loading bar and a stretch inside a scroll area. The stretch keeps a
// short list at the top instead of spreading its rows over the height.
DocumentListView::DocumentListView(std::function<QCoro::Task<>()> onPull, QWidget *parent)
    : QWidget(parent) {
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(16, 8, 16, 16);
    m_items = new QVBoxLayout;
    m_items->setSpacing(10);
    outer->addLayout(m_items);
    m_more = new QProgressBar;
    m_more->setObjectName(QStringLiteral("documentsLoadingMore"));
    static_cast<QProgressBar *>(m_more)->setRange(0, 0);
    m_more->setFixedSize(120, 4);
    m_more->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:#EDE9FE;}"
                                         "QProgressBar::chunk{background:#7C3AED;}"));
    m_more->hide();
    outer->addWidget(m_more, 0, Qt::AlignHCenter);
    outer->addStretch();
    // With a pull callback the scroll area comes from PullToRefresh, otherwise a plain one is
    // created. m_scroll points to whichever is in use, so the code below treats both alike.
    if (onPull) {
        m_pull = new PullToRefresh(std::move(onPull));
        m_pull->setContent(m_content);
        m_scroll = m_pull->scrollArea();
        v->addWidget(m_pull);
    } else {
        m_scroll = new QScrollArea;
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_content);
        v->addWidget(m_scroll);
    }
    m_scroll->setObjectName(QStringLiteral("documentsList"));
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A maximum of 0 means that nothing can be scrolled, so a list that fits emits no nearEnd;
    // shorterThanView() covers that case. The signal repeats on every movement within
    // nearEndPixels of the end, so a receiver has to ignore it while a page is already loading.
    const auto check = [this, bar] {
        if (bar->maximum() > 0 && bar->value() >= bar->maximum() - document_rules::nearEndPixels)
            emit nearEnd();
    };
    connect(bar, &QScrollBar::valueChanged, this, check);
}

void DocumentListView::setItems(const QList<QWidget *> &items) {
    // takeAt hands over the layout item but not its widget, so both are released here. The widgets
    // go through deleteLater because a click handler of one of them may still be running.
    while (QLayoutItem *old = m_items->takeAt(0)) {
        if (QWidget *w = old->widget())
            w->deleteLater();
        delete old;
    }
    appendItems(items);
}

// Adds below the existing items and leaves those alone, which keeps the scroll position when a
// further page arrives. The layout makes the content widget their parent.
void DocumentListView::appendItems(const QList<QWidget *> &items) {
    for (QWidget *w : items)
        m_items->addWidget(w);
}

void DocumentListView::setLoadingMore(bool on) {
    m_more->setVisible(on);
}

// Tells whether the rows leave part of the viewport unfilled, in which case scrolling cannot ask
// for more. An empty list counts as shorter in any viewport that has a height.
bool DocumentListView::shorterThanView() const {
    // Items just added are shown from the event loop; until then the layout counts them as
    // hidden, so their heights are summed here.
    int height = 0;
    // Each item counts with its preferred height plus one spacing: three rows of 80 px with a
    // spacing of 10 give 270, which is shorter than a viewport of 600. The outer margins and the
    // loading bar are left out.
    for (int i = 0; i < m_items->count(); ++i)
        if (const QWidget *w = m_items->itemAt(i)->widget())
            height += w->sizeHint().height() + m_items->spacing();
    return height < m_scroll->viewport()->height();
}

} // namespace kelmar::documents
