// The creator's edit screen of one project: its details, a replacement cover, current gallery
// pictures to remove and new ones to add, or the project's removal. A save uploads the new
// pictures, updates the row, and only then removes the objects the row no longer names; a
// removal deletes the row first and then its objects. Save and removal exclude each other and
// wait for the user's data. Closes with true after either.
//
// Object names: "EditProjectPage" with "editSave", "editName", "editDescription",
// "editLocation", "editTypeTile", "editStatusTile", "editStartDate", "editEndDate",
// "editVolunteers", "editBudget", "editCompletion", "editCoverBox", "editAddImages",
// "editCurrentImage" and "editNewImage" (each with "editRemoveImage"), "editDelete",
// "editDeleting"; the confirmation "editDeleteConfirm" with "editDeleteCancel" and "editDeleteYes";
// on a window 900 wide or more "editCard" is bordered under "editHeader".
#pragma once

#include "features/projects/models/project_rules.h"
#include "features/projects/widgets/project_form.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace kelmar::documents {

class EditProjectPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 900;

    EditProjectPage(QString projectId, QJsonObject project, QWidget *parent = nullptr);

    const QJsonArray &currentImages() const { return m_currentImages; }
    QStringList newImageNames() const;
    bool isSaving() const { return m_isSaving; }
    bool isDeleting() const { return m_isDeleting; }
    bool userLoaded() const { return m_userId.has_value() && m_associationId.has_value(); }
    const std::optional<QDate> &startDate() const;
    const std::optional<QDate> &endDate() const;
    const QString &typeValue() const;
    const QString &statusValue() const;
    // The bordered card under "Edit Project Details".
    bool isWideLayout() const;

    QCoro::Task<> _loadCurrentUser();
    void _loadProjectData();
    // The form's sheets, pickers and choosers, as on the create page.
    QCoro::Task<> _showProjectTypeBottomSheet() { return m_form->showTypeSheet(); }
    QCoro::Task<> _showStatusBottomSheet() { return m_form->showStatusSheet(); }
    QCoro::Task<> _selectStartDate() { return m_form->selectStartDate(); }
    QCoro::Task<> _selectEndDate() { return m_form->selectEndDate(); }
    QCoro::Task<> _pickNewCoverImage() { return m_form->pickCover(); }
    QCoro::Task<> _pickNewGalleryImages() { return m_form->pickGallery(); }
    void _removeExistingGalleryImage(int position);
    void _removeNewGalleryImage(int position) { m_form->removeNewPicture(position); }
    QCoro::Task<> _saveChanges();
    QCoro::Task<> _deleteProject();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<bool> confirmDelete();
    void sync();
    void syncGallery();
    void syncLayout();

    QString m_projectId;
    QJsonObject m_project;
    QJsonArray m_currentImages;
    QJsonArray m_removedImages;
    bool m_isSaving = false;
    bool m_isDeleting = false;
    std::optional<QString> m_userId;
    std::optional<QString> m_userName;
    std::optional<QString> m_associationId;
    QString m_currency = QStringLiteral("USD");

    QStackedLayout *m_stack = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_deleting = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_header = nullptr;
    ProjectForm *m_form = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QLineEdit *m_volunteers = nullptr;
};

} // namespace kelmar::documents
