/*
 * Lets a user edit or delete one project held as a JSON row. The constructor builds the form, then
 * starts loading the user and fills the fields from the row. Handlers change member state and call
 * sync or syncGallery, which redraw the widgets from that state. Saving and deleting are
 * coroutines that set a busy flag before their first suspension, talk to the backend, and either
 * show an alert and release the flag or close the page. Because the page can be destroyed while a
 * coroutine is suspended, a QPointer tells the coroutine whether it still exists.
 */
#include "features/shared/documents/pages/edit_project_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/shared/documents/widgets/documents_ui.h"
#include "features/shared/documents/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// Turns a stored column into a date, or nullopt when the text doesn't start with a valid ISO date.
std::optional<QDate> storedDate(const QJsonObject &row, const char *key) {
    const QString text = rules::text(row, key);
    // Ten characters cover the date part of a timestamp: "2024-03-05T09:30:00" is cut to
    // "2024-03-05". An impossible date such as "2024-02-30" parses as invalid and ends as nullopt.
    QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Removes one stored object; a failure is only printed.
QCoro::Task<> removeObject(QString path, QString failurePrefix) {
    // Catching everything here lets callers go on to the next object, and keeps a failed cleanup
    // from being reported as a failed save or deletion.
    try {
        const core::StorageBucket bucket =
            core::BackendClient::instance().storage().from(rules::bucket);
        const QStringList paths{path};
        co_await bucket.remove(paths);
    } catch (...) {
        service_support::printFailure(failurePrefix, std::current_exception());
    }
}

} // namespace

// The order matters: all widgets are created before the two load calls at the end, since those
// reach sync and syncGallery, which use the buttons, labels and layouts without null checks.
EditProjectPage::EditProjectPage(QString projectId, QJsonObject project, QWidget *parent)
    : QWidget(parent)
    , m_projectId(std::move(projectId))
    , m_project(std::move(project)) {
    setObjectName(QStringLiteral("EditProjectPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->addWidget(
        membership_ui::appBar(this, QStringLiteral("Edit Project"), QStringLiteral("editBack")), 1);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("editSave"));
    m_save->setFlat(true);
    // The returned task is dropped. The coroutine still runs to its end, so it has to handle its
    // own errors and check whether the page is alive.
    connect(m_save, &QPushButton::clicked, this, [this] { _saveChanges(); });
    bar->addWidget(m_save);
    v->addLayout(bar);
    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);
    m_deleting = busyPanel(QStringLiteral("editDeleting"), QStringLiteral("Deleting project..."));

    auto *form = new QWidget;
    auto *fv = new QVBoxLayout(form);
    m_name = projectField(fv, QStringLiteral("Project Name *"),
                          QStringLiteral("Enter a descriptive project name"),
                          QStringLiteral("editName"));
    fv->addWidget(styledLabel(QStringLiteral("Description"), QStringLiteral("font-weight:600;")));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("editDescription"));
    m_description->setPlaceholderText(QStringLiteral("Describe your project goals and impact"));
    // Room for four text lines plus 18 pixels: with a line spacing of 16 the height is 16 * 4 + 18
    // = 82.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 18);
    fv->addWidget(m_description);
    m_location = projectField(fv, QStringLiteral("Location"),
                              QStringLiteral("Where is this project taking place?"),
                              QStringLiteral("editLocation"));
    m_volunteers =
        projectField(fv, QStringLiteral("Volunteers"), QStringLiteral("Number of volunteers"),
                     QStringLiteral("editVolunteers"));
    // The caption is left empty here and its label is handed back through m_budgetLabel, because
    // the currency is known only after the user has loaded; sync writes the text.
    m_budget = projectField(fv, QString(), QStringLiteral("Project budget"),
                            QStringLiteral("editBudget"), &m_budgetLabel);
    m_completion = projectField(fv, QStringLiteral("Completion (%)"), QStringLiteral("0 - 100"),
                                QStringLiteral("editCompletion"));
    m_coverBox = new QPushButton;
    m_coverBox->setObjectName(QStringLiteral("editCoverBox"));
    m_coverBox->setMinimumHeight(80);
    connect(m_coverBox, &QPushButton::clicked, this, [this] { _pickNewCoverImage(); });
    fv->addWidget(m_coverBox);
    auto *galleryHead = new QHBoxLayout;
    galleryHead->addWidget(styledLabel(QStringLiteral("Gallery Images"),
                                       QStringLiteral("font-weight:700;"), {}, false),
                           1);
    auto *add = new QPushButton(QStringLiteral("Add Images"));
    add->setObjectName(QStringLiteral("editAddImages"));
    connect(add, &QPushButton::clicked, this, [this] { _pickNewGalleryImages(); });
    galleryHead->addWidget(add);
    fv->addLayout(galleryHead);
    m_gallery = new QVBoxLayout;
    fv->addLayout(m_gallery);
    m_delete = new QPushButton(QStringLiteral("Delete Project"));
    m_delete->setObjectName(QStringLiteral("editDelete"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton{color:#EF4444;border:1px solid #EF4444;"
                                           "border-radius:12px;padding:12px;}"));
    connect(m_delete, &QPushButton::clicked, this, [this] { _deleteProject(); });
    fv->addWidget(m_delete);
    fv->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    m_form = scroll;
    // A stacked layout shows the first widget added, so the form goes in before the busy panel.
    m_stack->addWidget(m_form);
    m_stack->addWidget(m_deleting);
    // Runs at once up to its first suspension, then continues from the event loop. Save and Delete
    // stay disabled until it has succeeded.
    _loadCurrentUser();
    _loadProjectData();
}

// Copies the row into the form and the members behind it. Type, status and both dates have no
// input on this form; they are held in members so that a save can write them back.
void EditProjectPage::_loadProjectData() {
    m_name->setText(rules::text(m_project, "project_name"));
    m_description->setPlainText(rules::text(m_project, "description"));
    m_location->setText(rules::text(m_project, "location"));
    m_typeValue = rules::text(m_project, "project_type", QStringLiteral("community_garden"));
    m_statusValue = rules::text(m_project, "status", QStringLiteral("ongoing"));
    m_startDate = storedDate(m_project, "start_date");
    m_endDate = storedDate(m_project, "end_date");
    const QJsonValue volunteers = m_project.value(QStringLiteral("volunteers_count"));
    // Only a JSON number is accepted, so a missing, null or text value shows "0". Completion below
    // follows the same rule.
    m_volunteers->setText(volunteers.isDouble() ? QString::number(volunteers.toInt())
                                                : QStringLiteral("0"));
    const QJsonValue budget = m_project.value(QStringLiteral("budget"));
    // A missing or null budget leaves the field blank instead of showing "0", which keeps "not
    // set" apart from a budget of zero.
    m_budget->setText(budget.isNull() || budget.isUndefined() ? QString()
                                                              : rules::text(m_project, "budget"));
    const QJsonValue completion = m_project.value(QStringLiteral("completion_percentage"));
    m_completion->setText(completion.isDouble() ? QString::number(completion.toInt())
                                                : QStringLiteral("0"));
    // A value that isn't an array becomes an empty one, so the gallery then starts without current
    // images.
    m_currentImages = m_project.value(QStringLiteral("images")).toArray();
    sync();
    syncGallery();
}

// Derives the visible panel, button states, budget caption and cover text from the members. Call
// it after changing a busy flag, the user data, the currency or the picked cover; nothing else
// refreshes them.
void EditProjectPage::sync() {
    m_stack->setCurrentWidget(m_isDeleting ? m_deleting : m_form);
    // Save and Delete exclude each other, and both wait for the user's data.
    m_save->setEnabled(!m_isSaving && !m_isDeleting && userLoaded());
    m_delete->setEnabled(!m_isSaving && !m_isDeleting && userLoaded());
    m_budgetLabel->setText(QStringLiteral("Budget (") + rules::currencySymbolExact(m_currency) +
                           QLatin1Char(')'));
    // A picked file takes precedence over the stored cover. Without a pick, the note that the
    // current cover will be kept appears only if the row holds a URL string; a null URL counts as
    // no cover.
    if (m_coverPath.isEmpty())
        m_coverBox->setText(
            m_project.value(QStringLiteral("cover_image_url")).isString()
                ? QStringLiteral("Replace Cover Image\nCurrent cover image will be kept")
                : QStringLiteral("Replace Cover Image"));
    else
        m_coverBox->setText(QStringLiteral("New Cover Image Selected\n") + m_coverName + '\n' +
                            rules::formatSize(m_coverSize));
}

// Rebuilds all tiles from the lists. Every change to either list must be followed by this call,
// because each tile's button remembers a position that a removal would shift.
void EditProjectPage::syncGallery() {
    clearLayout(m_gallery);
    // Serves both lists; current decides which removal method the button calls. An empty list adds
    // no caption or row.
    auto tiles = [this](const QString &caption, const QStringList &names, const QString &name,
                        bool current) {
        if (names.isEmpty())
            return;
        m_gallery->addWidget(styledLabel(caption, QStringLiteral("color:#6B7280;")));
        auto *row = new QHBoxLayout;
        for (int i = 0; i < names.size(); ++i) {
            auto *tile = new QLabel;
            tile->setObjectName(name);
            tile->setFixedSize(96, 96);
            tile->setToolTip(names.at(i));
            tile->setStyleSheet(QStringLiteral("background:#F3F4F6;border-radius:12px;"));
            auto *remove = new QToolButton(tile);
            remove->setObjectName(QStringLiteral("editRemoveImage"));
            remove->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::white));
            // The tile is 96 pixels wide, so an x of 72 leaves 24 pixels for the button at the
            // right edge.
            remove->move(72, 4);
            // i is captured by value, giving each button its own position in the list that was
            // drawn.
            connect(remove, &QToolButton::clicked, this, [this, i, current] {
                current ? _removeExistingGalleryImage(i) : _removeNewGalleryImage(i);
            });
            row->addWidget(tile);
        }
        row->addStretch();
        m_gallery->addLayout(row);
    };
    QStringList currentNames;
    // An image without a name still adds an empty string, so that tile positions match positions
    // in m_currentImages.
    for (const QJsonValue &image : m_currentImages)
        currentNames << image.toObject().value(QStringLiteral("name")).toString();
    tiles(QStringLiteral("Current Images"), currentNames, QStringLiteral("editCurrentImage"), true);
    tiles(QStringLiteral("New Images"), m_newNames, QStringLiteral("editNewImage"), false);
    if (currentNames.isEmpty() && m_newNames.isEmpty())
        m_gallery->addWidget(emptyPanel(QStringLiteral("image"),
                                        QStringLiteral("No gallery images"),
                                        QStringLiteral("Add photos to showcase your project")));
}

// Looks up the user's row, then the association's currency. If either step fails or no row is
// found, userLoaded stays false, and with it Save and Delete stay disabled.
QCoro::Task<> EditProjectPage::_loadCurrentUser() {
    QPointer<EditProjectPage> self(this);
    try {
        const QString columns = QStringLiteral("id, first_name, last_name, association_id");
        const std::optional<QJsonObject> row = co_await membership_ui::ownUserRow(columns);
        if (!self || !row)
            co_return;
        const QString association = rules::text(*row, "association_id");
        // Thrown only to reach the handler below, which prints it like any other loading error.
        if (association.isEmpty())
            throw std::runtime_error("the user has no association");
        const QString currency = co_await associationCurrency(association);
        if (!self)
            co_return;
        // The members are set after the last await with no suspension between them, so no other
        // handler sees a user without an association or currency.
        m_userId = rules::text(*row, "id");
        m_userName =
            (rules::text(*row, "first_name") + ' ' + rules::text(*row, "last_name")).trimmed();
        m_associationId = association;
        m_currency = currency;
        sync();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
    }
}

// Only remembers the chosen file; the upload happens in _saveChanges. Choosing again replaces the
// earlier pick, and an empty result leaves it untouched.
QCoro::Task<> EditProjectPage::_pickNewCoverImage() {
    QPointer<EditProjectPage> self(this);
    const std::optional<PickedPicture> cover = co_await pickCoverPicture(this);
    if (!self || !cover)
        co_return;
    m_coverPath = cover->path;
    m_coverName = cover->name;
    m_coverSize = cover->size;
    sync();
}

QCoro::Task<> EditProjectPage::_pickNewGalleryImages() {
    QPointer<EditProjectPage> self(this);
    // The callback holds the QPointer, not a bare this, so a picture delivered after the page has
    // gone is ignored. Path and name are appended together because the two lists share positions.
    const std::function<void(const PickedPicture &)> accepted =
        [self](const PickedPicture &picture) {
            if (!self)
                return;
            self->m_newPaths << picture.path;
            self->m_newNames << picture.name;
            self->syncGallery();
        };
    co_await pickGalleryPictures(this, accepted);
}

// Moves the entry to m_removedImages without touching storage; leaving the page unsaved therefore
// keeps the picture. With [a, b, c] and position 1, the current list becomes [a, c] and b waits
// for the next successful save.
void EditProjectPage::_removeExistingGalleryImage(int position) {
    if (position < 0 || position >= m_currentImages.size())
        return;
    m_removedImages.append(m_currentImages.at(position));
    m_currentImages.removeAt(position);
    syncGallery();
}

void EditProjectPage::_removeNewGalleryImage(int position) {
    if (position < 0 || position >= m_newPaths.size())
        return;
    // These pictures haven't been added to the row, so they are simply forgotten. Both lists must
    // lose the same position, or later names would belong to the wrong files.
    m_newPaths.removeAt(position);
    m_newNames.removeAt(position);
    syncGallery();
}

// Works in a fixed order: check the input, copy the state, upload, update the row, clean up old
// objects, log, close. An exception on the way goes to the one handler below.
QCoro::Task<> EditProjectPage::_saveChanges() {
    // The method is public and can be called without the button, so the conditions that disable
    // the button are checked again. userLoaded also guarantees that the optionals dereferenced
    // below hold values.
    if (m_isSaving || m_isDeleting || !userLoaded())
        co_return;
    // A name made of spaces counts as empty. This check comes before the busy flag is set, so its
    // early return has nothing to undo.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        showProjectAlert(this, QStringLiteral("Missing Title"),
                         QStringLiteral("Please enter a project name"));
        co_return;
    }
    QPointer<EditProjectPage> self(this);
    m_isSaving = true;
    sync();
    const QString association = *m_associationId;
    const QString userId = *m_userId;
    const QString userName = m_userName.value_or(QString());
    // The picks and image lists are copied before the first suspension. The form stays usable
    // during the uploads, and changes made to it meanwhile are not part of this save.
    const QString coverFile = m_coverPath;
    const QString coverName = m_coverName;
    const QStringList newPaths = m_newPaths;
    const QStringList newNames = m_newNames;
    const QJsonArray kept = m_currentImages;
    const QJsonArray removed = m_removedImages;
    // Read from the loaded row, since changes may receive a new path under the same key; the old
    // one is needed for the cleanup after the update.
    const QString oldCover = rules::text(m_project, "cover_image_path");
    QJsonObject changes{
        {QStringLiteral("project_name"), name},
        {QStringLiteral("project_type"), m_typeValue},
        {QStringLiteral("description"), textOrNull(m_description->toPlainText().trimmed())},
        {QStringLiteral("location"), textOrNull(m_location->text().trimmed())},
        {QStringLiteral("start_date"), rules::dateColumn(m_startDate)},
        {QStringLiteral("end_date"), rules::dateColumn(m_endDate)},
        {QStringLiteral("status"), m_statusValue},
        {QStringLiteral("volunteers_count"), rules::parseWhole(m_volunteers->text())},
    };
    // When no value comes back, the key is left out, and the update then leaves that column as it
    // is. Completion works the same way.
    if (const std::optional<double> budget = rules::editedBudget(m_budget->text()))
        changes.insert(QStringLiteral("budget"), *budget);
    if (const std::optional<int> completion = rules::editedCompletion(m_completion->text()))
        changes.insert(QStringLiteral("completion_percentage"), *completion);
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const core::StorageBucket bucket = client.storage().from(rules::bucket);
        // Without a new cover neither cover key is sent, so the row keeps its present URL and
        // path.
        if (!coverFile.isEmpty()) {
            const QString path = rules::coverPath(
                association, platform::clock().now().toMSecsSinceEpoch(), coverName);
            co_await bucket.upload(path, coverFile);
            changes.insert(QStringLiteral("cover_image_url"), bucket.getPublicUrl(path));
            changes.insert(QStringLiteral("cover_image_path"), path);
        }
        QJsonArray images;
        // Each kept image is reduced to url, path and name; other keys are not carried over.
        for (const QJsonValue &image : kept) {
            const QJsonObject o = image.toObject();
            images.append(QJsonObject{{QStringLiteral("url"), o.value(QStringLiteral("url"))},
                                      {QStringLiteral("path"), o.value(QStringLiteral("path"))},
                                      {QStringLiteral("name"), o.value(QStringLiteral("name"))}});
        }
        // Uploads run one after another, so new pictures follow the kept ones in the order they
        // were picked: kept [a, c] and new [d] give [a, c, d].
        for (int i = 0; i < newPaths.size(); ++i) {
            const QString path = rules::galleryPath(
                association, platform::clock().now().toMSecsSinceEpoch(), i, newNames.at(i));
            co_await bucket.upload(path, newPaths.at(i));
            images.append(QJsonObject{{QStringLiteral("url"), bucket.getPublicUrl(path)},
                                      {QStringLiteral("path"), path},
                                      {QStringLiteral("name"), newNames.at(i)}});
        }
        // The column is replaced as a whole. An empty array is sent too, which is how removing the
        // last picture takes effect.
        changes.insert(QStringLiteral("images"), images);
        qDebug().noquote() << "Updating project with data: " +
                                  QString::fromUtf8(
                                      QJsonDocument(changes).toJson(QJsonDocument::Compact));
        const auto update = client.from(rules::table)
                                .update(changes)
                                .eq(QStringLiteral("id"), m_projectId)
                                .select(QStringLiteral("id"));
        const QJsonArray updated = co_await update.rows();
        // An update that matches no row isn't an error for the backend; it just returns nothing.
        // Throwing here stops the code before it removes objects that an unchanged row would still
        // name.
        if (updated.isEmpty())
            throw std::runtime_error("The project could not be updated");
        // Only now that the row names the new objects do the old ones go.
        const QString coverFailure = QStringLiteral("Error deleting old cover image: ");
        const QString galleryFailure = QStringLiteral("Error deleting gallery image: ");
        // The old cover goes only if a new one was uploaded and the row had recorded a path for
        // the old one.
        if (!coverFile.isEmpty() && !oldCover.isEmpty())
            co_await removeObject(oldCover, coverFailure);
        for (const QJsonValue &image : removed) {
            const QString path = image.toObject().value(QStringLiteral("path")).toString();
            if (!path.isEmpty())
                co_await removeObject(path, galleryFailure);
        }
        const QString action = QStringLiteral("update");
        const QString verb = QStringLiteral(" updated project: ");
        const QString severity = QStringLiteral("success");
        const QString projectId = m_projectId;
        co_await logProjectActivity(action, association, verb, name, projectId, userId, userName,
                                    name, severity);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error updating project: "),
                                      std::current_exception());
        // The message is taken inside the handler, where std::current_exception still refers to
        // this error.
        const QString text = errorText(std::current_exception());
        if (self) {
            // Releasing the flag enables the buttons again. The picks are still in their lists, so
            // the user can press Save once more without choosing them again.
            m_isSaving = false;
            sync();
            showProjectAlert(this, QStringLiteral("Update Failed"), text);
        }
        co_return;
    }
    if (!self)
        co_return;
    m_isSaving = false;
    sync();
    membership_ui::showColoredSnackBar(this, QStringLiteral("Project updated successfully"),
                                       QColor(0x10, 0xB9, 0x81), std::chrono::seconds(2),
                                       QStringLiteral("editSaved"));
    // The true result tells whoever opened the page that something changed. Without a navigator
    // the page stays open, with its flag already released.
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->pop(true);
}

// Shows the question and suspends until it is answered. Without a navigator the answer is false,
// so nothing is deleted unconfirmed.
QCoro::Task<bool> EditProjectPage::confirmDelete() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return false;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("editDeleteConfirm"));
    auto *v = new QVBoxLayout(content);
    v->addWidget(styledLabel(QStringLiteral("Delete Project"),
                             QStringLiteral("font-size:18px;font-weight:700;")));
    v->addWidget(styledLabel(QStringLiteral("Are you sure you want to delete \"") +
                                 rules::text(m_project, "project_name") +
                                 QStringLiteral("\"? This action cannot be undone."),
                             QStringLiteral("color:#4B5563;")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("editDeleteCancel"));
    auto *yes = new QPushButton(QStringLiteral("Delete"));
    yes->setObjectName(QStringLiteral("editDeleteYes"));
    yes->setStyleSheet(QStringLiteral("color:#EF4444;font-weight:600;"));
    // Both handlers use the dialog content as their context and capture only that, so they don't
    // depend on the page.
    connect(cancel, &QPushButton::clicked, content,
            [content] { membership_ui::closePopup(content, false); });
    connect(yes, &QPushButton::clicked, content,
            [content] { membership_ui::closePopup(content, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    v->addLayout(buttons);
    const QVariant result = co_await nav->showDialog(content);
    // An invalid QVariant converts to false, so a dialog that ends without a value counts as a
    // cancel.
    co_return result.toBool();
}

QCoro::Task<> EditProjectPage::_deleteProject() {
    if (m_isSaving || m_isDeleting || !userLoaded())
        co_return;
    QPointer<EditProjectPage> self(this);
    const bool confirmed = co_await confirmDelete();
    // Checked again because the dialog suspended this coroutine: the page may have gone, or a save
    // or another deletion may have begun in the meantime.
    if (!confirmed || !self || m_isSaving || m_isDeleting)
        co_return;
    m_isDeleting = true;
    sync();
    const QString association = *m_associationId;
    const QString userId = *m_userId;
    const QString userName = m_userName.value_or(QString());
    const QString projectName = rules::text(m_project, "project_name");
    // Collected from the loaded row, not from the gallery lists. Pictures taken out of the form
    // but not saved are still included, while new picks that were not uploaded are not. Entries
    // without a path are skipped.
    QStringList objects;
    if (const QString cover = rules::text(m_project, "cover_image_path"); !cover.isEmpty())
        objects << cover;
    for (const QJsonValue &image : m_project.value(QStringLiteral("images")).toArray())
        if (const QString path = image.toObject().value(QStringLiteral("path")).toString();
            !path.isEmpty())
            objects << path;
    try {
        // The row goes first: a failure then leaves no row whose pictures are gone.
        const auto remove = core::BackendClient::instance()
                                .from(rules::table)
                                .delete_()
                                .eq(QStringLiteral("id"), m_projectId)
                                .select(QStringLiteral("id"));
        const QJsonArray removed = co_await remove.rows();
        // Zero returned rows means nothing was deleted, so the pictures must stay; the exception
        // skips their removal.
        if (removed.isEmpty())
            throw std::runtime_error("The project could not be deleted");
        for (const QString &path : objects) {
            // The path only selects the wording of a possible error message: one containing
            // "/cover/" is reported as a cover, any other as a gallery image.
            const QString prefix = path.contains(QLatin1String("/cover/"))
                                       ? QStringLiteral("Error deleting cover image: ")
                                       : QStringLiteral("Error deleting gallery image: ");
            co_await removeObject(path, prefix);
        }
        const QString action = QStringLiteral("delete");
        const QString verb = QStringLiteral(" deleted project: ");
        const QString severity = QStringLiteral("warning");
        // Only the entity name gets the fallback "Project"; projectName itself is passed on even
        // when empty.
        const QString entityName = projectName.isEmpty() ? QStringLiteral("Project") : projectName;
        const QString projectId = m_projectId;
        co_await logProjectActivity(action, association, verb, projectName, projectId, userId,
                                    userName, entityName, severity);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) {
            // Clearing the flag lets sync bring the form back in place of the busy panel, with the
            // user's edits still in it.
            m_isDeleting = false;
            sync();
            showProjectAlert(this, QStringLiteral("Delete Failed"), text);
        }
        co_return;
    }
    if (!self)
        co_return;
    // On success m_isDeleting stays set, so the busy panel remains and no further save or deletion
    // can start before the page closes.
    membership_ui::showColoredSnackBar(this, QStringLiteral("Project deleted successfully"),
                                       QColor(0xEF, 0x44, 0x44), std::chrono::seconds(2),
                                       QStringLiteral("editDeleted"));
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->pop(true);
}

} // namespace kelmar::documents
