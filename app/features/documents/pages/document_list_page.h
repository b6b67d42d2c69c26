// What the documents list pages share: the rows shown with their loading, more and error states,
// the body and its scrolling list, the next slice asked for near the list's end, and, for the
// pages that remember their last list, the association looked up through (and the rows kept in)
// a process-wide cache, so that a second opening shows the last list at once and refreshes it
// quietly.
#pragma once

#include "features/documents/services/document_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::documents {

class DocumentListView;
struct DownloadLook;
class DocumentsBody;

// A page's memory: the association by user, and its rows and has-more flag by association.
struct DocumentListCache {
    QHash<QString, QString> associationByUserId;
    QHash<QString, QJsonArray> documentsByAssociation;
    QHash<QString, bool> hasMoreByAssociation;
};

class DocumentListPage : public QWidget {
    Q_OBJECT
public:
    const QJsonArray &rows() const { return m_rows; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &associationId() const { return m_associationId; }

    // The signed-in user's association (from the cache when it knows it), then its documents:
    // the remembered list at once with a quiet reload, else a load.
    QCoro::Task<> _loadAssociationId(bool silent = false);
    // `firstSlice`: from the top, replacing the rows; else the next slice after them.
    virtual QCoro::Task<> _loadDocuments(bool firstSlice, bool silent = false) = 0;
    QCoro::Task<> _loadMoreDocuments();

protected:
    // `cache` null: the page remembers nothing.
    DocumentListPage(DocumentListCache *cache, QWidget *parent);

    // Called by the page's constructor once the body stands: the remembered list of the user's
    // association at once, refreshed quietly, else a first load.
    void startFromCache();
    void sync();
    // Keeps the rows shown for the next opening.
    void rememberRows();
    // After a download of `row` from this page: the row shows the count the backend now holds.
    QCoro::Task<> downloadThenRecount(QJsonObject row, DownloadLook look);

    virtual QWidget *buildRow(const QJsonObject &row) = 0;
    // Whether a remembered list may stand for the page's current rows.
    virtual bool showsRememberedRows() const { return true; }
    // After the rows were replaced by the remembered ones.
    virtual void rowsRemembered() {}

    DocumentService m_service;
    QJsonArray m_rows;
    bool m_isLoading = true;
    bool m_isLoadingMore = false;
    bool m_hasMore = true;
    QString m_associationId;
    std::optional<QString> m_error;
    quint64 m_generation = 0;

    DocumentsBody *m_body = nullptr;
    DocumentListView *m_list = nullptr;

private:
    // Shows the remembered rows of `association`, if the cache holds them.
    bool showRemembered(const QString &association);

    DocumentListCache *m_cache;
};

} // namespace kelmar::documents
