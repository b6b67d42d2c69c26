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

#include "features/projects/models/project_rules.h"
#include "features/projects/widgets/project_form.h"

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace kelmar::documents {

class UploadProjectPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 900;

    explicit UploadProjectPage(QWidget *parent = nullptr);

    const ProjectType &selectedType() const;
    const ProjectStatus &selectedStatus() const;
    const std::optional<QDate> &startDate() const;
    const std::optional<QDate> &endDate() const;
    QString coverName() const;
    QStringList galleryNames() const;
    const QString &currency() const { return m_currency; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &associationId() const { return m_associationId; }

    QCoro::Task<> _loadCurrentUser();
    // The form's sheets, pickers and choosers.
    QCoro::Task<> _showProjectTypeBottomSheet() { return m_form->showTypeSheet(); }
    QCoro::Task<> _showStatusBottomSheet() { return m_form->showStatusSheet(); }
    QCoro::Task<> _selectStartDate() { return m_form->selectStartDate(); }
    QCoro::Task<> _selectEndDate() { return m_form->selectEndDate(); }
    QCoro::Task<> _pickCoverImage() { return m_form->pickCover(); }
    QCoro::Task<> _pickGalleryImages() { return m_form->pickGallery(); }
    void _removeGalleryImage(int index) { m_form->removeNewPicture(index); }
    QCoro::Task<> _uploadProject();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _showSuccessDialog(QString projectName);
    void _showErrorDialog(const QString &title, const QString &message);
    void sync();
    void syncGallery();
    void syncLayout();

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
    ProjectForm *m_form = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace kelmar::documents
