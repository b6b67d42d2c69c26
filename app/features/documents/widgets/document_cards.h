// The dashboard cards of the newest active documents of one kind each: meeting minutes,
// handbooks, and the other five types together. Each finds the user's association, loads its
// documents, follows changes on the "public:documents:association_id=eq.<id>" channel (the
// three cards share that one join) with one quiet reload per burst of changes, remembers its
// list per user so that the next opening shows it at once, and opens its typed page from
// "View all". Only a change whose new row is of the card's association and types refreshes
// it, so a deletion (which carries only the key) refreshes none.
//
// Object names: the card's class name, "documentCardCount", "documentCardLoading",
// "documentCardEmpty", "documentCardRow", "documentCardViewAll", "handbookDownload".
#pragma once

#include "features/documents/services/document_service.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace kelmar::core {
class RealtimeChannel;
}

namespace kelmar::documents {

void clearMeetingMinutesCardCache();
void clearOtherDocumentsCardCache();

struct DocumentCardFamily;

class DocumentCard : public QWidget {
    Q_OBJECT
public:
    // The pause between the first change of a burst and the reload it causes.
    static constexpr std::chrono::milliseconds refreshThrottle{500};

    ~DocumentCard() override;

    const QJsonArray &documents() const { return m_documents; }
    bool isLoading() const { return m_isLoading; }
    const QString &associationId() const { return m_associationId; }
    // Completed loads, silent ones included.
    int loadCount() const { return m_loadCount; }

    QCoro::Task<> _loadAssociationId();
    QCoro::Task<> _loadDocuments(bool silent = false);
    QCoro::Task<> _downloadDocument(QJsonObject row);

signals:
    void loaded();

protected:
    DocumentCard(const DocumentCardFamily &family, QWidget *parent);

private:
    void _setupRealtimeSubscriptions();
    void _debouncedRefreshDocuments();
    void _saveCache();
    static QCoro::Task<> throttledReload(QPointer<DocumentCard> card);
    static QCoro::Task<> reload(QPointer<DocumentCard> card, bool silent);
    void sync();
    QWidget *buildRow(const QJsonObject &row);

    const DocumentCardFamily &m_family;
    DocumentService m_service;
    QJsonArray m_documents;
    bool m_isLoading = true;
    QString m_associationId;
    std::optional<QString> m_userId;
    core::RealtimeChannel *m_channel = nullptr;
    bool m_subscribed = false;
    bool m_refreshPending = false;
    int m_loadCount = 0;

    QLabel *m_count = nullptr;
    QVBoxLayout *m_body = nullptr;
};

class MeetingMinutesCard final : public DocumentCard {
    Q_OBJECT
public:
    explicit MeetingMinutesCard(QWidget *parent = nullptr);
};

class MembershipHandbookCard final : public DocumentCard {
    Q_OBJECT
public:
    explicit MembershipHandbookCard(QWidget *parent = nullptr);
};

class OtherDocumentsCard final : public DocumentCard {
    Q_OBJECT
public:
    explicit OtherDocumentsCard(QWidget *parent = nullptr);
};

} // namespace kelmar::documents
