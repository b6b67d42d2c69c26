// The three read-only pages of one kind of document each, opened from the dashboard cards'
// "View all": meeting minutes, membership handbooks, and the other five types together. They
// fetch the whole list of their type or types on every load (one request per type, one after
// the other), sort it newest first and show it 20 more at a time as the list nears its end.
// Each class keeps its own process-wide caches, emptied by its clear function. A failed fetch
// is an error with "Retry", never an empty list.
#pragma once

#include "features/documents/pages/document_list_page.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::documents {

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

class TypedDocumentsPage : public DocumentListPage {
    Q_OBJECT
public:
    QCoro::Task<> _loadDocuments(bool firstSlice, bool silent = false) override;
    QCoro::Task<> _downloadDocument(QJsonObject row);

protected:
    TypedDocumentsPage(const TypedPageFamily &family, QWidget *parent);

    QWidget *buildRow(const QJsonObject &row) override;

private:
    const TypedPageFamily &m_family;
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
