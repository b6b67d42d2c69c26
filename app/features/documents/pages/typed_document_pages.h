// The three read-only pages of one kind of document each, opened from the dashboard cards'
// "View all": meeting minutes, membership handbooks, and the other five types together. They
// fetch the whole list of their type or types on every load (one request per type, one after
// the other), sort it newest first and show it 20 more at a time as the list nears its end.
// Each class keeps its own process-wide caches, emptied by its clear function. A failed fetch
// is an error with "Retry", never an empty list.
#pragma once

#include "features/documents/services/document_service.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::documents {

class DocumentListView;
class DocumentsBody;

void clearMeetingMinutesPageCache();
void clearMembershipHandbookPageCache();
void clearOtherDocumentsPageCache();

// What differs between the three pages.
struct TypedPageFamily {
    QString objectName;
    QStringList types;
    QString title;
    std::optional<QColor> color; // none: each row in its type's look
    QString icon;
    QString emptyIcon;
    QString emptyTitle;
    QString emptyText;
    QString errorText;
    QString consolePrefix;
    QString uploaderFallback;
    QString titleFallback;
    QString fileNameFallback;
};

class TypedDocumentsPage : public QWidget {
    Q_OBJECT
public:
    const QJsonArray &rows() const { return m_rows; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<> _loadAssociationId(bool silent = false);
    QCoro::Task<> _loadDocuments(bool firstSlice, bool silent = false);
    QCoro::Task<> _loadMoreDocuments();
    QCoro::Task<> _downloadDocument(QJsonObject row);

protected:
    TypedDocumentsPage(const TypedPageFamily &family, QWidget *parent);

private:
    void sync();
    QWidget *buildRow(const QJsonObject &row);

    const TypedPageFamily &m_family;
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
};

class MeetingMinutesPage final : public TypedDocumentsPage {
    Q_OBJECT
public:
    explicit MeetingMinutesPage(QWidget *parent = nullptr);
};

class MembershipHandbookPage final : public TypedDocumentsPage {
    Q_OBJECT
public:
    explicit MembershipHandbookPage(QWidget *parent = nullptr);
};

class OtherDocumentsPage final : public TypedDocumentsPage {
    Q_OBJECT
public:
    explicit OtherDocumentsPage(QWidget *parent = nullptr);
};

// Sorts rows by `created_at` compared as text, newest first; rows without it last.
void sortNewestFirst(QJsonArray &rows);

} // namespace kelmar::documents
