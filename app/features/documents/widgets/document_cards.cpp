/*
 * Shows the first few documents of a group of types in a card, with a button to the full page when
 * there are more. The card variants share one class and differ in a DocumentCardFamily, a static
 * table of texts, colours, types and switches. A card starts from the list remembered for the
 * user, if there is one; _loadDocuments then replaces m_documents, and sync rebuilds the body from
 * the current state. A download runs through _downloadDocument, whose callback loads the list
 * again. The remembered lists sit in one static hash per family and so outlive the cards.
 */
#include "features/documents/widgets/document_cards.h"

#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/pages/typed_document_pages.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

// The association is kept together with its documents, so a card restored from here can match
// changed rows before anything has been loaded again.
struct CardCacheEntry {
    QString associationId;
    QJsonArray documents;
};

// The tables below fill this by position. A field that is added or moved here must be added or
// moved in each of them, or values of the same type silently land in the wrong field.
struct DocumentCardFamily {
    QString objectName;
    QStringList types;
    QString title;
    QColor accent;
    QString icon;
    // Limits the rows in the body only; the count in the header and on the button covers the whole
    // list.
    int shown;
    QString emptyIcon;
    QString emptyText;
    // Begins with a space because it is joined directly to the number, as in "View all 5" and "
    // minutes".
    QString viewAllEnding;
    // A factory and not a page, since each press of the button pushes a newly created one.
    std::function<QWidget *()> page;
    // True takes colour and icon from each row's own type, false from the family. It also decides
    // whether _downloadDocument passes on the family's look.
    bool rowsByType;
    QString uploaderFallback;
    // Used by the download flow; rows in the card fall back to "Untitled" whatever the family
    // says.
    QString titleFallback;
    QString fileNameFallback;
    bool handbookRows; // a "Download Handbook" button instead of a tappable row
    // True makes the reload after a download show the spinner; false leaves the list visible while
    // it is read.
    bool loudReloadAfterDownload;
    QString logLine;
    // Points to a function-local static, so it is not owned and stays valid as long as the program
    // runs.
    QHash<QString, CardCacheEntry> *cache;
};

namespace {

// Created on first use and kept until the program ends, so a card built later finds what an
// earlier one stored. The reference lets callers change the one shared hash; the two functions
// below work the same way.
QHash<QString, CardCacheEntry> &minutesCache() {
    static QHash<QString, CardCacheEntry> c;
    return c;
}
QHash<QString, CardCacheEntry> &handbookCache() {
    static QHash<QString, CardCacheEntry> c;
    return c;
}
QHash<QString, CardCacheEntry> &otherCache() {
    static QHash<QString, CardCacheEntry> c;
    return c;
}

// At most three rows are shown. The first false gives every row the family's colour and icon; the
// last two select tappable rows and a silent reload after a download.
const DocumentCardFamily &minutesFamily() {
    static const DocumentCardFamily f{QStringLiteral("MeetingMinutesCard"),
                                      {QStringLiteral("meeting_minutes")},
                                      QStringLiteral("Meeting Minutes"),
                                      QColor(0xF5, 0x9E, 0x0B),
                                      QStringLiteral("description"),
                                      3,
                                      QStringLiteral("folder_open"),
                                      QStringLiteral("No meeting minutes yet"),
                                      QStringLiteral(" minutes"),
                                      [] { return new MeetingMinutesPage; },
                                      false,
                                      QStringLiteral("Unknown"),
                                      QStringLiteral("Untitled"),
                                      QStringLiteral("document"),
                                      false,
                                      false,
                                      QStringLiteral("🔄 Meeting minutes changed for association "),
                                      &minutesCache()};
    return f;
}

// The only family with both closing switches on: its rows carry a download button, and a download
// is followed by a visible reload. It shows two rows.
const DocumentCardFamily &handbookFamily() {
    static const DocumentCardFamily f{
        QStringLiteral("MembershipHandbookCard"),
        {QStringLiteral("membership_handbook")},
        QStringLiteral("Handbooks"),
        QColor(0x10, 0xB9, 0x81),
        QStringLiteral("menu_book"),
        2,
        QStringLiteral("menu_book"),
        QStringLiteral("No handbook available"),
        QStringLiteral(" handbooks"),
        [] { return new MembershipHandbookPage; },
        false,
        QStringLiteral("Association Admin"),
        QStringLiteral("Handbook"),
        QStringLiteral("handbook.pdf"),
        true,
        true,
        QStringLiteral("🔄 Membership handbook changed for association "),
        &handbookCache()};
    return f;
}

// Covers several types, taken from document_rules when this is first called, so rowsByType is true
// and each row gets the look of its own type.
const DocumentCardFamily &otherFamily() {
    static const DocumentCardFamily f{QStringLiteral("OtherDocumentsCard"),
                                      document_rules::otherDocumentTypes(),
                                      QStringLiteral("Other Documents"),
                                      QColor(0x8B, 0x5C, 0xF6),
                                      QStringLiteral("folder"),
                                      3,
                                      QStringLiteral("folder_open"),
                                      QStringLiteral("No other documents yet"),
                                      QStringLiteral(" documents"),
                                      [] { return new OtherDocumentsPage; },
                                      true,
                                      QStringLiteral("Unknown"),
                                      QStringLiteral("Untitled"),
                                      QStringLiteral("document"),
                                      false,
                                      false,
                                      QStringLiteral("🔄 Other documents changed for association "),
                                      &otherCache()};
    return f;
}

// Empties a layout including nested ones. takeAt hands the item over to this function, which
// therefore has to delete it.
void clearLayout(QLayout *l) {
    while (QLayoutItem *old = l->takeAt(0)) {
        // Widgets are deleted later, not at once, because the rebuild may have been set off by a
        // signal from one of them that is still being delivered.
        if (old->widget())
            old->widget()->deleteLater();
        else if (old->layout())
            clearLayout(old->layout());
        // Deletes only the wrapper for a widget. A nested layout is its own item, so this deletes
        // the layout itself, after the recursive call has emptied it.
        delete old;
    }
}

} // namespace

// Drops the remembered lists of all users. Cards already on screen keep their own copy; only cards
// built afterwards start without one.
void clearMeetingMinutesCardCache() {
    minutesCache().clear();
}
void clearOtherDocumentsCardCache() {
    otherCache().clear();
}

namespace {

// The 20 pixel icon is centred in a 40 pixel square whose background is a tint of the same accent
// colour.
QLabel *familyTile(const DocumentCardFamily &family) {
    auto *tile = new QLabel;
    tile->setPixmap(core::MaterialIcons::pixmap(family.icon, 20, family.accent));
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        QStringLiteral("background:%1;border-radius:12px;").arg(tint(family.accent, 0.1)));
    return tile;
}

} // namespace

// The base class is constructed before m_family is set, so the tile and texts come from the
// parameter. The row test reads the members through this, which works only if it is first called
// after construction; in return it follows later changes of m_associationId.
DocumentCard::DocumentCard(const DocumentCardFamily &family, QWidget *parent)
    : AssociationFeedCard({family.objectName, 20, familyTile(family), family.title,
                           QStringLiteral("documentCardCount"), 8},
                          {QStringLiteral("documents"),
                           [this](const QJsonObject &row) {
                               // Both conditions must hold: the minutes card ignores a handbook
                               // row of its own association as well as minutes of another one.
                               return stringValue(row, "association_id") == m_associationId &&
                                      m_family.types.contains(stringValue(row, "document_type"));
                           },
                           family.logLine},
                          QStringLiteral("association_id"), parent)
    , m_family(family) {
    // The remembered association and list are copied into the members before start() is called, so
    // they are in place when it begins. start() is also told whether there was such an entry.
    const CardCacheEntry *cached = remembered(*family.cache);
    if (cached) {
        m_associationId = cached->associationId;
        m_documents = cached->documents;
    }
    start(cached != nullptr);
}

// A missing row clears the association instead of keeping the old one. The result says whether
// there is one to load for; with an empty id _loadDocuments returns at once.
bool DocumentCard::takeAssociation(const std::optional<QJsonObject> &row) {
    m_associationId = row ? stringValue(*row, "association_id") : QString();
    return !m_associationId.isEmpty();
}

// A silent load keeps the present content until the answer arrives; otherwise the spinner replaces
// it first.
QCoro::Task<> DocumentCard::_loadDocuments(bool silent) {
    if (m_associationId.isEmpty())
        co_return;
    QPointer<DocumentCard> self(this);
    if (!silent) {
        m_isLoading = true;
        sync();
    }
    const QString association = m_associationId;
    const QStringList types = m_family.types;
    // The fetch is a coroutine that runs on the service object. This copy belongs to the present
    // coroutine, so it stays valid even if the card and its m_service are destroyed during the
    // wait.
    DocumentService service = m_service;
    try {
        // Every type of the family in one read.
        QJsonArray all = co_await service.fetchDocumentsOfTypes(association, types);
        // From here on members are used, so a card destroyed during the read ends the load and the
        // answer is dropped.
        if (!self)
            co_return;
        // Lists of mixed types are put in order once more here; a single type keeps the order of
        // the query.
        if (types.size() > 1)
            sortNewestFirst(all);
        m_documents = all;
        // Cleared before finishLoad(), so that anything drawn from then on shows the documents and
        // not the spinner.
        m_isLoading = false;
        finishLoad();
    } catch (...) {
        // The list shown stays; a first load ends in the empty state.
        service_support::printFailure(QStringLiteral("Error loading documents: "),
                                      std::current_exception());
        if (self) {
            m_isLoading = false;
            sync();
        }
    }
}

// Takes a QPointer by value so that a callback can call it without knowing whether the card still
// exists; for a destroyed card it does nothing.
QCoro::Task<> DocumentCard::reload(QPointer<DocumentCard> card, bool silent) {
    if (card)
        co_await card->_loadDocuments(silent);
}

// Without a user id there is no key, and nothing is stored. An existing entry of the same user is
// replaced, and entries of different users stay apart.
void DocumentCard::_saveCache() {
    if (m_userId)
        m_family.cache->insert(*m_userId, {m_associationId, m_documents});
}

// Rebuilds the whole body from the members, so it can be called after any change of state. Loading
// is tested before emptiness: during a visible reload the rows give way to the spinner, while the
// header count remains.
void DocumentCard::sync() {
    const int total = int(m_documents.size());
    showCount(total, QStringLiteral("document"), QStringLiteral("documents"));
    clearLayout(m_body);
    if (m_isLoading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("documentCardLoading"));
        // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setFixedSize(80, 4);
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_documents.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("documentCardEmpty"));
        auto *ev = new QVBoxLayout(empty);
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(m_family.emptyIcon, 36, Qt::gray));
        icon->setAlignment(Qt::AlignCenter);
        ev->addWidget(icon);
        auto *text = styledLabel(m_family.emptyText, QStringLiteral("color:#6B7280;"), {}, false);
        text->setAlignment(Qt::AlignCenter);
        ev->addWidget(text);
        m_body->addWidget(empty);
        return;
    }
    // The list is ordered newest first, so cutting it off at the limit keeps the latest documents.
    for (int i = 0; i < total && i < m_family.shown; ++i)
        m_body->addWidget(buildRow(m_documents.at(i).toObject()));
    // With a limit of 3, five minutes give three rows and "View all 5 minutes"; exactly three give
    // three rows and no button.
    if (total > m_family.shown) {
        auto *all = new QPushButton(QStringLiteral("View all ") + QString::number(total) +
                                    m_family.viewAllEnding);
        all->setObjectName(QStringLiteral("documentCardViewAll"));
        all->setFlat(true);
        all->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;color:%1;font-weight:600;}")
                .arg(m_family.accent.name()));
        connect(all, &QPushButton::clicked, this, [this] {
            // The page is created only once a navigator has been found, so nothing is allocated
            // without one.
            if (core::AppNavigator *nav = core::AppNavigator::of(this))
                nav->push(m_family.page());
        });
        m_body->addWidget(all, 0, Qt::AlignHCenter);
    }
}

// Makes one of two row shapes: with handbookRows an item with a button beneath it, otherwise an
// item that is itself tappable. Both carry the object name "documentCardRow".
QWidget *DocumentCard::buildRow(const QJsonObject &row) {
    // The fallback type has an effect only in families with rowsByType, since the others do not
    // use the row's type here.
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    const QColor color =
        m_family.rowsByType ? document_rules::documentTypeColor(type) : m_family.accent;
    const QString icon =
        m_family.rowsByType ? document_rules::documentTypeIcon(type) : m_family.icon;
    const QString uploader = document_rules::uploaderName(row, m_family.uploaderFallback);
    const QString size = m_service.formatFileSize(intValue(row, "file_size"));
    ItemLook look;
    look.color = color;
    look.icon = icon;
    look.title = stringValue(row, "title", QStringLiteral("Untitled"));
    look.downloadButton = false;
    look.oneLineTitle = true;
    if (m_family.handbookRows) {
        // In this shape the file size is one of the facts; the tappable shape shows it as a pill.
        look.facts = {{QStringLiteral("person"), uploader, QStringLiteral("documentRowUploader")},
                      {QStringLiteral("description"), size, QStringLiteral("documentRowSize")},
                      {QStringLiteral("download"), downloadsText(row),
                       QStringLiteral("documentRowDownloads")}};
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("documentCardRow"));
        auto *v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        // The empty handler leaves the item without an action, so that only the button below
        // starts the download.
        QWidget *item = documentItem(look, {});
        item->setCursor(Qt::ArrowCursor);
        v->addWidget(item);
        auto *download = new QPushButton(QStringLiteral("Download Handbook"));
        download->setObjectName(QStringLiteral("handbookDownload"));
        download->setIcon(core::MaterialIcons::icon(QStringLiteral("download"), Qt::white));
        download->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;"
                                               "border:none;border-radius:10px;padding:10px;}"));
        // The row is captured by value, as the reference passed to buildRow does not last until
        // the press.
        connect(download, &QPushButton::clicked, this, [this, row] { _downloadDocument(row); });
        v->addWidget(download);
        return holder;
    }
    look.facts = {{QStringLiteral("person"), uploader, QStringLiteral("documentRowUploader")},
                  {QStringLiteral("download"), intText(row, "downloads_count"),
                   QStringLiteral("documentRowDownloads")}};
    look.pills = {size};
    // A tap anywhere the item reports one starts the same flow as the handbook button.
    QWidget *item = documentItem(look, [this, row] { _downloadDocument(row); });
    item->setObjectName(QStringLiteral("documentCardRow"));
    return item;
}

// Collects the family's texts and look, then leaves the work to runDownloadFlow, which gets the
// reload as a callback.
QCoro::Task<> DocumentCard::_downloadDocument(QJsonObject row) {
    DownloadLook look;
    look.titleFallback = m_family.titleFallback;
    look.fileNameFallback = m_family.fileNameFallback;
    look.uploaderFallback = m_family.uploaderFallback;
    // Families with mixed types leave colour and icon at the defaults of DownloadLook.
    if (!m_family.rowsByType) {
        look.color = m_family.accent;
        look.icon = m_family.icon;
    }
    QPointer<DocumentCard> self(this);
    // Copied so that the callback depends on neither the card nor m_family. It is negated on the
    // way into reload: the handbook's true becomes silent = false and brings up the spinner.
    const bool loud = m_family.loudReloadAfterDownload;
    auto runDownloadFlowTask =
        runDownloadFlow(this, m_service, row, look, [self, loud] { return reload(self, !loud); });
    co_await runDownloadFlowTask;
}

// This class and the two below only choose a family. The tables are static, so they outlive every
// card built from them.
MeetingMinutesCard::MeetingMinutesCard(QWidget *parent)
    : DocumentCard(minutesFamily(), parent) {}

MembershipHandbookCard::MembershipHandbookCard(QWidget *parent)
    : DocumentCard(handbookFamily(), parent) {}

OtherDocumentsCard::OtherDocumentsCard(QWidget *parent)
    : DocumentCard(otherFamily(), parent) {}

} // namespace kelmar::documents
