// The form the create and edit project pages share: name, type tile and sheet, description,
// location, start and end date tiles with their pickers, status tile and sheet, budget in the
// association's currency (with a field beside it where the page asks for one), completion, the
// cover box with its chooser and the gallery's heading with its chooser. The form keeps the
// choices; the pages keep what they save and how.
//
// Object names, each led by the page's prefix: "Name", "TypeTile", "Description", "Location",
// "StartDate", "EndDate", "StatusTile", "Budget" (label "BudgetLabel"), "Completion",
// "CoverBox" (with "CoverName" and "CoverSize"), "AddImages".
#pragma once

#include "features/projects/widgets/project_ui.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar::documents {

class ProjectForm final : public QWidget {
    Q_OBJECT
public:
    // The cover box's texts: without a new cover the title and, when not empty, a line under it;
    // with one the title above its name and size.
    struct CoverTexts {
        QString emptyTitle;
        QString emptyLine;
        QString chosenTitle;
    };

    // `besideBudget` (may be null) stands left of the budget field, both halves of one row.
    ProjectForm(QString prefix, CoverTexts cover, QWidget *besideBudget = nullptr,
                QWidget *parent = nullptr);

    QLineEdit *name() const { return m_name; }
    QPlainTextEdit *description() const { return m_description; }
    QLineEdit *location() const { return m_location; }
    QLineEdit *budget() const { return m_budget; }
    QLineEdit *completion() const { return m_completion; }
    // Where the page puts its gallery tiles, under the heading.
    QVBoxLayout *galleryArea() const { return m_galleryArea; }

    // A stored value outside the catalogue is kept as it is and shown as its fallback entry.
    const QString &typeValue() const { return m_typeValue; }
    const QString &statusValue() const { return m_statusValue; }
    void setTypeValue(const QString &value);
    void setStatusValue(const QString &value);
    const std::optional<QDate> &startDate() const { return m_startDate; }
    const std::optional<QDate> &endDate() const { return m_endDate; }
    void setDates(std::optional<QDate> start, std::optional<QDate> end);
    const std::optional<PickedPicture> &cover() const { return m_cover; }
    void clearCover();
    void setCoverLine(const QString &line);
    void setCurrency(const QString &code);
    // Gallery pictures picked on this visit, in order; none of them is stored yet.
    const QList<PickedPicture> &newPictures() const { return m_newPictures; }
    QStringList newPictureNames() const;
    void removeNewPicture(int position);
    void clearNewPictures();

    // The columns both forms write as they stand: the trimmed name, type, description and
    // location (null when blank), the two dates (null when none) and the status.
    QJsonObject detailColumns() const;

    QCoro::Task<> showTypeSheet();
    QCoro::Task<> showStatusSheet();
    QCoro::Task<> selectStartDate();
    QCoro::Task<> selectEndDate();
    QCoro::Task<> pickCover();
    QCoro::Task<> pickGallery();

signals:
    // A choice, the cover or the currency changed.
    void changed();
    void newPicturesChanged();

private:
    void sync();

    QString m_prefix;
    CoverTexts m_coverTexts;
    QString m_typeValue;
    QString m_statusValue;
    std::optional<QDate> m_startDate;
    std::optional<QDate> m_endDate;
    std::optional<PickedPicture> m_cover;
    QList<PickedPicture> m_newPictures;
    QString m_currency = QStringLiteral("USD");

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
    QVBoxLayout *m_galleryArea = nullptr;
};

// A gallery tile of the forms: a picture icon on a plain ground (the picture is not previewed)
// with a close button `removeName` in its corner.
QWidget *pictureTile(const QString &name, const QString &removeName, const QString &toolTip,
                     QObject *context, std::function<void()> remove);

// The pictures of one save, uploaded one after the other: the cover when given, then the
// gallery files numbered from 0, each path stamped with the clock's milliseconds read afresh.
struct UploadedPictures {
    QString coverPath;
    QString coverUrl;
    QJsonArray images; // {url, path, name} in order
};
QCoro::Task<UploadedPictures> uploadPictures(QString associationId,
                                             std::optional<PickedPicture> cover,
                                             QList<PickedPicture> gallery);

// The signed-in user's id, name ("first last", trimmed) and association, with the association's
// currency ("USD" without an association). None without a `users` row. Failures pass on.
struct ProjectAuthor {
    QString id;
    QString name;
    QString associationId;
    QString currency;
};
QCoro::Task<std::optional<ProjectAuthor>> loadProjectAuthor();

} // namespace kelmar::documents
