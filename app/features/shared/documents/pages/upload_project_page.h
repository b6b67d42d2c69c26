// The managers' create-project screen: a name, a type, a description, a location, dates, a
// status, a budget in the association's currency, a completion, a cover picture and gallery
// pictures. The pictures go to the projects bucket as picked (streamed from disk), then the row
// is inserted and an activity entry written; the form then offers the next project.
//
// Object names: "projectName", "projectTypeTile", "projectDescription", "projectLocation",
// "projectStartDate", "projectEndDate", "projectStatusTile", "projectBudget",
// "projectBudgetLabel", "projectCompletion", "projectCoverBox", "projectCoverName",
// "projectAddImages", "projectGalleryTile" (each with "projectGalleryRemove"),
// "projectGalleryEmpty", "projectCreate", "projectDetailsHeader", "projectTipsCard",
// "projectCreating"; dialogs "projectErrorDialog" and "projectSuccessDialog" with
// "projectDialogTitle", "projectDialogMessage", "projectDialogOk", "projectDialogDone" and
// "projectDialogAddAnother"; sheets "projectChoiceSheet" with "projectChoice_<value>".
#pragma once

#include "features/shared/documents/models/project_rules.h"

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kelmar::documents {

class UploadProjectPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 900;

    explicit UploadProjectPage(QWidget *parent = nullptr);

    const ProjectType &selectedType() const { return m_type; }
    const ProjectStatus &selectedStatus() const { return m_status; }
    const std::optional<QDate> &startDate() const { return m_startDate; }
    const std::optional<QDate> &endDate() const { return m_endDate; }
    const QString &coverName() const { return m_coverName; }
    const QStringList &galleryNames() const { return m_galleryNames; }
    const QString &currency() const { return m_currency; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &associationId() const { return m_associationId; }

    QCoro::Task<> _loadCurrentUser();
    QCoro::Task<> _showProjectTypeBottomSheet();
    QCoro::Task<> _showStatusBottomSheet();
    QCoro::Task<> _selectStartDate();
    QCoro::Task<> _selectEndDate();
    QCoro::Task<> _pickCoverImage();
    QCoro::Task<> _pickGalleryImages();
    void _removeGalleryImage(int index);
    QCoro::Task<> _uploadProject();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _showSuccessDialog(QString projectName);
    void _showErrorDialog(const QString &title, const QString &message);
    void sync();
    void syncGallery();
    void syncLayout();

    ProjectType m_type;
    ProjectStatus m_status;
    std::optional<QDate> m_startDate;
    std::optional<QDate> m_endDate;
    QString m_coverPath;
    QString m_coverName;
    qint64 m_coverSize = 0;
    QStringList m_galleryPaths;
    QStringList m_galleryNames;
    QString m_currency = QStringLiteral("USD");
    bool m_isSaving = false;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    std::optional<QString> m_userName;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_saving = nullptr;
    QWidget *m_scroll = nullptr;
    QBoxLayout *m_columns = nullptr;
    QLabel *m_header = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_typeTile = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_location = nullptr;
    QPushButton *m_startTile = nullptr;
    QPushButton *m_endTile = nullptr;
    QPushButton *m_statusTile = nullptr;
    QLabel *m_budgetLabel = nullptr;
    QLineEdit *m_budget = nullptr;
    QLineEdit *m_completion = nullptr;
    QPushButton *m_coverBox = nullptr;
    QWidget *m_galleryHost = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace kelmar::documents
