/*
 * Builds the upload screen once in the constructor, then keeps it in step with a few fields.
 * sync() redraws the form from the chosen type, the chosen file and the uploading flag, while
 * syncHistory() redraws the recent uploads from the loading flag and the fetched rows; handlers
 * change those fields first and then call the matching one. The signed-in user's id and
 * association must be read before history can be fetched or a file uploaded. An upload stores the
 * file, inserts its row, clears the form, reloads the history and then reports success. The
 * loading and uploading coroutines watch the page through a QPointer, because it may be destroyed
 * while they wait.
 */
#include "features/documents/pages/upload_document_page.h"
#include "core/widgets/button_text.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/service_support.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "features/documents/pages/upload_history_page.h"
#include "features/documents/services/document_service.h"
#include "features/documents/widgets/document_type_sheet.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>

namespace kelmar::documents {

using membership_ui::styledLabel;

namespace {

// Builds the content shared by the success and error dialogs. It is created without a parent, so
// the caller must hand it on, as both callers do with showDialog().
QWidget *resultDialog(const QString &name, const QString &icon, const QColor &color,
                      const QString &title, const QString &message, const QString &button) {
    auto *content = new QWidget;
    content->setObjectName(name);
    content->setFixedWidth(400);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 24, 24, 24);
    auto *i = new QLabel;
    i->setPixmap(core::MaterialIcons::pixmap(icon, 56, color));
    i->setAlignment(Qt::AlignCenter);
    v->addWidget(i);
    auto *t = styledLabel(title, QStringLiteral("font-size:20px;font-weight:700;"),
                          QStringLiteral("uploadDialogTitle"));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto *m = styledLabel(message, QStringLiteral("color:#4B5563;"),
                          QStringLiteral("uploadDialogMessage"));
    m->setAlignment(Qt::AlignCenter);
    v->addWidget(m);
    auto *b = new QPushButton(button);
    b->setObjectName(QStringLiteral("uploadDialogButton"));
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                    "border-radius:12px;padding:12px;font-weight:600;}")
                         .arg(color.name()));
    // The content is also the connection's context object, so the raw pointer in the lambda is
    // never used after the content is destroyed.
    QObject::connect(b, &QPushButton::clicked, content,
                     [content] { membership_ui::closePopup(content); });
    v->addWidget(b);
    return content;
}

// The file box: a button drawn around the labels laid inside it. A push button's own size knows
// only its text and icon, so the box takes the height its labels need at the width it is given.
class FileBox final : public QPushButton {
public:
    // A push button's default vertical policy is Fixed, which would hold the box at its size hint.
    // Preferred lets the surrounding layout give it the height that heightForWidth() works out.
    FileBox() {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // heightForWidth() uses layout() without a check, so this has to stay false until a layout is
    // installed.
    bool hasHeightForWidth() const override { return layout() != nullptr; }
    int heightForWidth(int width) const override {
        // The minimum height is a floor: with the page's 120, labels that need 90 pixels at this
        // width still give 120, and labels that need 140 give 140.
        return std::max(minimumHeight(), layout()->totalHeightForWidth(width));
    }
    QSize sizeHint() const override {
        return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint();
    }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
};

} // namespace

// The type starts as the first of the known ones, so a type is selected from the start and the
// submit button need not check for it. This relies on documentTypes() not being empty.
UploadDocumentPage::UploadDocumentPage(QWidget *parent)
    : QWidget(parent)
    , m_type(document_rules::documentTypes().first()) {
    setObjectName(QStringLiteral("UploadDocumentPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(membership_ui::appBar(this, QStringLiteral("Upload Document"),
                                       QStringLiteral("uploadBack"),
                                       palette().color(QPalette::WindowText)));
    // The stack's order matters: the form's scroll area is added first and the busy panel second,
    // and sync() finds the form again as widget(0).
    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);

    m_uploading =
        busyPanel(QStringLiteral("uploadingState"), QStringLiteral("Uploading document..."));

    // The form.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("uploadForm"));
    auto *fv = new QVBoxLayout(form);
    fv->setSpacing(14);
    m_formHeader = styledLabel(QStringLiteral("Upload New Document"),
                               QStringLiteral("font-size:18px;font-weight:700;"),
                               QStringLiteral("uploadFormHeader"), false);
    fv->addWidget(m_formHeader);
    m_typeTile = new QPushButton;
    m_typeTile->setObjectName(QStringLiteral("uploadTypeTile"));
    m_typeTile->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:palette(text);text-align:left;padding:12px;"
        "border:1px solid palette(mid);border-radius:12px;}"));
    // The returned task is dropped here and in the other click handlers. A QCoro task starts at
    // once and keeps running without its handle, so dropping it does not cancel the work; failures
    // therefore have to be dealt with inside the coroutine.
    connect(m_typeTile, &QPushButton::clicked, this, [this] { _showDocumentTypeBottomSheet(); });
    fv->addWidget(m_typeTile);
    fv->addWidget(
        styledLabel(QStringLiteral("Document Title"), QStringLiteral("font-weight:600;")));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("uploadTitle"));
    m_title->setPlaceholderText(QStringLiteral("Enter a descriptive title"));
    m_title->addAction(core::MaterialIcons::icon(QStringLiteral("title"), Qt::gray),
                       QLineEdit::LeadingPosition);
    // Each edit goes through sync() because the submit button's enabled state depends on the
    // title. It also fires when the code itself clears the field after an upload.
    connect(m_title, &QLineEdit::textChanged, this, [this] { sync(); });
    fv->addWidget(m_title);
    fv->addWidget(
        styledLabel(QStringLiteral("Description (Optional)"), QStringLiteral("font-weight:600;")));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("uploadDescription"));
    m_description->setPlaceholderText(QStringLiteral("Add a brief description of the document"));
    // Room for three lines plus 18 pixels around them: a line spacing of 17 gives 17 * 3 + 18 = 69
    // pixels.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 18);
    fv->addWidget(m_description);
    m_fileArea = new FileBox;
    m_fileArea->setObjectName(QStringLiteral("uploadFileArea"));
    m_fileArea->setMinimumHeight(120);
    // Its own hover and press: the theme's filled hover would put the grey hints on violet.
    // A faint violet wash of the card in either theme.
    m_fileArea->setStyleSheet(QStringLiteral("QPushButton{border:2px dashed #C4B5FD;"
                                             "border-radius:16px;background:rgba(124,58,237,14);}"
                                             "QPushButton:hover,QPushButton:pressed{"
                                             "background:rgba(124,58,237,28);}"));
    // Installed empty, before the first sync(): sync() takes items from this layout without
    // checking that it exists, and FileBox measures itself by it.
    new QVBoxLayout(m_fileArea);
    connect(m_fileArea, &QPushButton::clicked, this, [this] { _pickFile(); });
    fv->addWidget(m_fileArea);
    m_submit = new QPushButton(QStringLiteral("Upload Document"));
    m_submit->setObjectName(QStringLiteral("uploadSubmit"));
    m_submit->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                           "border-radius:12px;padding:14px;font-weight:600;}") +
                            core::disabledButtonRule(core::AppTheme::current().palette()));
    connect(m_submit, &QPushButton::clicked, this, [this] { _uploadDocument(); });
    fv->addWidget(m_submit);
    fv->addStretch();

    // The recent uploads.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("uploadHistoryPanel"));
    auto *pv = new QVBoxLayout(panel);
    auto *head = new QHBoxLayout;
    auto *historyIcon = new QLabel;
    historyIcon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("history"), 20, QColor(0x7C, 0x3A, 0xED)));
    head->addWidget(historyIcon);
    head->addWidget(styledLabel(QStringLiteral("Upload History"),
                                QStringLiteral("font-size:17px;font-weight:700;"), {}, false),
                    1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("uploadHistoryRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"),
                                               core::AppTheme::current().palette().mutedText()));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { _loadUploadHistory(); });
    head->addWidget(refresh);
    pv->addLayout(head);
    m_historyBody = new QVBoxLayout;
    m_historyBody->setSpacing(8);
    pv->addLayout(m_historyBody);
    pv->addStretch();

    m_formView = new QWidget;
    // The stretch factors apply along the current direction. Side by side, the form gets about two
    // fifths of the width and the history three fifths; stacked, they share out spare height
    // instead. sync() switches the direction.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, m_formView);
    m_columns->addWidget(form, 2);
    m_columns->addWidget(panel, 3);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_formView);
    m_stack->addWidget(scroll);
    m_stack->addWidget(m_uploading);

    // These come last because both functions use widgets created above. syncHistory() shows the
    // spinner, since loading starts out true; the user is then read, which runs up to its first
    // wait before the constructor returns.
    sync();
    syncHistory();
    _loadCurrentUser();
}

// The choice between one and two columns depends on the width, so it is made again on every
// resize.
void UploadDocumentPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

// Redraws the whole form from the current fields and can be called at any time after construction.
// A width of 1199 stacks the form above the history, while 1200 puts them side by side and shows
// the form's header.
void UploadDocumentPage::sync() {
    const bool wide = width() >= wideWidth;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_formHeader->setVisible(wide);
    m_typeTile->setIcon(core::MaterialIcons::icon(m_type.icon, m_type.color));
    m_typeTile->setText(QStringLiteral("Document Type\n") + core::buttonText(m_type.label));

    QLayout *area = m_fileArea->layout();
    // takeAt() hands over the layout item, which is deleted at once, but not the widget it holds.
    // The widget goes by deleteLater(), so an event still being handled does not lose its label
    // midway.
    while (QLayoutItem *old = area->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    // Lets the pointer through to the button beneath, so a click on the icon opens the file picker
    // just as a click beside it does.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_file.path.isEmpty()) {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("cloud_upload"), 36,
                                                    QColor(0x7C, 0x3A, 0xED)));
        area->addWidget(icon);
        for (const QString &t : {QStringLiteral("Click to select file"),
                                 QStringLiteral("PDF, DOC, DOCX, XLS, XLSX, PPT, PPTX, JPG, PNG "
                                                "(Max 50MB)")}) {
            auto *l = styledLabel(t, QStringLiteral("color:#6B7280;"));
            l->setAlignment(Qt::AlignCenter);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            area->addWidget(l);
        }
    } else {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("insert_drive_file"), 36,
                                                    QColor(0x7C, 0x3A, 0xED)));
        area->addWidget(icon);
        // Each pair is the text to show and the label's object name; the first line has no name.
        const std::pair<QString, QString> lines[] = {
            {QStringLiteral("File selected"), {}},
            {m_file.name, QStringLiteral("uploadFileName")},
            {DocumentService::formatFileSize(m_file.size), QStringLiteral("uploadFileSize")}};
        for (const auto &[t, name] : lines) {
            // The file's name is cut to the area with the whole name in its tooltip, so it takes
            // the pointer; its presses still reach the area.
            QLabel *l = nullptr;
            if (name == QLatin1String("uploadFileName")) {
                l = new ElidedLabel;
                l->setObjectName(name);
                // A label otherwise guesses its format from the text, and a file name containing
                // tags could be drawn as markup.
                l->setTextFormat(Qt::PlainText);
                l->setText(t);
                l->setStyleSheet(QStringLiteral("color:#374151;"));
            } else {
                l = styledLabel(t, QStringLiteral("color:#374151;"), name);
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            l->setAlignment(Qt::AlignCenter);
            area->addWidget(l);
        }
    }
    // The title is tested untrimmed here, so one made of spaces enables the button;
    // _uploadDocument() trims it and answers with the "Missing Title" dialog.
    m_submit->setEnabled(!m_title->text().isEmpty() && !m_file.path.isEmpty());
    m_stack->setCurrentWidget(m_isUploading ? m_uploading : m_stack->widget(0));
}

// A row without a type is drawn as "other". The row is for reading only: it has no download
// button, and the arrow cursor keeps it from looking clickable.
QWidget *UploadDocumentPage::historyRow(const QJsonObject &row) const {
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    ItemLook look;
    look.color = document_rules::documentTypeColor(type);
    look.icon = document_rules::documentTypeIcon(type);
    look.title = stringValue(row, "title");
    look.facts = {
        {QStringLiteral("person"),
         document_rules::uploaderName(row, QStringLiteral("Unknown User")),
         QStringLiteral("documentRowUploader")},
        {QStringLiteral("schedule"),
         document_rules::formatDate(stringValue(row, "created_at"), platform::clock().now()),
         QStringLiteral("documentRowTime")},
        {QStringLiteral("download"), downloadsText(row), QStringLiteral("documentRowDownloads")},
    };
    look.pills = {document_rules::documentTypeLabel(type)};
    look.downloadButton = false;
    QWidget *item = documentItem(look, {});
    item->setObjectName(QStringLiteral("uploadHistoryRow"));
    item->setCursor(Qt::ArrowCursor);
    return item;
}

// Replaces the list with one of three states. Loading is tested before emptiness, so a history not
// yet fetched shows the spinner and not the empty panel.
void UploadDocumentPage::syncHistory() {
    while (QLayoutItem *old = m_historyBody->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    if (m_isLoadingHistory) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("uploadHistoryLoading"));
        // Equal minimum and maximum turn the bar into a busy indicator with no percentage.
        spinner->setRange(0, 0);
        m_historyBody->addWidget(spinner);
        return;
    }
    if (m_history.isEmpty()) {
        QWidget *empty = emptyPanel(QStringLiteral("folder_open"),
                                    QStringLiteral("No documents uploaded yet"), {});
        empty->setObjectName(QStringLiteral("uploadHistoryEmpty"));
        m_historyBody->addWidget(empty);
        return;
    }
    // Draws at most recentShown rows: of 20 fetched, 6 appear; of 4, all 4. The button below
    // follows whenever there is at least one row.
    for (int i = 0; i < m_history.size() && i < recentShown; ++i)
        m_historyBody->addWidget(historyRow(m_history.at(i).toObject()));
    auto *manage = new QPushButton(QStringLiteral("Manage All Documents"));
    manage->setObjectName(QStringLiteral("manageAllDocuments"));
    manage->setFlat(true);
    manage->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:#7C3AED;font-weight:600;}"));
    connect(manage, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new UploadHistoryPage);
    });
    m_historyBody->addWidget(manage, 0, Qt::AlignHCenter);
}

// Reads the user's id and association, then goes straight on to the history. Every path that does
// not reach the history load ends the loading state itself, or the spinner would run for ever.
QCoro::Task<> UploadDocumentPage::_loadCurrentUser() {
    QPointer<UploadDocumentPage> self(this);
    try {
        auto ownUserRowTask =
            membership_ui::ownUserRow(QStringLiteral("id, first_name, last_name, association_id"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        if (!self)
            co_return;
        // Without a user row both ids stay unset, and _uploadDocument() then refuses to start.
        if (!row) {
            m_isLoadingHistory = false;
            syncHistory();
            co_return;
        }
        const QString id = stringValue(*row, "id");
        const QString association = stringValue(*row, "association_id");
        // Empty text becomes nullopt, so later code needs only one test for a missing id.
        m_userId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        m_associationId =
            association.isEmpty() ? std::nullopt : std::optional<QString>(association);
        co_await _loadUploadHistory();
    } catch (...) {
        // Printing needs nothing from the page, so it comes before the check that the page still
        // exists.
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
        if (self) {
            m_isLoadingHistory = false;
            syncHistory();
        }
    }
}

// Used for the first load, the refresh button and the reload after an upload. Without an
// association it sends no request and only ends the loading state.
QCoro::Task<> UploadDocumentPage::_loadUploadHistory() {
    if (!m_associationId) {
        m_isLoadingHistory = false;
        syncHistory();
        co_return;
    }
    QPointer<UploadDocumentPage> self(this);
    // Set and drawn before the request, so the spinner replaces the old rows while the answer is
    // awaited.
    m_isLoadingHistory = true;
    syncHistory();
    try {
        const auto query =
            core::BackendClient::instance()
                .from(QStringLiteral("documents"))
                .select(QStringLiteral("id, title, document_type, file_name, file_size, "
                                       "downloads_count, created_at, uploaded_by, "
                                       "users!uploaded_by(first_name, last_name)"))
                .eq(QStringLiteral("association_id"), *m_associationId)
                .order(QStringLiteral("created_at"), false)
                .limit(recentLoaded);
        const QJsonArray rows = co_await query.rows();
        if (!self)
            co_return;
        m_history = rows;
        m_isLoadingHistory = false;
        syncHistory();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading upload history: "),
                                      std::current_exception());
        if (self) {
            // m_history is left untouched on failure, so a failed refresh brings back the rows
            // fetched before.
            m_isLoadingHistory = false;
            syncHistory();
        }
    }
}

// The type changes only inside the callback, which also redraws the tile; if the callback is not
// called, the earlier type stays.
QCoro::Task<> UploadDocumentPage::_showDocumentTypeBottomSheet() {
    auto chooseTask = chooseDocumentType(
        this, m_type.value, QStringLiteral("Choose the category that best describes your document"),
        [this](const DocumentType &type) {
            m_type = type;
            sync();
        });
    co_await chooseTask;
}

// Refusals are explained through the callback, with a separate message for a file that is too
// large. An empty result leaves m_file as it was, so an earlier choice is kept.
QCoro::Task<> UploadDocumentPage::_pickFile() {
    auto chooseTask = chooseFormFile(this, [this](ChosenFile::Outcome refusal) {
        if (refusal == ChosenFile::Outcome::TooLarge)
            _showErrorDialog(QStringLiteral("File too large"),
                             QStringLiteral("Maximum file size is 50MB"));
        else
            _showErrorDialog(QStringLiteral("Error"), QStringLiteral("Failed to select file"));
    });
    const std::optional<ChosenFile> file = co_await chooseTask;
    if (file) {
        m_file = *file;
        sync();
    }
}

// Checks title, file and ids in that order and stops at the first one missing, with a dialog and
// before anything is sent.
QCoro::Task<> UploadDocumentPage::_uploadDocument() {
    if (m_title->text().trimmed().isEmpty()) {
        _showErrorDialog(QStringLiteral("Missing Title"),
                         QStringLiteral("Please enter a document title"));
        co_return;
    }
    if (m_file.path.isEmpty()) {
        _showErrorDialog(QStringLiteral("No File"),
                         QStringLiteral("Please select a file to upload"));
        co_return;
    }
    // The ids are missing while the user is still being read, and also when that read failed or
    // found nothing.
    if (!m_associationId || !m_userId) {
        _showErrorDialog(QStringLiteral("Error"),
                         QStringLiteral("Unable to upload. Please try again."));
        co_return;
    }
    QPointer<UploadDocumentPage> self(this);
    // sync() swaps the form for the busy panel before the first wait, which keeps the submit
    // button out of reach until this upload ends.
    m_isUploading = true;
    sync();
    // Everything needed after the first wait is copied into locals now. The upload carries on to
    // the insert even if the page is closed, so the code in between must not read members.
    const QString association = *m_associationId;
    const QString fileName = m_file.name;
    const QString description = m_description->toPlainText().trimmed();
    // The description is trimmed first, so one of only spaces is stored as JSON null and not as
    // empty text.
    const QJsonObject fields{
        {QStringLiteral("association_id"), association},
        {QStringLiteral("uploaded_by"), *m_userId},
        {QStringLiteral("document_type"), m_type.value},
        {QStringLiteral("title"), m_title->text().trimmed()},
        {QStringLiteral("description"),
         description.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(description)},
        {QStringLiteral("downloads_count"), 0},
        {QStringLiteral("is_active"), true},
    };
    try {
        // The file is stored before its row is inserted. If storing throws, the insert is skipped,
        // so no row is written for a file that did not arrive.
        auto storeTask = storeDocumentFile(association, m_file);
        QJsonObject row = co_await storeTask;
        // The form's fields are laid over the row returned by the store step; where both have the
        // same key, the form's value wins.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        const auto insert =
            core::BackendClient::instance().from(QStringLiteral("documents")).insert(row);
        co_await insert.execute();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        // The title, description and file are not cleared here, so the user comes back to a filled
        // form and can try again.
        if (self) {
            m_isUploading = false;
            sync();
            _showErrorDialog(QStringLiteral("Upload Failed"), text);
        }
        co_return;
    }
    if (!self)
        co_return;
    // Clearing the title triggers sync() while m_isUploading is still true, so the busy panel
    // stays up until the sync() below. The chosen type is kept for the next upload.
    m_title->clear();
    m_description->clear();
    m_file = ChosenFile();
    m_isUploading = false;
    sync();
    // The reload catches its own failures, so a history that cannot be fetched does not stop the
    // success dialog. The page may have gone during this wait, hence the second check.
    co_await _loadUploadHistory();
    if (self)
        _showSuccessDialog(fileName);
}

// The navigator is looked up before the content is built, so without one no parentless widget is
// left behind.
void UploadDocumentPage::_showSuccessDialog(const QString &fileName) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    core::PopupOptions options;
    // A press outside does not close this dialog, unlike the error dialog, which is shown with the
    // default options.
    options.barrierDismissible = false;
    nav->showDialog(resultDialog(QStringLiteral("uploadSuccessDialog"),
                                 QStringLiteral("check_circle"), QColor(0x10, 0xB9, 0x81),
                                 QStringLiteral("Upload Complete!"),
                                 fileName + QStringLiteral(" has been uploaded successfully"),
                                 QStringLiteral("Continue")),
                    options);
}

// Does nothing when the page has no navigator; the content is built only once one has been found.
void UploadDocumentPage::_showErrorDialog(const QString &title, const QString &message) {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->showDialog(resultDialog(QStringLiteral("uploadErrorDialog"), QStringLiteral("error"),
                                     QColor(0xEF, 0x44, 0x44), title, message,
                                     QStringLiteral("Close")));
}

} // namespace kelmar::documents
