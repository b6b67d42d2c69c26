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
#include "features/shared/widgets/association_feed_card.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelmar::documents {

void clearMeetingMinutesCardCache();
void clearOtherDocumentsCardCache();

struct DocumentCardFamily;

class DocumentCard : public AssociationFeedCard {
    Q_OBJECT
public:
    const QJsonArray &documents() const { return m_documents; }

    QCoro::Task<> _loadDocuments(bool silent = false);
    QCoro::Task<> _downloadDocument(QJsonObject row);

protected:
    DocumentCard(const DocumentCardFamily &family, QWidget *parent);

    void sync() override;
    bool takeAssociation(const std::optional<QJsonObject> &row) override;
    QCoro::Task<> load(bool silent) override { return _loadDocuments(silent); }
    void _saveCache() override;

private:
    static QCoro::Task<> reload(QPointer<DocumentCard> card, bool silent);
    QWidget *buildRow(const QJsonObject &row);

    const DocumentCardFamily &m_family;
    DocumentService m_service;
    QJsonArray m_documents;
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
