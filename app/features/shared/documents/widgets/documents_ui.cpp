/*
 * Builds the widgets that document screens share and runs two flows, choosing a file and
 * downloading one. DocumentsBody shows one of four panels at a time; its list panel is a
 * DocumentListView, which takes rows such as those documentItem makes and signals when scrolling
 * nears the end. runDownloadFlow reads a JSON row through stringValue and intValue, asks for
 * confirmation, awaits the service and reports the outcome in a snack bar. The builder functions
 * return widgets without a parent, so the caller must place them in a layout or delete them.
 */
#include "features/shared/documents/widgets/documents_ui.h"

#include "core/platform/file_dialogs.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/documents/models/document_rules.h"
#include "features/shared/documents/widgets/download_confirmation_dialog.h"
#include "features/shared/widgets/membership_ui.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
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
constexpr std::chrono::milliseconds kFailureSnack{4000};

// A frame that acts as a button. The tap fires on release, and only for the left button with the
// pointer still inside, so dragging off before letting go cancels it. An empty callback does
// nothing.
class TappableItem final : public QFrame {
public:
    explicit TappableItem(std::function<void()> onTap)
        : m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

QLabel *iconTile(const QString &icon, const QColor &color, int size) {
    auto *tile = new QLabel;
    tile->setPixmap(core::MaterialIcons::pixmap(icon, size / 2, color));
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(tint(color, 0.1)));
    return tile;
}

} // namespace

// Rethrowing is the way to look inside an exception_ptr, so `error` must not be null. Anything not
// derived from std::exception falls through the empty catch to the generic text.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

// Reports problems as an outcome: a dialog that throws and a file that cannot be read both give
// Failed. The path, name, size and extension are filled only for Chosen, so callers must test the
// outcome first.
QCoro::Task<ChosenFile> chooseDocumentFile() {
    platform::OpenFileRequest request;
    request.title = QStringLiteral("Select document");
    request.nameFilters = {document_rules::chooserFilter()};
    ChosenFile out;
    QStringList chosen;
    try {
        chosen = co_await platform::fileDialogs().openFiles(request);
    } catch (...) {
        out.outcome = ChosenFile::Outcome::Failed;
        co_return out;
    }
    // Closing the dialog without a selection is not an error: `out` goes back with the outcome it
    // was constructed with.
    if (chosen.isEmpty())
        co_return out;
    const QFileInfo info(chosen.first());
    if (!info.isFile() || !info.isReadable()) {
        out.outcome = ChosenFile::Outcome::Failed;
        co_return out;
    }
    // A file of exactly maxFileSize passes; one byte more is TooLarge.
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

// Adding the widgets to the stack makes this widget their parent, so they must not be null and are
// destroyed with it. The loading panel goes in first, and a QStackedLayout shows its first page
// until told otherwise, so a new body starts out loading.
DocumentsBody::DocumentsBody(QWidget *loadingPanel, QWidget *emptyPanel, DocumentListView *list,
                             QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loading(loadingPanel)
    , m_errorHost(new QWidget)
    , m_empty(emptyPanel)
    , m_list(list) {
    new QVBoxLayout(m_errorHost);
    for (QWidget *w : {m_loading, m_errorHost, m_empty, static_cast<QWidget *>(m_list)})
        m_stack->addWidget(w);
}

void DocumentsBody::showLoading() {
    m_stack->setCurrentWidget(m_loading);
}

void DocumentsBody::showError(const QString &text, std::function<void()> onRetry) {
    QLayout *l = m_errorHost->layout();
    while (QLayoutItem *old = l->takeAt(0)) {
        // Deleting the layout item leaves its widget alive, so the two are freed separately.
        // deleteLater matters because the call may come from the old panel's own Retry click, and
        // that button must survive until its handler returns.
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    l->addWidget(errorPanel(text, std::move(onRetry)));
    m_stack->setCurrentWidget(m_errorHost);
}

void DocumentsBody::showEmpty() {
    m_stack->setCurrentWidget(m_empty);
}

void DocumentsBody::showItems(const QList<QWidget *> &items) {
    m_list->setItems(items);
    m_stack->setCurrentWidget(m_list);
}

// Writes the colour in the rgba form that Qt style sheets accept: #7C3AED at 0.1 becomes
// rgba(124,58,237,0.1).
QString tint(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The number is read as a double, so a fraction is cut off: 1536.9 gives 1536. A missing key, null
// or a number sent as text, such as "12", gives 0, which callers cannot tell from a real zero.
qint64 intValue(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : 0;
}

QString intText(const QJsonObject &row, const char *key) {
    return QString::number(intValue(row, key));
}

// An empty string is still a string and comes back as it is, not as the fallback.
QString stringValue(const QJsonObject &row, const char *key, const QString &fallback) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

QLabel *pill(const QString &text, const QColor &color, const QString &objectName) {
    return styledLabel(text,
                       QStringLiteral("background:%1;color:%2;border-radius:8px;padding:2px 8px;"
                                      "font-size:11px;font-weight:600;")
                           .arg(tint(color, 0.1), color.name()),
                       objectName, false);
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
    h->addWidget(styledLabel(text, QStringLiteral("color:%1;font-size:12px;").arg(color.name()),
                             objectName, false));
    return w;
}

// `onTap` is copied into both the row and its download button, so either starts the same action.
// The button handles its own mouse events, so a click on it does not also count as a tap on the
// row.
QWidget *documentItem(const ItemSpec &spec, std::function<void()> onTap) {
    auto *item = new TappableItem(onTap);
    item->setObjectName(QStringLiteral("documentRow"));
    // The selector names the row so that the border stays on this frame; an unscoped rule would
    // cascade to the child widgets.
    item->setStyleSheet(
        QStringLiteral("#documentRow{border:1px solid #E5E7EB;border-radius:14px;}"));
    auto *h = new QHBoxLayout(item);
    h->setContentsMargins(14, 12, 14, 12);
    h->addWidget(iconTile(spec.icon, spec.color, 44), 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(4);
    v->addWidget(styledLabel(spec.title, QStringLiteral("font-weight:700;font-size:15px;"),
                             QStringLiteral("documentRowTitle")));
    if (!spec.description.isEmpty()) {
        auto *d = styledLabel(spec.description, QStringLiteral("color:#6B7280;"),
                              QStringLiteral("documentRowDescription"));
        // Limits the description to the height of two lines plus 2 pixels: a line spacing of 17
        // gives 36.
        d->setMaximumHeight(d->fontMetrics().lineSpacing() * 2 + 2);
        v->addWidget(d);
    }
    auto *facts = new QWidget;
    auto *flow = new FlowLayout(6, facts);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor muted(0x6B, 0x72, 0x80);
    for (const InfoFact &f : spec.facts)
        flow->addWidget(_buildInfoChip(muted, f.icon, f.text, f.objectName));
    for (const QString &p : spec.pills)
        flow->addWidget(pill(p, spec.color, QStringLiteral("documentRowPill")));
    v->addWidget(facts);
    h->addLayout(v, 1);
    if (spec.downloadButton) {
        auto *download = new QToolButton;
        download->setObjectName(QStringLiteral("documentRowDownload"));
        download->setIcon(core::MaterialIcons::icon(QStringLiteral("download"), spec.color));
        download->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;"
                                               "border-radius:10px;padding:8px;}")
                                    .arg(tint(spec.color, 0.1)));
        QObject::connect(download, &QToolButton::clicked, item, [onTap] {
            if (onTap)
                onTap();
        });
        h->addWidget(download, 0, Qt::AlignVCenter);
    }
    return item;
}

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
    // A range of 0 to 0 puts the bar in Qt's busy mode, which shows no percentage of progress.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    v->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *label = styledLabel(text, {}, {}, false);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    v->addStretch();
    return w;
}

// `owner` is the context of both connections, so `onChanged` is no longer called once it is
// destroyed. The clear button starts hidden and nothing here shows it: that is up to the caller,
// who gets it through `clearButton`. It still belongs to the returned widget.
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
    field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E5E7EB;border-radius:12px;"
                                        "padding:8px;}"));
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("documentsSearchClear"));
    clear->setIcon(core::MaterialIcons::icon(QStringLiteral("clear"), QColor(0x6B, 0x72, 0x80)));
    clear->setAutoRaise(true);
    clear->setVisible(false);
    QObject::connect(field, &QLineEdit::textEdited, owner, onChanged);
    QObject::connect(clear, &QToolButton::clicked, owner, [field, onChanged] {
        // textEdited reports typing only, so clear() does not trigger it and the empty query has
        // to be passed on by hand.
        field->clear();
        onChanged(QString());
    });
    h->addWidget(field, 1);
    h->addWidget(clear);
    if (clearButton)
        *clearButton = clear;
    return w;
}

// Gives true only when the download and `afterDownload` both completed; a declined confirmation
// gives false without a message. The arguments are taken by value so that they live in the
// coroutine frame across the awaits, and `page` is a QPointer so that its destruction in the
// meantime can be noticed.
QCoro::Task<bool> runDownloadFlow(QPointer<QWidget> page, DocumentService service, QJsonObject row,
                                  DownloadLook look, std::function<QCoro::Task<>()> afterDownload) {
    const QString title = stringValue(row, "title", look.titleFallback);
    const QString fileName = stringValue(row, "file_name", look.fileNameFallback);
    const qint64 size = intValue(row, "file_size");
    const int count = int(intValue(row, "downloads_count"));
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    // The look's colour decides for the icon too: with a colour set both come from the look,
    // otherwise both follow the document type.
    const QColor color = look.color ? *look.color : document_rules::documentTypeColor(type);
    const QString icon = look.color ? look.icon : document_rules::documentTypeIcon(type);
    const QString uploader = document_rules::uploaderName(row, look.uploaderFallback);
    const bool confirmed = co_await DownloadConfirmationDialog::show(
        page, color, icon, count, fileName, DocumentService::formatFileSize(size), title, uploader);
    if (!confirmed)
        co_return false;
    std::exception_ptr failure;
    try {
        const QString id = stringValue(row, "id");
        const QString url = stringValue(row, "file_url");
        // Thrown inside the try so that a row without a file ends in the same snack bar as a
        // failed transfer.
        if (id.isEmpty() || url.isEmpty())
            throw DocumentException(QStringLiteral("This document has no file"));
        co_await service.downloadDocument(id, url, fileName);
        if (afterDownload)
            co_await afterDownload();
    } catch (...) {
        failure = std::current_exception();
    }
    // Without a page there is nowhere to show a message, but the result still tells the caller how
    // the work ended.
    if (!page)
        co_return !failure;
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
    const auto check = [this, bar] {
        // The maximum is 0 when everything fits, and then the second test would hold at once, so
        // that case is excluded first. Near the end the signal repeats with each scroll step, so
        // listeners must cope with repeats.
        if (bar->maximum() > 0 && bar->value() >= bar->maximum() - document_rules::nearEndPixels)
            emit nearEnd();
    };
    // Only changes of the value are watched, so a list too short to scroll emits nothing;
    // shorterThanView lets the caller detect that case.
    connect(bar, &QScrollBar::valueChanged, this, check);
}

// The layout takes over the rows, and they must be new widgets: one already in the list would be
// scheduled for deletion here and vanish after being added again. deleteLater lets a row's own tap
// lead to this call.
void DocumentListView::setItems(const QList<QWidget *> &items) {
    while (QLayoutItem *old = m_items->takeAt(0)) {
        if (QWidget *w = old->widget())
            w->deleteLater();
        delete old;
    }
    for (QWidget *w : items)
        m_items->addWidget(w);
}

void DocumentListView::setLoadingMore(bool on) {
    m_more->setVisible(on);
}

// Measures the rows alone, without the progress bar or the outer margins. It relies on the size
// hint, so the rows need not have been laid out yet.
bool DocumentListView::shorterThanView() const {
    return m_items->sizeHint().height() < m_scroll->viewport()->height();
}

} // namespace kelmar::documents
