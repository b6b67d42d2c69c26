// Pieces the project pages share: the choice sheet of types and statuses, the alert dialog with
// "OK" that reports a failed step, and the association's currency read.
//
// Object names: "projectChoiceSheet" with one "projectChoice_<value>" per entry and
// "projectChoiceClose"; "projectErrorDialog" with "projectDialogTitle", "projectDialogMessage"
// and "projectDialogOk".
#pragma once

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QLayout;
class QLineEdit;
class QPushButton;
class QVariant;
class QVBoxLayout;
class QWidget;

namespace kelmar::documents {

// A label showing a picture cropped to fill it at whatever size the layout gives it, its corners
// rounded by `radius`; its placeholder stays until the picture is decoded, and when it fails.
class FillPicture : public QLabel {
public:
    explicit FillPicture(int radius, QWidget *parent = nullptr);
    // Fetches `address` (from the image cache when it holds it); nothing for an empty one.
    void load(const QString &address, QNetworkAccessManager *network);
    void setPicture(const QPixmap &picture);
    bool hasPicture() const { return !m_source.isNull(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    int m_radius;
    QPixmap m_source;
};

struct ChoiceEntry {
    QString value;
    QString label;
    QString icon;
    QColor color;
    QString line;
};

struct ChoiceSheet {
    QString icon;
    QString title;
    QString subtitle; // none when empty
    QList<ChoiceEntry> entries;
    QString selected;
};

// The index of the chosen entry; none when the sheet closed without a choice.
QCoro::Task<std::optional<int>> showProjectChoiceSheet(QWidget *context, ChoiceSheet sheet);
QList<ChoiceEntry> typeChoices();
QList<ChoiceEntry> statusChoices();

// An alert with `title`, `message` and "OK"; a tap outside closes it too. Not awaited.
void showProjectAlert(QWidget *context, const QString &title, const QString &message);

// Contributor counts of the rows' projects, by id, from the server's count (members' invoices
// never leave it); every row with an id gets an entry. Failures pass on.
QCoro::Task<QHash<QString, int>> loadContributorCounts(QJsonArray rows);

// The address a stored picture address is loaded from: a picture of the projects bucket by its
// path from the configured backend (never the stored host), nothing for any other address.
QString pictureAddress(const QString &stored);

// Stores (`liked`) or removes the caller's like row of `table` keyed by `keyColumn` = `key`.
// Whether the row now stands as asked: a like that was already stored (the table's one like
// per user) counts as done. Failures are swallowed.
QCoro::Task<bool> writeLike(QString table, QString keyColumn, QString key, QString userId,
                            bool liked);

// A picked picture file.
struct PickedPicture {
    QString path;
    QString name;
    qint64 size = 0;
};
// The cover chooser: none when cancelled; a file above 5 MiB or a failing chooser is reported in
// its dialog and also gives none.
QCoro::Task<std::optional<PickedPicture>> pickCoverPicture(QWidget *context);
// The gallery chooser: the accepted files in order; each file above 5 MiB gets its own dialog
// (not awaited), a failing chooser "Failed to select images". `accepted` runs per file.
QCoro::Task<> pickGalleryPictures(QWidget *context,
                                  std::function<void(const PickedPicture &)> accepted);

// A labelled one-line field of the project forms.
QLineEdit *projectField(QVBoxLayout *form, const QString &label, const QString &hint,
                        const QString &name, QLabel **labelOut = nullptr);
// Trimmed text, or null when empty.
QJsonValue textOrNull(const QString &trimmed);

// The activity entry of a project change, awaited; its own failure never reaches the caller.
// `userName` empty reads "A user" in the entry and "Unknown User" as the user's name.
QCoro::Task<> logProjectActivity(QString action, QString associationId, QString verb,
                                 QString projectName, QString projectId, QString userId,
                                 QString userName, QString entityName, QString severity);

// Draws `button` on its ground (a heart and its count, a send arrow), not as the theme's filled
// button.
void flatButton(QPushButton *button);

// A button of the popup `content` that closes it with `result`.
QPushButton *popupButton(QWidget *content, const QString &text, const QString &name,
                         const QVariant &result);

// Deletes every item of `layout`, nested layouts included.
void clearLayout(QLayout *layout);

// The trimmed `currency` of the association, "USD" when missing or blank. Failures pass on.
QCoro::Task<QString> associationCurrency(QString associationId);

} // namespace kelmar::documents
