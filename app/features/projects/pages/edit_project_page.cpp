/*
 * Shows one stored project in an editable form and writes it back, or deletes it, against the
 * backend table and the picture storage. The constructor builds the widgets, starts loading the
 * signed-in user and fills the fields from the JSON row it was given; Save and Delete stay
 * disabled until that user has arrived. Picture edits are held in memory until Save, and sync()
 * and syncGallery() bring buttons, panels and tiles in line after a state change. Saving uploads
 * first, then updates the row, then removes replaced objects, while deleting removes the row
 * before its pictures. Both log the activity and close the page with true.
 */
#include "features/projects/pages/edit_project_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/widgets/project_form.h"
#include "features/projects/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <chrono>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// Only the first ten characters are parsed, so a stored timestamp works as well as a plain date:
// "2024-03-05T10:00:00Z" gives 5 March 2024. A missing key, an empty text or an impossible day
// such as "2024-02-30" gives nullopt, which leaves the form's date unset.
std::optional<QDate> storedDate(const QJsonObject &row, const char *key) {
    const QString text = rules::text(row, key);
    QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Removes one stored object; a failure is only printed.
QCoro::Task<> removeObject(QString path, QString failurePrefix) {
    // Nothing thrown in here reaches the callers. By the time they remove objects the row is
    // already updated or deleted, so one stubborn object must neither stop the rest of the loop
    // nor turn the finished change into a failure alert.
    try {
        // The bucket and the path list are named locals, so they stay in the coroutine's frame
        // until the awaited removal has ended.
        const core::StorageBucket bucket =
            core::BackendClient::instance().storage().from(rules::bucket);
        const QStringList paths{path};
        co_await bucket.remove(paths);
    } catch (...) {
        service_support::printFailure(failurePrefix, std::current_exception());
    }
}

} // namespace

// Builds everything before the two load calls at the end, because both write into m_form and call
// sync(), which needs the stack and both buttons.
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
    m_save->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#7C3AED;font-weight:600;padding:8px "
        "16px;}QPushButton:disabled{color:#9CA3AF;}"));
    // The returned task is dropped on purpose: the coroutine runs on by itself and handles its own
    // failures, so there is nothing here to wait for.
    connect(m_save, &QPushButton::clicked, this, [this] { _saveChanges(); });
    bar->addWidget(m_save);
    v->addLayout(bar);
    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);
    m_deleting = busyPanel(QStringLiteral("editDeleting"), QStringLiteral("Deleting project..."));

    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("editCard"));
    // Lets the plain widget paint the border that syncLayout() gives it through its style sheet.
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *cv = new QVBoxLayout(m_card);
    cv->setSpacing(10);
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("editHeader"));
    {
        auto *h = new QHBoxLayout(m_header);
        h->setContentsMargins(0, 0, 0, 6);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("edit"), 22, QColor(0x7C, 0x3A, 0xED)));
        h->addWidget(icon);
        h->addWidget(styledLabel(QStringLiteral("Edit Project Details"),
                                 QStringLiteral("font-size:18px;font-weight:700;"), {}, false),
                     1);
    }
    cv->addWidget(m_header);
    // The volunteers field exists on this page and not in ProjectForm's own accessors, so it is
    // built in a box that the form takes in, while m_volunteers keeps the line edit for loading
    // and saving.
    auto *volunteersBox = new QWidget;
    auto *vb = new QVBoxLayout(volunteersBox);
    vb->setContentsMargins(0, 0, 0, 0);
    m_volunteers =
        projectField(vb, QStringLiteral("Volunteers"), QStringLiteral("Number of volunteers"),
                     QStringLiteral("editVolunteers"));
    // This is a hint for on-screen keyboards and does not validate: other text can still be typed,
    // and parseWhole() then makes it 0 when saving.
    m_volunteers->setInputMethodHints(Qt::ImhDigitsOnly);
    const ProjectForm::CoverTexts coverTexts{QStringLiteral("Replace Cover Image"), QString(),
                                             QStringLiteral("New Cover Image Selected")};
    m_form = new ProjectForm(QStringLiteral("edit"), coverTexts, volunteersBox);
    // Picking or dropping new pictures happens inside the form, so its signal is what redraws the
    // gallery tiles that this page lays out.
    connect(m_form, &ProjectForm::newPicturesChanged, this, [this] { syncGallery(); });
    cv->addWidget(m_form);
    m_delete = new QPushButton(QStringLiteral("Delete Project"));
    m_delete->setObjectName(QStringLiteral("editDelete"));
    m_delete->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:#EF4444;border:1px solid #EF4444;"
                       "border-radius:12px;padding:12px;}"
                       "QPushButton:disabled{color:#FCA5A5;"
                       "border-color:#FCA5A5;}"));
    connect(m_delete, &QPushButton::clicked, this, [this] { _deleteProject(); });
    cv->addSpacing(6);
    cv->addWidget(m_delete);
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_card);
    outer->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    m_scroll = scroll;
    // The first widget added to a stacked layout becomes the current one, so the form is what
    // shows until sync() switches to the deleting panel.
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_deleting);
    // Runs until its first suspension and then returns here, so the fields below are filled
    // without waiting for the user. The buttons are enabled later, by the sync() call at its end.
    _loadCurrentUser();
    _loadProjectData();
    // Sets the heading, border and margins once up front, so the page has a consistent layout
    // before its first resize event.
    syncLayout();
}

// Re-evaluates the wide or narrow form at each new size, as the threshold in syncLayout() can be
// crossed in either direction.
void EditProjectPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    syncLayout();
}

void EditProjectPage::syncLayout() {
    // Wide windows set the form on a bordered card under its heading.
    const bool wide = width() >= wideWidth;
    m_header->setVisible(wide);
    // The border is bound to the card's object name. Without that selector the child widgets would
    // inherit the rule and draw borders of their own.
    m_card->setStyleSheet(wide ? QStringLiteral("#editCard{border:1px solid palette(mid);"
                                                "border-radius:16px;}")
                               : QString());
    // Narrow windows drop the card's own 24 pixel margins; the 16 pixels of the surrounding
    // content layout remain in both forms.
    m_card->layout()->setContentsMargins(wide ? QMargins(24, 24, 24, 24) : QMargins());
}

// Reads the heading's state instead of comparing widths again. isVisibleTo() does not depend on
// the page itself being on screen, so the answer can be asked for before the page is shown.
bool EditProjectPage::isWideLayout() const {
    return m_header->isVisibleTo(this);
}

// Fills the form from the row passed to the constructor; nothing is fetched. It ends with both
// sync calls, since the picture list and the enabled state are not drawn by the setters above
// them.
void EditProjectPage::_loadProjectData() {
    m_form->name()->setText(rules::text(m_project, "project_name"));
    m_form->description()->setPlainText(rules::text(m_project, "description"));
    m_form->location()->setText(rules::text(m_project, "location"));
    m_form->setTypeValue(
        rules::text(m_project, "project_type", QStringLiteral("community_garden")));
    m_form->setStatusValue(rules::text(m_project, "status", QStringLiteral("ongoing")));
    m_form->setDates(storedDate(m_project, "start_date"), storedDate(m_project, "end_date"));
    const QJsonValue volunteers = m_project.value(QStringLiteral("volunteers_count"));
    // toInt() gives 0 for a number that is not whole, and anything that is not a JSON number shows
    // "0": 12 becomes "12", while a null, a missing key or the text "12" becomes "0".
    m_volunteers->setText(volunteers.isDouble() ? QString::number(volunteers.toInt())
                                                : QStringLiteral("0"));
    const QJsonValue budget = m_project.value(QStringLiteral("budget"));
    // Unlike the two counts, a missing budget stays blank and is not shown as 0, so the user can
    // tell "none given" from an amount.
    m_form->budget()->setText(
        budget.isNull() || budget.isUndefined() ? QString() : rules::text(m_project, "budget"));
    const QJsonValue completion = m_project.value(QStringLiteral("completion_percentage"));
    m_form->completion()->setText(completion.isDouble() ? QString::number(completion.toInt())
                                                        : QStringLiteral("0"));
    m_form->setCoverLine(m_project.value(QStringLiteral("cover_image_url")).isString()
                             ? QStringLiteral("Current cover image will be kept")
                             : QString());
    // A null or missing column turns into an empty array, so the gallery code needs no case of its
    // own for it. This is a working copy: m_project keeps the full stored list, which
    // _deleteProject() relies on.
    m_currentImages = m_project.value(QStringLiteral("images")).toArray();
    sync();
    syncGallery();
}

// Derives the visible panel and both buttons from m_isSaving, m_isDeleting and userLoaded(). Call
// it after changing any of them, or the widgets keep showing the earlier state.
void EditProjectPage::sync() {
    m_stack->setCurrentWidget(m_isDeleting ? m_deleting : m_scroll);
    // Save and Delete exclude each other, and both wait for the user's data.
    m_save->setEnabled(!m_isSaving && !m_isDeleting && userLoaded());
    m_delete->setEnabled(!m_isSaving && !m_isDeleting && userLoaded());
}

// Throws the whole gallery area away and lays it out again from the two lists. Tiles carry their
// position in the list, so they must be rebuilt after each change: once picture 0 of three is
// removed, the former picture 1 is picture 0, and an old tile would remove its neighbour.
void EditProjectPage::syncGallery() {
    QVBoxLayout *area = m_form->galleryArea();
    clearLayout(area);
    // Builds one captioned row, or nothing for an empty list, so a caption never stands alone. The
    // flag chooses which list a tile's remove button acts on, as positions in both lists start at
    // 0.
    auto tiles = [this, area](const QString &caption, const QStringList &names, const QString &name,
                              bool current) {
        if (names.isEmpty())
            return;
        area->addWidget(styledLabel(caption, QStringLiteral("color:#6B7280;")));
        auto *row = new QHBoxLayout;
        for (int i = 0; i < names.size(); ++i)
            row->addWidget(pictureTile(
                name, QStringLiteral("editRemoveImage"), names.at(i), this, [this, i, current] {
                    current ? _removeExistingGalleryImage(i) : _removeNewGalleryImage(i);
                }));
        row->addStretch();
        area->addLayout(row);
    };
    QStringList currentNames;
    // Each stored entry adds a name, an empty one if it has none. Skipping nameless entries would
    // shift the positions the tiles pass to _removeExistingGalleryImage().
    for (const QJsonValue &image : m_currentImages)
        currentNames << image.toObject().value(QStringLiteral("name")).toString();
    tiles(QStringLiteral("Current Images"), currentNames, QStringLiteral("editCurrentImage"), true);
    tiles(QStringLiteral("New Images"), newImageNames(), QStringLiteral("editNewImage"), false);
    // The placeholder appears only when both lists are empty; either row on its own is enough to
    // leave it out.
    if (currentNames.isEmpty() && m_form->newPictures().isEmpty())
        area->addWidget(emptyPanel(QStringLiteral("image"), QStringLiteral("No gallery images"),
                                   QStringLiteral("Add photos to showcase your project")));
}

QStringList EditProjectPage::newImageNames() const {
    return m_form->newPictureNames();
}

const std::optional<QDate> &EditProjectPage::startDate() const {
    return m_form->startDate();
}

const std::optional<QDate> &EditProjectPage::endDate() const {
    return m_form->endDate();
}

const QString &EditProjectPage::typeValue() const {
    return m_form->typeValue();
}

const QString &EditProjectPage::statusValue() const {
    return m_form->statusValue();
}

// Fetches the ids, name and currency that saving, deleting and logging need. Failures are printed
// without an alert, and the buttons then stay disabled because sync() is not reached.
QCoro::Task<> EditProjectPage::_loadCurrentUser() {
    QPointer<EditProjectPage> self(this);
    try {
        const std::optional<ProjectAuthor> author = co_await loadProjectAuthor();
        // The page may have been closed during the wait, so the guarded pointer is tested before
        // any member is touched. No author at all ends quietly in the same way.
        if (!self || !author)
            co_return;
        // Without an association there is no folder to upload into and nothing to log against, so
        // this counts as a failure and none of the user members are set.
        if (author->associationId.isEmpty())
            throw std::runtime_error("the user has no association");
        m_userId = author->id;
        m_userName = author->name;
        m_associationId = author->associationId;
        m_currency = author->currency;
        m_form->setCurrency(m_currency);
        sync();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
    }
}

// Only moves the entry between two lists in memory. The stored object is deleted by _saveChanges()
// after the row is updated, so leaving the page without saving keeps the picture.
void EditProjectPage::_removeExistingGalleryImage(int position) {
    if (position < 0 || position >= m_currentImages.size())
        return;
    // Copied before the removal, since afterwards the same position holds the next picture or
    // none.
    m_removedImages.append(m_currentImages.at(position));
    m_currentImages.removeAt(position);
    syncGallery();
}

// Runs in a fixed order: check, take copies, upload, update the row, remove old objects, log,
// close. The form is not cleared on failure, so the user can press Save again with the same
// entries.
QCoro::Task<> EditProjectPage::_saveChanges() {
    if (m_isSaving || m_isDeleting || !userLoaded())
        co_return;
    const QString name = m_form->name()->text().trimmed();
    // The name is tested after trimming, so one made of spaces is refused as well. This happens
    // before m_isSaving is set, so the early return has no state to undo.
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
    // The picks and both picture lists are copied before the first wait. The form stays visible
    // during a save, so tiles removed meanwhile change the members but not what this save writes
    // or deletes.
    const std::optional<PickedPicture> cover = m_form->cover();
    const QList<PickedPicture> newImages = m_form->newPictures();
    const QJsonArray kept = m_currentImages;
    const QJsonArray removed = m_removedImages;
    const QString oldCover = rules::text(m_project, "cover_image_path");
    QJsonObject changes = m_form->detailColumns();
    changes.insert(QStringLiteral("volunteers_count"), rules::parseWhole(m_volunteers->text()));
    // Left out of the map when editedBudget() gives nothing, and a column that is not in the map
    // is not part of the update. With "250" the key is sent; with an empty field or "0" it is not.
    if (const std::optional<double> budget = rules::editedBudget(m_form->budget()->text()))
        changes.insert(QStringLiteral("budget"), *budget);
    // Same pattern for the completion: "75" is sent, while "120" lies outside 0 to 100 and leaves
    // the key out.
    if (const std::optional<int> completion = rules::editedCompletion(m_form->completion()->text()))
        changes.insert(QStringLiteral("completion_percentage"), *completion);
    try {
        // Uploading comes before the update because the row needs the resulting addresses and
        // paths; if it throws, the row has not been touched.
        const UploadedPictures pictures = co_await uploadPictures(association, cover, newImages);
        // Without a new pick both cover keys stay out of the map, which is how the current cover
        // is kept.
        if (cover) {
            changes.insert(QStringLiteral("cover_image_url"), pictures.coverUrl);
            changes.insert(QStringLiteral("cover_image_path"), pictures.coverPath);
        }
        // The kept pictures first, each with exactly its three keys, then the new ones.
        QJsonArray images;
        for (const QJsonValue &image : kept) {
            const QJsonObject o = image.toObject();
            images.append(QJsonObject{{QStringLiteral("url"), o.value(QStringLiteral("url"))},
                                      {QStringLiteral("path"), o.value(QStringLiteral("path"))},
                                      {QStringLiteral("name"), o.value(QStringLiteral("name"))}});
        }
        for (const QJsonValue &image : pictures.images)
            images.append(image);
        // The column is replaced as a whole, so the list must hold kept and new pictures together.
        // With A, B and C stored, B removed and D added, it becomes A, C, D.
        changes.insert(QStringLiteral("images"), images);
        qCDebug(service_support::debugConsole).noquote()
            << "Updating project with data: " +
                   QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact));
        const auto update = core::BackendClient::instance()
                                .from(rules::table)
                                .update(changes)
                                .eq(QStringLiteral("id"), m_projectId)
                                .select(QStringLiteral("id"));
        const QJsonArray updated = co_await update.rows();
        // An answer without a row confirms no change, so it is treated as a failure. The throw
        // also skips the removals below, which would otherwise delete pictures the row may still
        // name.
        if (updated.isEmpty())
            throw std::runtime_error("The project could not be updated");
        // Only now that the row names the new objects do the old ones go.
        const QString coverFailure = QStringLiteral("Error deleting old cover image: ");
        const QString galleryFailure = QStringLiteral("Error deleting gallery image: ");
        // The old cover goes only when a new one has taken its place; oldCover was read from the
        // row as it was loaded.
        if (cover && !oldCover.isEmpty())
            co_await removeObject(oldCover, coverFailure);
        // Entries without a path name no storage object and are passed over.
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
        // The text is taken while the exception is still being handled. The widgets are touched
        // only if the page still exists, and m_isSaving is cleared before sync() so that the
        // buttons come back.
        const QString text = errorText(std::current_exception());
        if (self) {
            m_isSaving = false;
            sync();
            showProjectAlert(this, QStringLiteral("Update Failed"), text);
        }
        co_return;
    }
    // All that follows works on the page's widgets, so it ends here if the page was closed during
    // one of the waits.
    if (!self)
        co_return;
    m_isSaving = false;
    sync();
    membership_ui::showColoredSnackBar(this, QStringLiteral("Project updated successfully"),
                                       QColor(0x10, 0xB9, 0x81), std::chrono::seconds(2),
                                       QStringLiteral("editSaved"));
    // Only the success paths pop with true; a failed save or deletion leaves the page open.
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->pop(true);
}

// Asks in a dialog and answers true only for an explicit yes. Without a navigator no question can
// be put, and the answer is false so that nothing is deleted unasked.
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
    buttons->addWidget(
        popupButton(content, QStringLiteral("Cancel"), QStringLiteral("editDeleteCancel"), false));
    QPushButton *yes =
        popupButton(content, QStringLiteral("Delete"), QStringLiteral("editDeleteYes"), true);
    yes->setStyleSheet(QStringLiteral("color:#EF4444;font-weight:600;"));
    buttons->addWidget(yes);
    v->addLayout(buttons);
    const QVariant result = co_await nav->showDialog(content);
    // An empty QVariant converts to false, so a dialog that ends without a result counts as a
    // refusal.
    co_return result.toBool();
}

QCoro::Task<> EditProjectPage::_deleteProject() {
    if (m_isSaving || m_isDeleting || !userLoaded())
        co_return;
    QPointer<EditProjectPage> self(this);
    const bool confirmed = co_await confirmDelete();
    // The flags are tested again because m_isDeleting is not set while the dialog is open: a save
    // or a second deletion could have begun during the wait.
    if (!confirmed || !self || m_isSaving || m_isDeleting)
        co_return;
    m_isDeleting = true;
    sync();
    const QString association = *m_associationId;
    const QString userId = *m_userId;
    const QString userName = m_userName.value_or(QString());
    const QString projectName = rules::text(m_project, "project_name");
    // Collected from the row as loaded, not from the working lists. Pictures taken off the page
    // but not saved are still in storage and belong here, while new picks were never uploaded and
    // do not.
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
        // No returned row means no confirmed deletion, so the pictures are left alone and the user
        // gets the alert.
        if (removed.isEmpty())
            throw std::runtime_error("The project could not be deleted");
        for (const QString &path : objects) {
            // Cover and gallery objects share one list, so the folder in the path tells them
            // apart: "projects/42/cover/1000.jpg" gets the cover text and
            // "projects/42/gallery/1000-0.jpg" the gallery one. Only the printed message depends
            // on it.
            const QString prefix = path.contains(QLatin1String("/cover/"))
                                       ? QStringLiteral("Error deleting cover image: ")
                                       : QStringLiteral("Error deleting gallery image: ");
            co_await removeObject(path, prefix);
        }
        const QString action = QStringLiteral("delete");
        const QString verb = QStringLiteral(" deleted project: ");
        const QString severity = QStringLiteral("warning");
        // Gives the log entry a readable entity name when the project has none; projectName itself
        // is passed on unchanged.
        const QString entityName = projectName.isEmpty() ? QStringLiteral("Project") : projectName;
        const QString projectId = m_projectId;
        co_await logProjectActivity(action, association, verb, projectName, projectId, userId,
                                    userName, entityName, severity);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) {
            // Clearing the flag before sync() swaps the busy panel for the form again, with its
            // entries as they were.
            m_isDeleting = false;
            sync();
            showProjectAlert(this, QStringLiteral("Delete Failed"), text);
        }
        co_return;
    }
    // On success m_isDeleting stays set, so the form of a project that no longer exists does not
    // reappear before the page closes.
    if (!self)
        co_return;
    membership_ui::showColoredSnackBar(this, QStringLiteral("Project deleted successfully"),
                                       QColor(0xEF, 0x44, 0x44), std::chrono::seconds(2),
                                       QStringLiteral("editDeleted"));
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->pop(true);
}

} // namespace kelmar::documents
