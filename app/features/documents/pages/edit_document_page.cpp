/*
 * Builds a form from one documents row and writes the edited values back, with an optional
 * replacement file. Choices made through the type sheet and the file picker land in m_type and
 * m_file, and sync() redraws the tiles, the Save button and the visible panel from those and
 * m_isSaving. _saveChanges first copies what it needs, then works on the backend and calls the
 * reload callback last. The widgets that sync() uses must exist before it is called, so the
 * constructor calls it at its end.
 */
#include "features/documents/pages/edit_document_page.h"
#include "core/widgets/button_text.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/documents/services/document_service.h"
#include "features/documents/widgets/document_type_sheet.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

namespace {

// Shared by the red and the green message, so both are shown for four seconds.
constexpr std::chrono::milliseconds kSnack{4000};

void redSnack(QWidget *page, const QString &text) {
    membership_ui::showColoredSnackBar(page, text, membership_ui::kRed, kSnack,
                                       QStringLiteral("editDocumentError"));
}

} // namespace

// Members are initialised in the order of their declaration, so m_type can read m_row, which by
// then holds the row moved out of the parameter. Reading the parameter there instead would see a
// moved-from object.
EditDocumentPage::EditDocumentPage(QJsonObject row, QString associationId,
                                   std::function<void()> reload, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_associationId(std::move(associationId))
    , m_reload(std::move(reload))
    , m_type(document_rules::documentType(
          stringValue(m_row, "document_type", QStringLiteral("meeting_minutes")))) {
    setObjectName(QStringLiteral("EditDocumentPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    // A type outside the catalogue keeps its stored value until another one is chosen.
    m_type.value = stringValue(m_row, "document_type", QStringLiteral("meeting_minutes"));
    // Worked out once from the stored file_url. Without a value here, _saveChanges removes nothing
    // after a replacement.
    m_currentObject =
        document_rules::ownObjectPath(stringValue(m_row, "file_url"), m_associationId);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto *closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("editClose"));
    closeButton->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::darkGray));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    bar->addWidget(closeButton);
    bar->addWidget(styledLabel(QStringLiteral("Edit Document"),
                               QStringLiteral("font-size:18px;font-weight:700;"), {}, false),
                   1);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("editSave"));
    m_save->setFlat(true);
    connect(m_save, &QPushButton::clicked, this, [this] { _saveChanges(); });
    bar->addWidget(m_save);
    v->addLayout(bar);

    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);
    auto *form = new QWidget;
    auto *fv = new QVBoxLayout(form);
    fv->setContentsMargins(24, 8, 24, 24);
    fv->setSpacing(14);
    m_typeTile = new QPushButton;
    m_typeTile->setObjectName(QStringLiteral("editTypeTile"));
    m_typeTile->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;text-align:left;padding:12px;"
                       "border:1px solid palette(mid);border-radius:12px;}"));
    connect(m_typeTile, &QPushButton::clicked, this, [this] { _showDocumentTypeBottomSheet(); });
    fv->addWidget(m_typeTile);
    fv->addWidget(
        styledLabel(QStringLiteral("Document Title"), QStringLiteral("font-weight:600;")));
    m_title = new QLineEdit(stringValue(m_row, "title"));
    m_title->setObjectName(QStringLiteral("editTitle"));
    m_title->setPlaceholderText(QStringLiteral("Enter a descriptive title"));
    fv->addWidget(m_title);
    fv->addWidget(
        styledLabel(QStringLiteral("Description (Optional)"), QStringLiteral("font-weight:600;")));
    m_description = new QPlainTextEdit(stringValue(m_row, "description"));
    m_description->setObjectName(QStringLiteral("editDescription"));
    m_description->setPlaceholderText(QStringLiteral("Add a brief description of the document"));
    // Room for about four lines of text plus 18 pixels: a line spacing of 16 gives 16 * 4 + 18 =
    // 82.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 18);
    fv->addWidget(m_description);
    m_fileTile = new QPushButton;
    m_fileTile->setObjectName(QStringLiteral("editFileTile"));
    m_fileTile->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;text-align:left;padding:12px;"
                       "border:1px dashed #C4B5FD;border-radius:12px;}"));
    connect(m_fileTile, &QPushButton::clicked, this, [this] { _pickFile(); });
    fv->addWidget(m_fileTile);
    fv->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    // sync() picks the panel by index, so the form has to be added first (0) and the saving panel
    // second (1).
    m_stack->addWidget(scroll);

    QWidget *saving = busyPanel(QStringLiteral("editSaving"), QStringLiteral("Saving changes..."));
    m_stack->addWidget(saving);
    sync();
}

// Hides QWidget::close(), so calls inside this class take the route off the navigator. When no
// navigator or no route is found, nothing happens and the page stays.
void EditDocumentPage::close() {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        if (core::Route *route = core::Route::of(this))
            nav->removeRoute(route);
}

void EditDocumentPage::sync() {
    m_save->setEnabled(!m_isSaving);
    m_typeTile->setIcon(core::MaterialIcons::icon(m_type.icon, m_type.color));
    m_typeTile->setText(QStringLiteral("Document Type\n") + core::buttonText(m_type.label));
    // An empty m_file.path is the sign that no replacement was chosen; _saveChanges uses the same
    // test to decide on the upload.
    if (m_file.path.isEmpty()) {
        m_fileTile->setIcon(core::MaterialIcons::icon(QStringLiteral("cloud_upload"), Qt::gray));
        const QString current = stringValue(m_row, "file_name");
        m_fileTile->setText(
            QStringLiteral("Replace file (optional)") +
            (current.isEmpty() ? QString() : QStringLiteral("\nCurrent: ") + current));
    } else {
        m_fileTile->setIcon(core::MaterialIcons::icon(QStringLiteral("insert_drive_file"),
                                                      QColor(0x7C, 0x3A, 0xED)));
        m_fileTile->setText(QStringLiteral("New file selected\n") + m_file.name +
                            QLatin1Char('\n') + DocumentService::formatFileSize(m_file.size));
    }
    // The saving panel takes the form's place, so fields and tiles cannot be changed while a save
    // runs. The top bar lies outside the stack, so the page can still be closed.
    m_stack->setCurrentIndex(m_isSaving ? 1 : 0);
}

QCoro::Task<> EditDocumentPage::_showDocumentTypeBottomSheet() {
    auto chooseTask = chooseDocumentType(this, m_type.value,
                                         QStringLiteral("Choose the category for this document"),
                                         [this](const DocumentType &type) {
                                             // The whole catalogue entry replaces m_type, so a
                                             // stored value from outside the catalogue is given up
                                             // here and the next save writes the chosen one.
                                             m_type = type;
                                             sync();
                                         });
    co_await chooseTask;
}

QCoro::Task<> EditDocumentPage::_pickFile() {
    // The callback tells why a file was refused: TooLarge gets its own text, and any other outcome
    // passed here gets the general one.
    auto chooseTask = chooseFormFile(this, [this](ChosenFile::Outcome refusal) {
        redSnack(this, refusal == ChosenFile::Outcome::TooLarge
                           ? QStringLiteral("File too large. Maximum size is 50MB")
                           : QStringLiteral("Failed to select file"));
    });
    const std::optional<ChosenFile> file = co_await chooseTask;
    // No result leaves an earlier choice in m_file as it was, so there is nothing to redraw.
    if (file) {
        m_file = *file;
        sync();
    }
}

QCoro::Task<> EditDocumentPage::_saveChanges() {
    // A title of spaces only trims to empty and is refused before any state changes.
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        redSnack(this, QStringLiteral("Please enter a document title"));
        co_return;
    }
    // The page may be gone after a co_await below, so self is checked before page members are
    // used, and the work that must still finish uses the local copies.
    QPointer<EditDocumentPage> self(this);
    m_isSaving = true;
    sync();
    // Everything the save needs outlives the page: closing it does not stop the save.
    const QJsonObject row = m_row;
    const std::optional<QString> oldObject = m_currentObject;
    const ChosenFile file = m_file;
    const std::function<void()> reload = m_reload;
    const QString description = m_description->toPlainText().trimmed();
    // An emptied description is sent as JSON null, not as an empty string. The type goes out even
    // when it was not changed.
    QJsonObject changes{
        {QStringLiteral("title"), title},
        {QStringLiteral("description"),
         description.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(description)},
        {QStringLiteral("document_type"), m_type.value},
    };
    core::BackendClient &client = core::BackendClient::instance();
    const core::StorageBucket bucket = client.storage().from(document_rules::bucket);
    try {
        if (!file.path.isEmpty()) {
            // The upload comes first because its result supplies values for the row: each key in
            // stored is added to changes, or overwrites an equal one, so a single update carries
            // both the form and the file.
            auto storeTask = storeDocumentFile(m_associationId, file);
            const QJsonObject stored = co_await storeTask;
            for (auto it = stored.begin(); it != stored.end(); ++it)
                changes.insert(it.key(), it.value());
        }
        const auto update = client.from(QStringLiteral("documents"))
                                .update(changes)
                                .eq(QStringLiteral("id"), stringValue(row, "id"));
        co_await update.execute();
    } catch (...) {
        // A failure in the upload or the update ends the save here, before the old file is
        // removed, since the row may still name it. The form comes back with its values and chosen
        // file, so Save can be pressed again.
        const QString text = errorText(std::current_exception());
        if (self) {
            m_isSaving = false;
            sync();
            redSnack(this, QStringLiteral("Failed to update: ") + text);
        }
        co_return;
    }
    // The old file goes only once the row names the new one.
    if (!file.path.isEmpty() && oldObject) {
        // A failed removal is only printed: the row is already updated, so the save still counts
        // as done.
        try {
            const QStringList paths{*oldObject};
            co_await bucket.remove(paths);
        } catch (...) {
            service_support::printFailure(QStringLiteral("Error deleting old file: "),
                                          std::current_exception());
        }
    }
    // Runs even when the page was closed in the meantime, because the row has changed either way.
    // An empty callback is skipped, as calling an empty std::function throws.
    if (reload)
        reload();
    if (!self)
        co_return;
    membership_ui::showColoredSnackBar(this, QStringLiteral("Document updated successfully"),
                                       membership_ui::kGreen, kSnack,
                                       QStringLiteral("editDocumentSaved"));
    m_isSaving = false;
    sync();
    close();
}

} // namespace kelmar::documents
