// Pieces the documents pages and cards share: list items, info chips and pills, the error and
// empty panels, the scrolling list that asks for more near its end, and the download flow
// (confirmation, download, snack bars) with each page's fallbacks.
//
// Object names: "documentRow" (an item), "documentRowDownload" (its download button),
// "documentsError" with "documentsRetry", "documentsEmpty", "documentsLoadingMore".
#pragma once

#include "features/documents/services/document_service.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::documents {

struct InfoFact {
    QString icon;
    QString text;
    QString objectName;
};

struct ItemLook {
    QColor color;
    QString icon;
    QString title;
    QString description; // shown in at most two lines when not empty
    QList<InfoFact> facts;
    QStringList pills; // in `color`
    bool downloadButton = true;
    bool oneLineTitle = false; // cut with an ellipsis instead of wrapping
};

// A tappable list item; `onTap` runs for a tap anywhere and for its download button.
QWidget *documentItem(const ItemLook &look, std::function<void()> onTap);
// One fact of an item: a small icon and a small text in `color`.
QWidget *_buildInfoChip(const QColor &color, const QString &icon, const QString &text,
                        const QString &objectName = {});
QLabel *pill(const QString &text, const QColor &color, const QString &objectName = {});
QString tint(const QColor &color, double alpha);
// The red error icon, the text and "Retry".
QWidget *errorPanel(const QString &text, std::function<void()> onRetry);
QWidget *emptyPanel(const QString &icon, const QString &title, const QString &text);
// A centred spinner over `text` ("Uploading document...", "Saving changes...").
QWidget *busyPanel(const QString &objectName, const QString &text);
// The search field of the browse pages; `onChanged` gets every edit.
QWidget *searchField(QWidget *owner, std::function<void(const QString &)> onChanged,
                     QWidget **clearButton);

// What differs between the members of the download flow.
struct DownloadLook {
    QString titleFallback = QStringLiteral("Untitled");
    QString fileNameFallback = QStringLiteral("document");
    QString uploaderFallback = QStringLiteral("Unknown");
    std::optional<QColor> color; // none: by the row's type
    QString icon;
};

// Confirmation, download and the snack bars for `row`. `afterDownload` (a card's reload) runs
// after the download and before the success text. Returns whether the file was opened.
QCoro::Task<bool> runDownloadFlow(QPointer<QWidget> page, DocumentService service, QJsonObject row,
                                  DownloadLook look, std::function<QCoro::Task<>()> afterDownload);

// A scrolling list of items, with an optional pull-to-refresh, a small progress indicator
// after the last item while more load, and `nearEnd` when the view comes within 200 pixels of
// the end.
class DocumentListView final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentListView(std::function<QCoro::Task<>()> onPull, QWidget *parent = nullptr);

    void setItems(const QList<QWidget *> &items);
    void appendItems(const QList<QWidget *> &items);
    void setLoadingMore(bool on);
    QScrollArea *scrollArea() const { return m_scroll; }
    // Whether the items end before the bottom of the view.
    bool shorterThanView() const;

signals:
    void nearEnd();

private:
    QScrollArea *m_scroll = nullptr;
    PullToRefresh *m_pull = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_items = nullptr;
    QWidget *m_more = nullptr;
};

// A failure's text form, as the snack bars and dialogs show it.
QString errorText(std::exception_ptr error);

// The outcome of choosing one document file: cancelled (nothing), refused or taken.
struct ChosenFile {
    enum class Outcome { Cancelled, Failed, TooLarge, Chosen };
    Outcome outcome = Outcome::Cancelled;
    QString path;
    QString name;
    qint64 size = 0;
    QString extension;
};
// Opens the chooser with the "Documents" group for one file and checks its size.
QCoro::Task<ChosenFile> chooseDocumentFile();
// The chooser for a form on `page`: the file taken while the page stands; a refusal (Failed or
// TooLarge) goes to `refused` first, and a cancel gives none.
QCoro::Task<std::optional<ChosenFile>>
chooseFormFile(QPointer<QWidget> page, std::function<void(ChosenFile::Outcome)> refused);
// Stores `file` under the association's folder of the documents bucket and returns the row's
// file columns: file_name, file_size, file_url, file_extension, mime_type. Failures pass on.
QCoro::Task<QJsonObject> storeDocumentFile(QString associationId, ChosenFile file);

// The body of a documents page: the loading panel, the error panel with "Retry", the empty
// panel or the list, one at a time.
class DocumentsBody final : public QWidget {
    Q_OBJECT
public:
    DocumentsBody(QWidget *loadingPanel, QWidget *emptyPanel, DocumentListView *list,
                  QWidget *parent = nullptr);
    using RowBuilder = std::function<QWidget *(const QJsonObject &)>;

    // The loading panel, else the error, else the empty panel, else the rows. Rows that only
    // grew since the last call get items for the new rows alone.
    void show(bool loading, const std::optional<QString> &error, const QJsonArray &rows,
              const RowBuilder &build, std::function<void()> onRetry);
    DocumentListView *list() const { return m_list; }

private:
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_errorHost;
    QWidget *m_empty;
    DocumentListView *m_list;
    QList<QJsonObject> m_built;
};

// Uploader name, downloads and time facts are written the same on every list.
QString intText(const QJsonObject &row, const char *key);
// "1 download", "3 downloads".
QString downloadsText(const QJsonObject &row);
qint64 intValue(const QJsonObject &row, const char *key);
QString stringValue(const QJsonObject &row, const char *key, const QString &fallback = {});

} // namespace kelmar::documents
