/*
 * Lets an administrator bring members in from a CSV file in three stages: pick a file, validate
 * it, then insert one pending join request for each valid row. Each stage is a coroutine that
 * changes the page's state members and then calls sync(), which shows either the progress page or
 * a freshly built upload area or results block. The user's association and the note stored with
 * the requests are loaded in the background when the page is constructed, and importing is refused
 * until the association is known. Coroutines that touch the page after a wait hold a QPointer to
 * it, because the page may be destroyed meanwhile.
 */
#include "features/members/pages/import_member_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/role_home.h"
#include "core/platform/clipboard.h"
#include "core/platform/file_dialogs.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/onboarding_routes.h"
#include "features/members/pages/pending_requests_page.h"
#include "features/members/services/bulk_member_actions_service.h"
#include "features/members/widgets/member_page_parts.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::members {

namespace {

using membership_ui::styledLabel;

// Runs during static initialisation, so the auth code can create this page through the factory
// without depending on its class. The value itself is unimportant; the constant exists to make the
// lambda run once.
const bool registered = [] {
    auth::replaceImportMemberPageFactory([]() -> QWidget * { return new ImportMemberPage; });
    return true;
}();

// Returns a button without a parent, so the caller must put it in a layout that ends up on a
// widget, which then owns it. The object name is how the button can be found from outside.
QPushButton *filledButton(const QString &text, const QString &name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                    "border-radius:10px;padding:10px 16px;font-weight:600;}"
                                    "QPushButton:disabled{background:#C4B5FD;}"));
    return b;
}

// Puts a large number above its caption. The given name goes to the number's label, not to the
// frame, so a lookup by name finds the count itself. Both labels switch their border off because
// QLabel derives from QFrame and would otherwise pick up the frame's own border rule.
QWidget *tile(const QString &label, int value, const QString &name) {
    auto *box = new QFrame;
    box->setStyleSheet(QStringLiteral("QFrame{border:1px solid palette(mid);border-radius:12px;}"));
    auto *v = new QVBoxLayout(box);
    auto *n = styledLabel(QString::number(value),
                          QStringLiteral("font-size:24px;font-weight:700;"
                                         "border:none;"),
                          name);
    n->setAlignment(Qt::AlignCenter);
    v->addWidget(n);
    auto *l = styledLabel(label, QStringLiteral("color:#6B7280;border:none;"));
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    return box;
}

} // namespace

// Builds the parts that stay for the page's lifetime: title bar, progress page and instructions.
// The part that depends on state is left to sync(), which uses m_clearAction, m_progressText,
// m_body, m_content and m_dynamic, so all five must be set before it is called at the end.
ImportMemberPage::ImportMemberPage(QWidget *parent)
    : QWidget(parent) {
    // The name the openers have always found the import page by.
    setObjectName(QStringLiteral("importMemberPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *dashboard =
        parts::iconButton(QStringLiteral("dashboard"), QStringLiteral("importDashboard"),
                          QStringLiteral("Dashboard"));
    connect(dashboard, &QToolButton::clicked, this, [this] { _navigateToDashboard(); });
    auto *clear = parts::iconButton(QStringLiteral("clear"), QStringLiteral("importClearFile"),
                                    QStringLiteral("Clear file"));
    connect(clear, &QToolButton::clicked, this, [this] { _clearFile(); });
    m_clearAction = clear;
    outer->addWidget(parts::titleBar(this, QStringLiteral("Import Members"),
                                     QStringLiteral("importBack"), {dashboard, clear}));

    // The order in which pages are added matters: sync() selects them by index, 0 for the progress
    // page and 1 for the scrolling content.
    m_body = new QStackedWidget;
    auto *progress = new QWidget;
    auto *pv = new QVBoxLayout(progress);
    pv->addStretch(1);
    auto *bar = new QProgressBar;
    // An empty range turns the bar into a busy indicator, since neither validation nor import
    // reports how far it has come.
    bar->setRange(0, 0);
    bar->setMaximumWidth(240);
    pv->addWidget(bar, 0, Qt::AlignHCenter);
    m_progressText =
        styledLabel({}, QStringLiteral("color:#6B7280;"), QStringLiteral("importProgressText"));
    m_progressText->setAlignment(Qt::AlignCenter);
    pv->addWidget(m_progressText);
    pv->addStretch(1);
    m_body->addWidget(progress);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(24, 8, 24, 24);
    m_content->setSpacing(16);

    auto *instructions = new QFrame;
    instructions->setStyleSheet(
        QStringLiteral("QFrame{border:1px solid palette(mid);border-radius:14px;}"));
    auto *iv = new QVBoxLayout(instructions);
    iv->addWidget(styledLabel(QStringLiteral("Import Instructions"),
                              QStringLiteral("font-size:16px;font-weight:700;border:none;")));
    const QList<QPair<QString, QString>> lines{
        {"check_circle", "Accepted format: CSV files only"},
        {"check_circle", "Maximum file size: 10MB"},
        {"check_circle", "Required columns: first_name, last_name, email, phone"},
        {"info", "Email must be unique and will be validated against existing members"},
        {"info", "Members will receive an email to complete their registration"}};
    for (const auto &[icon, text] : lines) {
        auto *row = new QHBoxLayout;
        auto *i = new QLabel;
        i->setStyleSheet(QStringLiteral("border:none;"));
        i->setPixmap(core::MaterialIcons::pixmap(icon, 18, QColor(0x7C, 0x3A, 0xED)));
        row->addWidget(i);
        row->addWidget(styledLabel(text, QStringLiteral("border:none;")), 1);
        iv->addLayout(row);
    }
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(styledLabel(QStringLiteral("Download our CSV template to get started"),
                                       QStringLiteral("border:none;")),
                           1);
    auto *download =
        filledButton(QStringLiteral("Download Template"), QStringLiteral("downloadTemplate"));
    connect(download, &QPushButton::clicked, this, [this] { _downloadTemplate(); });
    templateRow->addWidget(download);
    iv->addLayout(templateRow);
    m_content->addWidget(instructions);
    // An empty placeholder that marks the place between the instructions and the stretch. sync()
    // looks up its index and puts the real block there, so it must be in the layout before the
    // first sync().
    m_dynamic = new QWidget;
    m_content->addWidget(m_dynamic);
    m_content->addStretch(1);
    scroll->setWidget(content);
    m_body->addWidget(scroll);
    outer->addWidget(m_body, 1);

    sync();
    // Started but not awaited, as a constructor cannot suspend. The page is usable at once and the
    // association arrives later.
    _loadCurrentUser();
}

ImportMemberPage::~ImportMemberPage() = default;

// Takes ownership of the checks used by later validations. Passing null brings back the default,
// in which _validateFile() builds backend checks for each run.
void ImportMemberPage::setEmailChecks(std::unique_ptr<MemberEmailChecks> checks) {
    m_checks = std::move(checks);
}

// The one source of the raw template, used for both the read-only text box and the clipboard, so
// what is shown and what is copied cannot differ. The last line has no line break after it.
QString ImportMemberPage::templateText() {
    return QStringLiteral("first_name,last_name,email,phone\n"
                          "Jane,Doe,jane.doe@example.com,+1234567890\n"
                          "John,Smith,john.smith@example.com,+1987654321");
}

// Makes the note stored as the message of each request. simplified() trims the ends and collapses
// inner spaces, so a missing first name, passed as " Doe", gives "Doe", and two missing names,
// passed as a single space, count as empty and select the wording that names the role alone.
QString ImportMemberPage::importNote(const QString &name, const QString &roleSlug) {
    const QString role = BulkMemberActionsService::readableRole(roleSlug);
    const QString who = name.simplified();
    if (who.isEmpty())
        return QStringLiteral("Imported via CSV by the ") + role;
    return QStringLiteral("Imported via CSV by ") + who + QStringLiteral(" (") + role +
           QLatin1Char(')');
}

// The first number is capped at previewRows, the same limit buildResults() uses for its table, so
// the header agrees with the rows shown. Up to that limit both numbers are equal.
QString ImportMemberPage::previewHeader(int rows) {
    return QStringLiteral("Showing %1 of %2").arg(qMin(rows, previewRows)).arg(rows);
}

// Fills m_associationId and m_importedBy together, or leaves both as they were if there is no row,
// the association is not a string, or the query throws. A failure is only logged here; the user
// hears of it when _importMembers() finds no association.
QCoro::Task<> ImportMemberPage::_loadCurrentUser() {
    QPointer<ImportMemberPage> self(this);
    try {
        auto ownUserRowTask = membership_ui::ownUserRow(
            QStringLiteral("association_id, first_name, last_name, role_slug"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        // self is tested first because the page may have gone during the query, and the
        // assignments below write to its members.
        if (self && row && row->value("association_id").isString()) {
            m_associationId = row->value("association_id").toString();
            m_importedBy = importNote(row->value("first_name").toString() + QLatin1Char(' ') +
                                          row->value("last_name").toString(),
                                      row->value("role_slug").toString());
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading user: " + QString::fromUtf8(e.what());
    }
}

// Replaces the selection only after the dialog has returned a file that exists and is small
// enough. Cancelling, or a file that is refused, leaves the earlier selection untouched.
QCoro::Task<> ImportMemberPage::_pickFile() {
    QPointer<ImportMemberPage> self(this);
    QStringList files;
    bool failed = false;
    try {
        platform::OpenFileRequest request;
        request.title = QStringLiteral("Select CSV file");
        request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
        auto openFilesTask = platform::fileDialogs().openFiles(request);
        files = co_await openFilesTask;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the handler only sets a flag and
        // the error dialog is awaited after it.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        auto showErrorDialogTask =
            _showErrorDialog(QStringLiteral("Error"), QStringLiteral("Failed to select file"));
        co_await showErrorDialogTask;
        co_return;
    }
    if (files.isEmpty())
        co_return;
    // Only the first path is used, even if the dialog returns several.
    const QFileInfo info(files.first());
    if (!info.exists()) {
        auto showErrorDialogTask2 =
            _showErrorDialog(QStringLiteral("Error"), QStringLiteral("Failed to select file"));
        co_await showErrorDialogTask2;
        co_return;
    }
    // The limit is inclusive: a file of exactly maxFileSize bytes is accepted. Checking here keeps
    // _validateFile(), which reads the whole file into memory, from being given a larger one at
    // selection time.
    if (info.size() > maxFileSize) {
        auto showErrorDialogTask3 = _showErrorDialog(QStringLiteral("File too large"),
                                                     QStringLiteral("Maximum file size is 10MB"));
        co_await showErrorDialogTask3;
        co_return;
    }
    m_filePath = files.first();
    m_fileName = info.fileName();
    m_fileSize = info.size();
    // Results belong to the file they were computed from, so they and the record of inserted rows
    // are dropped with the old selection. Otherwise rows of the previous file could be imported
    // under the new name.
    m_resultsShown = false;
    m_result.clear();
    m_inserted.clear();
    sync();
}

// Serves both the title bar's clear action and the Cancel button under the results, and returns
// the page to its empty upload area. The association and the import note stay, as they depend on
// the user and not on the file.
void ImportMemberPage::_clearFile() {
    m_filePath.reset();
    m_fileName.clear();
    m_fileSize = 0;
    m_resultsShown = false;
    m_result.clear();
    m_inserted.clear();
    sync();
}

// Reads and decodes the chosen file, has MemberCsvImport check it, and stores the outcome for
// buildResults() and _importMembers(). If anything throws, m_result is not replaced, the file
// stays selected and the user can try again.
QCoro::Task<> ImportMemberPage::_validateFile() {
    QPointer<ImportMemberPage> self(this);
    if (!m_filePath) {
        auto showErrorDialogTask = _showErrorDialog(QStringLiteral("No file"),
                                                    QStringLiteral("Please select a file first"));
        co_await showErrorDialogTask;
        co_return;
    }
    // Set before sync() so that the progress page covers the Validate button while the check is
    // running.
    m_validating = true;
    sync();
    // Carries the error text out of the catch handler, where co_await is not allowed, and also
    // tells the code below which way to go.
    std::optional<QString> failure;
    MemberCsvValidation result;
    try {
        QFile file(*m_filePath);
        // Thrown rather than shown here, so that an unreadable file, bad encoding and errors from
        // the checks all take the same path through the handler below. The text is UTF-8 both
        // going in and coming out.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("Cannot read the file: " + file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        // The whole file is decoded in one call, so no state needs to be kept for a next piece.
        // Stateless also makes a multi-byte character cut off at the end of the file an error
        // instead of leaving it pending.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Must be a QString and not auto: the decoder returns a lazy object and does its work on
        // conversion, so hasError() below would otherwise be asked before anything was decoded.
        const QString text = decoder(bytes);
        if (decoder.hasError())
            throw std::runtime_error("The file is not valid UTF-8 text.");
        // Declared outside the if so that the default checks live until the awaited validation has
        // finished; checks only points at them. They are built afresh for each run, with the
        // association known at that moment or an empty string if it has not been loaded.
        std::unique_ptr<MemberEmailChecks> fallback;
        MemberEmailChecks *checks = m_checks.get();
        if (!checks) {
            fallback = std::make_unique<BackendMemberEmailChecks>(m_associationId.value_or(""));
            checks = fallback.get();
        }
        result = co_await MemberCsvImport::validate(text, *checks);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
        qDebug().noquote() << "Validation error: " + *failure;
    }
    if (!self)
        co_return;
    // Lowered before either sync() below, because sync() stays on the progress page while the flag
    // is set.
    m_validating = false;
    if (failure) {
        sync();
        auto showErrorDialogTask2 = _showErrorDialog(QStringLiteral("Validation Failed"), *failure);
        co_await showErrorDialogTask2;
        co_return;
    }
    m_result = result;
    // Inserted rows are remembered by row number, which means something only within one validation
    // result, so a new result starts with an empty set.
    m_inserted.clear();
    m_resultsShown = true;
    sync();
    // A file with no data rows is not an exception: the results block appears with zero counts and
    // a disabled import button, and this dialog explains why.
    if (m_result.validRows.isEmpty() && m_result.invalidRows.isEmpty()) {
        auto showErrorDialogTask3 = _showErrorDialog(
            QStringLiteral("No Data"), QStringLiteral("No valid data rows found in the CSV file"));
        co_await showErrorDialogTask3;
    }
}

// Inserts the valid rows one at a time and stops at the first failure. Each success is noted in
// m_inserted, and the results stay on screen after a failure, so pressing Import again continues
// where it stopped. If rows 1, 2 and 3 are valid and row 2 fails, the second attempt skips row 1
// and sends rows 2 and 3.
QCoro::Task<> ImportMemberPage::_importMembers() {
    QPointer<ImportMemberPage> self(this);
    if (m_result.validRows.isEmpty()) {
        auto showErrorDialogTask = _showErrorDialog(QStringLiteral("No valid rows"),
                                                    QStringLiteral("No valid members to import"));
        co_await showErrorDialogTask;
        co_return;
    }
    // Rows without an association would only be refused one by one.
    if (!m_associationId || m_associationId->isEmpty()) {
        auto showErrorDialogTask2 = _showErrorDialog(
            QStringLiteral("Import Failed"), QStringLiteral("Unable to determine association"));
        co_await showErrorDialogTask2;
        co_return;
    }
    m_importing = true;
    sync();
    std::optional<QString> failure;
    // The rows and the association are copied into the coroutine, so the loop keeps iterating over
    // the same list across its waits, whatever happens to the members.
    const QList<MemberCsvRow> rows = m_result.validRows;
    const QString association = *m_associationId;
    for (const MemberCsvRow &row : rows) {
        if (m_inserted.contains(row.rowNumber))
            continue;
        // An empty phone is sent as JSON null, not as an empty string. The e-mail is lowercased
        // below, so addresses that differ only in case are stored alike.
        const QString phone = MemberCsvImport::trimmed(row.value("phone"));
        const QJsonObject request{{"association_id", association},
                                  {"first_name", MemberCsvImport::trimmed(row.value("first_name"))},
                                  {"last_name", MemberCsvImport::trimmed(row.value("last_name"))},
                                  {"email", MemberCsvImport::trimmed(row.value("email")).toLower()},
                                  {"phone", phone.isEmpty() ? QJsonValue() : QJsonValue(phone)},
                                  {"message", m_importedBy},
                                  {"status", "pending"}};
        try {
            const core::PostgrestQuery insert =
                core::BackendClient::instance().from("association_join_requests").insert(request);
            co_await insert.execute();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Comes before the failure test and the insert into m_inserted, since both paths go on to
        // use members of the page.
        if (!self)
            co_return;
        if (failure)
            break;
        // Recorded only after the insert has returned without throwing. Doing it earlier would
        // make a retry skip a row that was never stored.
        m_inserted.insert(row.rowNumber);
    }
    m_importing = false;
    if (failure) {
        // m_result, m_inserted and m_resultsShown are left alone here; together they are what
        // makes the retry possible.
        sync();
        auto showErrorDialogTask3 = _showErrorDialog(QStringLiteral("Import Failed"), *failure);
        co_await showErrorDialogTask3;
        co_return;
    }
    // Taken before the set is cleared below. It covers earlier attempts too: with five valid rows,
    // two stored before a failure and three on the retry, the dialog reports 5.
    const int count = int(m_inserted.size());
    m_resultsShown = false;
    m_filePath.reset();
    m_fileName.clear();
    m_fileSize = 0;
    m_result.clear();
    m_inserted.clear();
    sync();
    co_await _showSuccessDialog(count);
}

// Shows a guide with the template in it and offers to copy the text; no file is written. Does
// nothing if the page is not under a navigator.
QCoro::Task<> ImportMemberPage::_downloadTemplate() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *guide = new QWidget;
    guide->setObjectName(QStringLiteral("templateGuide"));
    guide->setMaximumWidth(600);
    auto *v = new QVBoxLayout(guide);
    v->setContentsMargins(24, 20, 24, 20);
    v->addWidget(styledLabel(QStringLiteral("CSV Template Guide"),
                             QStringLiteral("font-size:18px;font-weight:700;")));
    v->addWidget(styledLabel(QStringLiteral("Follow this format to import members successfully"),
                             QStringLiteral("color:#6B7280;")));
    v->addWidget(parts::chip(QStringLiteral("Required Columns"), QColor(0x7C, 0x3A, 0xED)));
    auto *table = new QTableWidget(2, 4);
    table->setHorizontalHeaderLabels({"first_name", "last_name", "email", "phone"});
    // Sample cells for display only. The text that gets copied comes from templateText(), so a
    // change to the columns must be made in both places.
    const QStringList samples[] = {{"Jane", "Doe", "jane.doe@example.com", "+1 234 567 890"},
                                   {"John", "Smith", "john.smith@example.com", "+1 987 654 321"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(samples[r][c]));
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMaximumHeight(110);
    v->addWidget(table);
    auto *rules = new QFrame;
    // A pale amber panel in light, a faint amber wash in dark, under the theme's text.
    rules->setStyleSheet(QStringLiteral("QFrame{background:%1;border-radius:10px;}")
                             .arg(core::AppTheme::current().palette().isDark()
                                      ? QStringLiteral("rgba(245,158,11,0.10)")
                                      : QStringLiteral("#FFFBEB")));
    auto *rv = new QVBoxLayout(rules);
    rv->addWidget(
        styledLabel(QStringLiteral("Important Rules"), QStringLiteral("font-weight:700;")));
    for (const char *rule : {"First row must contain exactly these column headers",
                             "Email addresses must be unique within the file",
                             "Email must not already exist in your association",
                             "Phone numbers: international format recommended",
                             "Remove any empty rows before uploading"})
        rv->addWidget(styledLabel(QStringLiteral("• ") + QString::fromUtf8(rule), QString()));
    v->addWidget(rules);
    v->addWidget(styledLabel(QStringLiteral("Raw CSV Format (copy this)"),
                             QStringLiteral("font-weight:700;")));
    auto *raw = new QPlainTextEdit(templateText());
    raw->setObjectName(QStringLiteral("templateRaw"));
    raw->setReadOnly(true);
    raw->setFont(QFont(QStringLiteral("monospace")));
    raw->setMaximumHeight(90);
    v->addWidget(raw);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("templateClose"));
    auto *copy = filledButton(QStringLiteral("Copy Template"), QStringLiteral("templateCopy"));
    buttons->addWidget(close);
    buttons->addWidget(copy);
    v->addLayout(buttons);
    // The guide is the context object of both connections, so they end with it and their captured
    // pointer is not used after its destruction.
    connect(close, &QPushButton::clicked, guide, [guide] { membership_ui::closePopup(guide); });
    connect(copy, &QPushButton::clicked, guide, [guide] {
        platform::clipboard().setText(templateText());
        membership_ui::showColoredSnackBar(guide, QStringLiteral("Template copied to clipboard"),
                                           membership_ui::kGreen, std::chrono::milliseconds(2000),
                                           QStringLiteral("templateCopiedSnack"));
    });
    // Measures this page, not the screen: from 600 pixels the guide opens as a dialog, at 599 as a
    // bottom sheet.
    if (width() >= 600)
        co_await nav->showDialog(guide);
    else
        co_await nav->showBottomSheet(guide);
}

QCoro::Task<> ImportMemberPage::_navigateToDashboard() {
    co_await core::goToRoleHome(this);
}

// The strings are taken by value because a coroutine keeps its parameters across suspension, while
// a reference to a caller's temporary could dangle. No member is touched after the wait, so no
// QPointer is needed here. Without a navigator it returns silently.
QCoro::Task<> ImportMemberPage::_showErrorDialog(QString title, QString message) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("importErrorDialog"));
    dialog->setMaximumWidth(420);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("error"), 40, membership_ui::kRed));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto *t = styledLabel(title, QStringLiteral("font-size:18px;font-weight:700;"),
                          QStringLiteral("importErrorTitle"));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto *m = styledLabel(message, QStringLiteral("color:#4B5563;"),
                          QStringLiteral("importErrorMessage"));
    m->setAlignment(Qt::AlignCenter);
    v->addWidget(m);
    auto *close = filledButton(QStringLiteral("Close"), QStringLiteral("importErrorClose"));
    connect(close, &QPushButton::clicked, dialog, [dialog] { membership_ui::closePopup(dialog); });
    v->addWidget(close);
    co_await nav->showDialog(dialog);
}

// Reports the count and waits for an answer, then may replace the import page with the pending
// requests. The caller has already reset the page, so it is ready for another file if the user
// stays.
QCoro::Task<> ImportMemberPage::_showSuccessDialog(int count) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<ImportMemberPage> self(this);
    QPointer<core::AppNavigator> navigator(nav);
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("importSuccessDialog"));
    dialog->setMaximumWidth(420);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 48, membership_ui::kGreen));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto *t = styledLabel(QStringLiteral("Import Complete!"),
                          QStringLiteral("font-size:20px;font-weight:700;"));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto *line = styledLabel(QString::number(count) + QStringLiteral(" member") +
                                 (count == 1 ? QString() : QStringLiteral("s")) +
                                 QStringLiteral(" imported successfully"),
                             QStringLiteral("color:#4B5563;"), QStringLiteral("importSuccessLine"));
    line->setAlignment(Qt::AlignCenter);
    v->addWidget(line);
    auto *view =
        filledButton(QStringLiteral("View Pending Requests"), QStringLiteral("importViewPending"));
    // The true passed here becomes the value that showDialog() yields below, which is how the
    // button's press is told apart from other ways of closing.
    connect(view, &QPushButton::clicked, dialog,
            [dialog] { membership_ui::closePopup(dialog, true); });
    v->addWidget(view);
    core::PopupOptions options;
    // A click outside must not dismiss the dialog, so the report is not lost by accident.
    options.barrierDismissible = false;
    const QVariant answer = co_await nav->showDialog(dialog, options);
    // Both the navigator and the page may have gone while the dialog was open, so they are checked
    // before use. An answer without a value converts to false and leaves the user here.
    if (!navigator || !self || !answer.toBool())
        co_return;
    if (core::Route *route = core::Route::of(self))
        navigator->replace(route, new PendingRequestsPage);
}

// Builds the block for the current selection, reading m_filePath, m_fileName and m_fileSize once;
// it does not follow later changes, so sync() must build a new one. The area is itself a button
// with a layout inside: a click on its ground opens the file dialog, while the inner buttons take
// their own clicks.
QWidget *ImportMemberPage::buildUploadArea() {
    auto *area = new QPushButton;
    area->setObjectName(QStringLiteral("uploadArea"));
    area->setMinimumHeight(180);
    // Its own look only (not its "Change File" button's), on a ground of the theme's.
    area->setStyleSheet(QStringLiteral("QPushButton#uploadArea{border:2px dashed #C4B5FD;"
                                       "border-radius:16px;background:%1;}")
                            .arg(core::AppTheme::current().palette().isDark()
                                     ? QStringLiteral("rgba(124,58,237,0.10)")
                                     : QStringLiteral("#FAF5FF")));
    connect(area, &QPushButton::clicked, this, [this] { _pickFile(); });
    auto *v = new QVBoxLayout(area);
    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    if (!m_filePath) {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("upload_file"), 48,
                                                    QColor(0x7C, 0x3A, 0xED)));
        auto *t = styledLabel(QStringLiteral("Click to select CSV file"),
                              QStringLiteral("font-weight:600;"), QStringLiteral("uploadPrompt"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *s = styledLabel(QStringLiteral("CSV files only, max 10MB"),
                              QStringLiteral("color:#6B7280;"));
        s->setAlignment(Qt::AlignCenter);
        v->addWidget(s);
        return area;
    }
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("description"), 48, QColor(0x7C, 0x3A, 0xED)));
    // Three lines share one look and differ in text and object name. The size is bytes divided by
    // 1024 with two decimals, so 1536 bytes reads "1.50 KB".
    for (const auto &[text, name] :
         {std::pair<QString, QString>{QStringLiteral("File selected"),
                                      QStringLiteral("fileSelected")},
          {m_fileName, QStringLiteral("selectedFileName")},
          {QString::number(double(m_fileSize) / 1024.0, 'f', 2) + QStringLiteral(" KB"),
           QStringLiteral("selectedFileSize")}}) {
        auto *l = styledLabel(text, QString(), name);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    auto *change = new QPushButton(QStringLiteral("Change File"));
    change->setObjectName(QStringLiteral("changeFile"));
    connect(change, &QPushButton::clicked, this, [this] { _pickFile(); });
    auto *validate = filledButton(QStringLiteral("Validate"), QStringLiteral("validateFile"));
    connect(validate, &QPushButton::clicked, this, [this] { _validateFile(); });
    buttons->addStretch(1);
    buttons->addWidget(change);
    buttons->addWidget(validate);
    buttons->addStretch(1);
    v->addLayout(buttons);
    return area;
}

// Builds the counts, the preview table and the buttons from m_result as it is now. With no rows
// the preview is left out, but the counts and the buttons still appear.
QWidget *ImportMemberPage::buildResults() {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(tile(QStringLiteral("Total Rows"), int(m_result.allRows.size()),
                          QStringLiteral("importTotal")));
    tiles->addWidget(tile(QStringLiteral("Valid"), int(m_result.validRows.size()),
                          QStringLiteral("importValid")));
    tiles->addWidget(tile(QStringLiteral("Invalid"), int(m_result.invalidRows.size()),
                          QStringLiteral("importInvalid")));
    v->addLayout(tiles);
    const int n = int(m_result.allRows.size());
    if (n > 0) {
        v->addWidget(styledLabel(QStringLiteral("Preview"), QStringLiteral("font-weight:700;")));
        v->addWidget(styledLabel(previewHeader(n), QStringLiteral("color:#6B7280;"),
                                 QStringLiteral("importPreviewHeader")));
        const int k = qMin(n, int(previewRows));
        auto *table = new QTableWidget(k, 7);
        table->setObjectName(QStringLiteral("importPreview"));
        table->setHorizontalHeaderLabels(
            {"#", "First Name", "Last Name", "Email", "Phone", "Status", "Message"});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int i = 0; i < k; ++i) {
            const MemberCsvRow &row = m_result.allRows[i];
            // Messages are keyed by the row number as text. A row without an entry yields an empty
            // list, and that is what marks it as valid in the preview.
            const QStringList messages =
                m_result.messagesByRow.value(QString::number(row.rowNumber));
            const bool valid = messages.isEmpty();
            // The first column counts preview lines from 1; it is not the rowNumber used for the
            // messages and for m_inserted.
            QStringList cells{QString::number(i + 1)};
            for (const char *column : {"first_name", "last_name", "email", "phone"}) {
                const QString value = row.value(QString::fromLatin1(column));
                cells.append(value.isEmpty() ? QStringLiteral("—") : value);
            }
            cells.append(valid ? QStringLiteral("✓ Valid") : QStringLiteral("✗ Invalid"));
            cells.append(valid ? QStringLiteral("Ready to import") : messages.join('\n'));
            for (int c = 0; c < cells.size(); ++c) {
                auto *item = new QTableWidgetItem(cells[c]);
                if (!valid)
                    item->setBackground(QColor(0xFE, 0xF2, 0xF2));
                table->setItem(i, c, item);
            }
        }
        // Every column as wide as what it holds, so that e-mails and phones show whole; the
        // messages take the rest of the width.
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        // Must follow the filling of the cells, since an invalid row's messages are joined with
        // line breaks and need a taller row.
        table->resizeRowsToContents();
        // Allows 40 pixels for the header and 34 for each row, up to 480: five rows ask for 210,
        // while thirteen would need 482 and are held at 480. Beyond that the table scrolls.
        table->setMinimumHeight(qMin(480, 40 + k * 34));
        v->addWidget(table);
    }
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("importCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { _clearFile(); });
    // The label follows the count, "Import 1 Member" but "Import 3 Members", and at zero the
    // button is disabled.
    const int valid = int(m_result.validRows.size());
    auto *import = filledButton(QStringLiteral("Import %1 Member%2")
                                    .arg(valid)
                                    .arg(valid == 1 ? QString() : QStringLiteral("s")),
                                QStringLiteral("importButton"));
    import->setEnabled(valid > 0);
    connect(import, &QPushButton::clicked, this, [this] { _importMembers(); });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(import);
    v->addLayout(buttons);
    return box;
}

// Brings the screen in line with the state members and must be called after changing them. While
// validating or importing it only switches to the progress page and leaves the content block as it
// is; otherwise it builds a new block and swaps it in.
void ImportMemberPage::sync() {
    // The action is offered while a file is chosen and its results are not shown; the results
    // block has its own Cancel button, which does the same.
    m_clearAction->setVisible(m_filePath && !m_resultsShown);
    if (m_validating || m_importing) {
        m_progressText->setText(m_validating ? QStringLiteral("Validating data...")
                                             : QStringLiteral("Importing members..."));
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentIndex(1);
    QWidget *next = m_resultsShown ? buildResults() : buildUploadArea();
    const int index = m_content->indexOf(m_dynamic);
    // The new block goes in at the old one's index before the old one is removed. With the
    // instructions at 0 and the old block at 1, the new one takes 1 and pushes the old to 2, so
    // the order on screen is kept.
    m_content->insertWidget(index, next);
    m_content->removeWidget(m_dynamic);
    // Deletion is deferred because sync() is often reached from a click on a button inside this
    // very block, such as Cancel or Validate. Deleting it at once would destroy the button while
    // its signal is still being delivered.
    m_dynamic->deleteLater();
    m_dynamic = next;
}

} // namespace kelmar::members
