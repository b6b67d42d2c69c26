/*
 * Lists documents and lets the signed-in user edit or delete the rows they uploaded. Construction
 * draws the page and starts the user load, which stores the user and association ids and then asks
 * for the first documents. Each row built afterwards compares its uploader with that user id to
 * decide whether it gets the two action buttons. Both actions run as coroutines and lead back to
 * _refreshDocuments. The page can be destroyed while they wait, so they hold a QPointer and test
 * it before touching members again.
 */
#include "features/documents/pages/upload_history_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/pages/edit_document_page.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

namespace {

// Passed to the snack bars of _deleteDocument. The failure bar carries the error text and stays
// twice as long, 4000 ms against 2000 ms.
constexpr std::chrono::milliseconds kDeletedSnack{2000};
constexpr std::chrono::milliseconds kFailedSnack{4000};

// Builds the confirmation without a parent; _deleteDocument hands it to the navigator. Both
// buttons answer through closePopup, with false for Cancel and true for Delete, and that value is
// what the awaiting coroutine receives.
QWidget *deleteDialog(const QString &title) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("deleteDocumentDialog"));
    content->setFixedWidth(420);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 24, 24, 24);
    v->addWidget(styledLabel(QStringLiteral("Delete Document"),
                             QStringLiteral("font-size:18px;font-weight:700;"), {}, false));
    v->addWidget(styledLabel(QStringLiteral("Are you sure you want to delete \"") + title +
                                 QStringLiteral("\"? This action cannot be undone."),
                             QStringLiteral("color:#4B5563;"),
                             QStringLiteral("deleteDocumentText")));
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("deleteDocumentCancel"));
    cancel->setFlat(true);
    auto *confirm = new QPushButton(QStringLiteral("Delete"));
    confirm->setObjectName(QStringLiteral("deleteDocumentConfirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton{background:#EF4444;color:white;border:none;"
                                          "border-radius:10px;padding:8px 18px;}"));
    // The content widget is also the context object of both connections, so they end with it and
    // the captured pointer is not used after its deletion.
    QObject::connect(cancel, &QPushButton::clicked, content,
                     [content] { membership_ui::closePopup(content, false); });
    QObject::connect(confirm, &QPushButton::clicked, content,
                     [content] { membership_ui::closePopup(content, true); });
    row->addWidget(cancel);
    row->addWidget(confirm);
    v->addLayout(row);
    return content;
}

} // namespace

UploadHistoryPage::UploadHistoryPage(QWidget *parent)
    : PagedDocumentsPage({QStringLiteral("UploadHistoryPage"), QStringLiteral("Upload History"),
                          false, false, QStringLiteral("No documents uploaded yet"),
                          QStringLiteral("Documents you upload will appear here")},
                         parent) {
    // Drawn once before the user or any row is known. The load below is not awaited: it runs up to
    // its first suspension, then the constructor returns and the rest follows from the event loop.
    sync();
    _loadCurrentUser();
}

QCoro::Task<> UploadHistoryPage::_loadCurrentUser() {
    // Taken before the first suspension. It turns null when the page is destroyed, which a plain
    // this pointer could not show.
    QPointer<UploadHistoryPage> self(this);
    if (!service_support::signedInUserId(nullptr))
        co_return;
    try {
        // Of the four columns asked for, only id and association_id are used here.
        auto ownUserRowTask =
            membership_ui::ownUserRow(QStringLiteral("id, first_name, last_name, association_id"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        if (!row || !self)
            co_return;
        // Must be set before the documents are loaded, because buildRow compares m_userId with
        // each row's uploader.
        m_userId = stringValue(*row, "id");
        m_associationId = stringValue(*row, "association_id");
        // Awaited inside the try, so an exception that leaves this load also ends in the handler
        // below and shows the same message.
        co_await _loadDocuments(true);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
        // The failure is printed in either case, but the error state is written and drawn only
        // while the page still exists.
        if (self) {
            m_error = QStringLiteral("Failed to load user data");
            m_isLoading = false;
            sync();
        }
    }
}

// Returns the bare item for other people's rows, and for the user's own rows a wrapper with the
// item above and the buttons below.
QWidget *UploadHistoryPage::buildRow(const QJsonObject &row) {
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    ItemLook look;
    look.color = document_rules::documentTypeColor(type);
    look.icon = document_rules::documentTypeIcon(type);
    look.title = stringValue(row, "title");
    look.description = stringValue(row, "description");
    look.facts = {
        {QStringLiteral("person"),
         document_rules::uploaderName(row, QStringLiteral("Unknown User")),
         QStringLiteral("documentRowUploader")},
        {QStringLiteral("download"), downloadsText(row), QStringLiteral("documentRowDownloads")},
        {QStringLiteral("schedule"),
         document_rules::formatDate(stringValue(row, "created_at"), platform::clock().now()),
         QStringLiteral("documentRowTime")},
    };
    look.pills = {DocumentService::formatFileSize(intValue(row, "file_size"))};
    // Neither a download button nor a tap handler is given, so the row itself starts nothing. The
    // arrow cursor set below agrees with that.
    look.downloadButton = false;
    QWidget *item = documentItem(look, {});
    item->setCursor(Qt::ArrowCursor);
    // The empty test matters: without it, an unknown user id would equal the empty uploaded_by of
    // a row that has no uploader, and that row would get the buttons.
    if (!m_userId.isEmpty() && stringValue(row, "uploaded_by") == m_userId) {
        auto *actions = new QHBoxLayout;
        actions->addStretch();
        auto *edit = new QPushButton(QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("historyEdit"));
        edit->setFlat(true);
        edit->setIcon(core::MaterialIcons::icon(QStringLiteral("edit"), QColor(0x7C, 0x3A, 0xED)));
        edit->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#7C3AED;}"));
        auto *remove = new QPushButton(QStringLiteral("Delete"));
        remove->setObjectName(QStringLiteral("historyDelete"));
        remove->setFlat(true);
        remove->setIcon(
            core::MaterialIcons::icon(QStringLiteral("delete"), QColor(0xEF, 0x44, 0x44)));
        remove->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#EF4444;}"));
        // Each handler keeps its own copy of the row, so a press acts on the values the row was
        // drawn with. The returned task is dropped and the coroutine carries on by itself.
        connect(edit, &QPushButton::clicked, this, [this, row] { _showEditDialog(row); });
        connect(remove, &QPushButton::clicked, this, [this, row] { _deleteDocument(row); });
        actions->addWidget(edit);
        actions->addWidget(remove);
        auto *outer = new QWidget;
        outer->setObjectName(QStringLiteral("historyRow"));
        auto *v = new QVBoxLayout(outer);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(item);
        v->addLayout(actions);
        return outer;
    }
    return item;
}

// Takes the row by value because the coroutine still reads it after suspensions, when a caller's
// object may be gone. The order is confirm, delete the row, remove the file, reload, report.
QCoro::Task<> UploadHistoryPage::_deleteDocument(QJsonObject row) {
    QPointer<UploadHistoryPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto showDialogTask = nav->showDialog(deleteDialog(stringValue(row, "title")));
    const QVariant answer = co_await showDialogTask;
    // A dialog closed without giving a value counts as Cancel; only an explicit true goes on.
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;
    // Copied now because the file step below runs even if the page has been destroyed in the
    // meantime.
    const QString association = m_associationId;
    try {
        // The row goes first: a file without its row would be unreachable, a row without its
        // file can still be deleted again.
        const auto remove = core::BackendClient::instance()
                                .from(QStringLiteral("documents"))
                                .delete_()
                                .eq(QStringLiteral("id"), stringValue(row, "id"));
        co_await remove.execute();
    } catch (...) {
        // A failed row deletion stops here, so the file is left in place and the list is not
        // reloaded.
        const QString text = errorText(std::current_exception());
        if (self)
            membership_ui::showColoredSnackBar(this, QStringLiteral("Delete failed: ") + text,
                                               membership_ui::kRed, kFailedSnack,
                                               QStringLiteral("documentsDeleteFailed"));
        co_return;
    }
    // Only an object of the association's own folder is ever removed.
    if (const auto path =
            document_rules::ownObjectPath(stringValue(row, "file_url"), association)) {
        // Has its own try because the row is already deleted: a storage failure is only printed,
        // and the flow still reloads and reports success.
        try {
            const core::StorageBucket bucket =
                core::BackendClient::instance().storage().from(document_rules::bucket);
            const QStringList paths{*path};
            co_await bucket.remove(paths);
        } catch (...) {
            service_support::printFailure(QStringLiteral("Error deleting file: "),
                                          std::current_exception());
        }
    }
    if (!self)
        co_return;
    // The list is reloaded before the message appears. This is another suspension, hence the
    // second test of self after it.
    co_await _refreshDocuments();
    if (self)
        membership_ui::showColoredSnackBar(this, QStringLiteral("Document deleted successfully"),
                                           membership_ui::kRed, kDeletedSnack,
                                           QStringLiteral("documentsDeleted"));
}

QCoro::Task<> UploadHistoryPage::_showEditDialog(QJsonObject row) {
    // Looked up before the edit page is created, so without a navigator nothing is allocated.
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<UploadHistoryPage> self(this);
    // The callback is held outside this page and may run after it is gone, so it captures the
    // QPointer instead of this.
    auto *page = new EditDocumentPage(row, m_associationId, [self]() {
        if (self)
            self->_refreshDocuments();
    });
    // No member is used after this wait, so no test of self follows.
    co_await nav->push(page);
}

} // namespace kelmar::documents
