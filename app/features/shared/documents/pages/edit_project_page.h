// The creator's edit screen of one project: its details, a replacement cover, current gallery
// pictures to remove and new ones to add, or the project's removal. A save uploads the new
// pictures, updates the row, and only then removes the objects the row no longer names; a
// removal deletes the row first and then its objects. Save and removal exclude each other and
// wait for the user's data. Closes with true after either.
//
// Object names: "EditProjectPage" with "editSave", "editName", "editDescription",
// "editLocation", "editVolunteers", "editBudget", "editCompletion", "editCoverBox",
// "editAddImages", "editCurrentImage" and "editNewImage" (each with "editRemoveImage"),
// "editDelete", "editDeleting"; the confirmation "editDeleteConfirm" with "editDeleteCancel"
// and "editDeleteYes".
#pragma once

#include "features/shared/documents/models/project_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kelmar::documents {

class EditProjectPage final : public QWidget {
    Q_OBJECT
public:
    EditProjectPage(QString projectId, QJsonObject project, QWidget *parent = nullptr);

    const QJsonArray &currentImages() const { return m_currentImages; }
    const QStringList &newImageNames() const { return m_newNames; }
    bool isSaving() const { return m_isSaving; }
    bool isDeleting() const { return m_isDeleting; }
    bool userLoaded() const { return m_userId.has_value() && m_associationId.has_value(); }
    const std::optional<QDate> &startDate() const { return m_startDate; }

    QCoro::Task<> _loadCurrentUser();
    void _loadProjectData();
    QCoro::Task<> _pickNewCoverImage();
    QCoro::Task<> _pickNewGalleryImages();
    void _removeExistingGalleryImage(int position);
    void _removeNewGalleryImage(int position);
    QCoro::Task<> _saveChanges();
    QCoro::Task<> _deleteProject();

private:
    QCoro::Task<bool> confirmDelete();
    void sync();
    void syncGallery();

    QString m_projectId;
    QJsonObject m_project;
    QString m_typeValue;
    QString m_statusValue;
    std::optional<QDate> m_startDate;
    std::optional<QDate> m_endDate;
    QString m_coverPath;
    QString m_coverName;
    qint64 m_coverSize = 0;
    QStringList m_newPaths;
    QStringList m_newNames;
    QJsonArray m_currentImages;
    QJsonArray m_removedImages;
    bool m_isSaving = false;
    bool m_isDeleting = false;
    std::optional<QString> m_userId;
    std::optional<QString> m_userName;
    std::optional<QString> m_associationId;
    QString m_currency = QStringLiteral("USD");

    QStackedLayout *m_stack = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_deleting = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_location = nullptr;
    QLineEdit *m_volunteers = nullptr;
    QLineEdit *m_budget = nullptr;
    QLabel *m_budgetLabel = nullptr;
    QLineEdit *m_completion = nullptr;
    QPushButton *m_coverBox = nullptr;
    QVBoxLayout *m_gallery = nullptr;
};

} // namespace kelmar::documents
