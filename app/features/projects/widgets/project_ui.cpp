/*
 * Holds the building blocks the project pages share: a label that fits its picture, the choice
 * sheet, alerts, file pickers, small widget builders and a few backend calls. typeChoices() and
 * statusChoices() turn the catalogues into entries for showProjectChoiceSheet(), which answers
 * with a position in that list. Waiting code that returns to a widget, as in the pickers and the
 * picture fetch, holds it by QPointer and checks it first, since it may be gone by then. The
 * pickers report their own failures through showProjectAlert(), while loadContributorCounts() and
 * associationCurrency() let theirs pass to the caller.
 */
#include "features/projects/widgets/project_ui.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/services/activity_log_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/models/project_rules.h"
#include "features/shared/widgets/choice_sheet.h"
#include "features/shared/widgets/membership_ui.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

namespace {

// A free function with its arguments by value, so the fetch can finish after the label has been
// deleted. Without a picture the label keeps what it shows.
QCoro::Task<> fetchPicture(QPointer<FillPicture> target, QString address,
                           QNetworkAccessManager *network) {
    const std::optional<QPixmap> picture = co_await NetworkImage::fetch(address, network);
    if (target && picture)
        target->setPicture(*picture);
}

} // namespace

FillPicture::FillPicture(int radius, QWidget *parent)
    : QLabel(parent)
    , m_radius(radius) {
    setAlignment(Qt::AlignCenter);
    // A label with a pixmap otherwise asks for at least the pixmap's size, so after growing once
    // it could not be made smaller by its layout.
    setMinimumSize(1, 1);
}

// An empty address, as pictureAddress() returns for one it does not accept, starts no request and
// leaves the label as it is.
void FillPicture::load(const QString &address, QNetworkAccessManager *network) {
    if (!address.isEmpty())
        fetchPicture(QPointer<FillPicture>(this), address, network);
}

// The picture is kept at its original size so that each fit() starts from it; scaling the shown
// pixmap again would lose detail with every resize.
void FillPicture::setPicture(const QPixmap &picture) {
    m_source = picture;
    setProperty("imageLoaded", true);
    fit();
}

void FillPicture::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fit();
}

// Called both when the picture arrives and when the size changes, so either may come first; until
// both are there nothing is drawn.
void FillPicture::fit() {
    if (!m_source.isNull() && !size().isEmpty())
        setPixmap(NetworkImage::cover(m_source, size(), m_radius));
}

// Must keep the order and length of projectTypes(): the form uses the sheet's answer as an index
// into that list.
QList<ChoiceEntry> typeChoices() {
    QList<ChoiceEntry> out;
    for (const ProjectType &t : project_rules::projectTypes())
        out.append({t.value, t.label, t.icon, t.color, t.description});
    return out;
}

// Bound to the order of projectStatuses() in the same way.
QList<ChoiceEntry> statusChoices() {
    QList<ChoiceEntry> out;
    for (const ProjectStatus &s : project_rules::projectStatuses())
        out.append({s.value, s.label, s.icon, s.color, s.description});
    return out;
}

// `frame` and `sheet` live in the coroutine and so last until the sheet has been answered. The
// result is the index given to frame.choose(), or none when no entry was chosen.
QCoro::Task<std::optional<int>> showProjectChoiceSheet(QWidget *context, ChoiceSheet sheet) {
    ChoiceBottomSheet frame(QStringLiteral("projectChoiceSheet"), sheet.icon, sheet.title,
                            QStringLiteral("projectChoiceClose"), sheet.subtitle);
    QVBoxLayout *lv = frame.list();
    const core::AppPalette &palette = core::AppTheme::current().palette();
    for (int i = 0; i < sheet.entries.size(); ++i) {
        const ChoiceEntry &e = sheet.entries.at(i);
        // Compared by value, so a stored value outside the list marks no entry as current.
        const bool current = e.value == sheet.selected;
        auto *option = new QPushButton;
        option->setObjectName(QStringLiteral("projectChoice_") + e.value);
        option->setCheckable(true);
        option->setChecked(current);
        option->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;"
                                             "padding:10px;background:transparent;}"
                                             "QPushButton:hover{background:rgba(124,58,237,"
                                             "0.06);}"));
        auto *row = new QHBoxLayout(option);
        auto *tile = new QLabel;
        tile->setPixmap(core::MaterialIcons::pixmap(e.icon, 22, e.color));
        tile->setFixedSize(44, 44);
        tile->setAlignment(Qt::AlignCenter);
        // The two arguments go in together: the tint into %1 and the border, whose own %1 is
        // already filled, into %2. An entry that is not current gets the weaker tint and an empty
        // string for the border.
        tile->setStyleSheet(
            QStringLiteral("background:%1;border-radius:12px;%2")
                .arg(tint(e.color, current ? 0.15 : 0.08),
                     current ? QStringLiteral("border:2px solid %1;").arg(e.color.name())
                             : QString()));
        row->addWidget(tile);
        auto *texts = new QVBoxLayout;
        // The chosen option's name in its colour, as dark or light as the sheet needs to read.
        texts->addWidget(
            styledLabel(e.label,
                        current ? QStringLiteral("font-weight:700;color:%1;")
                                      .arg(core::readableInk(e.color, palette.surface, 4.5).name())
                                : QStringLiteral("font-weight:600;"),
                        {}, false));
        // HexArgb keeps the colour's alpha, which name() without a format leaves out.
        texts->addWidget(styledLabel(e.line, QStringLiteral("color:%1;font-size:12px;")
                                                 .arg(palette.mutedText().name(QColor::HexArgb))));
        row->addLayout(texts, 1);
        if (current) {
            auto *check = new QLabel;
            check->setPixmap(
                core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 22, e.color));
            row->addWidget(check);
        }
        // The entry's index is passed, not its place in the layout, because dividers take up
        // places too: entry 2 is the fifth widget, after two entries and two dividers.
        frame.choose(option, i);
        // A divider goes before each entry but the first, so none stands at either end.
        if (i > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;").arg(palette.divider.name()));
            lv->addWidget(divider);
        }
        lv->addWidget(option);
    }
    auto showTask = frame.show(context, int(sheet.entries.size()));
    co_return co_await showTask;
}

// Returns at once, without waiting for the dialog to be closed. Without a navigator above
// `context` nothing is shown; this is checked before the content is built, so no widget is left
// without an owner.
void showProjectAlert(QWidget *context, const QString &title, const QString &message) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("projectErrorDialog"));
    content->setMaximumWidth(420);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 16);
    v->addWidget(styledLabel(title, QStringLiteral("font-size:18px;font-weight:700;"),
                             QStringLiteral("projectDialogTitle")));
    v->addWidget(styledLabel(message, QStringLiteral("color:#4B5563;"),
                             QStringLiteral("projectDialogMessage")));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("projectDialogOk"));
    ok->setFlat(true);
    QObject::connect(ok, &QPushButton::clicked, content,
                     [content] { membership_ui::closePopup(content); });
    v->addWidget(ok, 0, Qt::AlignRight);
    nav->showDialog(content);
}

// Each project starts at 0, so one the server leaves out still has a count: for rows a and b and
// an answer of 3 for a alone the result is a = 3, b = 0. Rows without an id are skipped.
QCoro::Task<QHash<QString, int>> loadContributorCounts(QJsonArray rows) {
    QHash<QString, int> counts;
    QJsonArray ids;
    for (const QJsonValue &v : rows) {
        const QString id = project_rules::text(v.toObject(), "id");
        if (id.isEmpty())
            continue;
        counts.insert(id, 0);
        ids.append(id);
    }
    // With no ids there is nothing to ask, and the request is saved.
    if (ids.isEmpty())
        co_return counts;
    const auto call = core::BackendClient::instance().rpc(
        QStringLiteral("project_contributor_counts"), {{QStringLiteral("p_project_ids"), ids}});
    const QJsonArray found = co_await call.rows();
    for (const QJsonValue &v : found) {
        const QString id = project_rules::text(v.toObject(), "project_id");
        // Takes over counts just for the projects asked about. A missing or non-numeric count
        // reads as 0.
        if (counts.contains(id))
            counts.insert(id, v.toObject().value(QStringLiteral("contributors_count")).toInt());
    }
    co_return counts;
}

// Takes the object's path out of a stored address and builds the address anew from the client's
// own storage, so the stored host and query are dropped. A path of
// /storage/v1/object/public/projects/a/b.jpg gives the object path a/b.jpg. Whatever does not fit
// this form gives an empty string.
QString pictureAddress(const QString &stored) {
    static const QString marker = QStringLiteral("/object/public/projects/");
    const QUrl url(stored);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    // Decoded before the checks, so that a ".." written with percent signs is recognised below as
    // well.
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype at = path.indexOf(marker);
    // The marker alone is not enough: the part before it has to end in /storage/v1. A longer path
    // in front of that is allowed.
    if (at < 0 || !path.left(at).endsWith(QLatin1String("/storage/v1")))
        return {};
    const QString objectPath = path.mid(at + marker.size());
    // Refuses ".." anywhere, so a file name such as a..b.jpg is turned down too.
    if (objectPath.isEmpty() || objectPath.contains(QLatin1String("..")))
        return {};
    return core::BackendClient::instance()
        .storage()
        .from(project_rules::bucket)
        .getPublicUrl(objectPath);
}

// `liked` is the state to reach: true adds the user's row, false deletes it. The result says
// whether that state was reached; exceptions are caught here and come back as false, apart from
// the case below.
QCoro::Task<bool> writeLike(QString table, QString keyColumn, QString key, QString userId,
                            bool liked) {
    try {
        core::BackendClient &client = core::BackendClient::instance();
        if (liked) {
            const auto insert = client.from(table).insert(
                QJsonObject{{keyColumn, key}, {QStringLiteral("user_id"), userId}});
            co_await insert.execute();
        } else {
            // Both conditions are needed: without the user's id the likes of all users for this
            // key would go.
            const auto remove = client.from(table)
                                    .delete_()
                                    .eq(keyColumn, key)
                                    .eq(QStringLiteral("user_id"), userId);
            co_await remove.execute();
        }
        co_return true;
    } catch (const core::BackendException &e) {
        // 23505 is PostgreSQL's code for a unique violation. On an insert it means the like is
        // already there, which is the state asked for, so it counts as success.
        co_return liked &&e.code() == QLatin1String("23505");
    } catch (...) {
        co_return false;
    }
}

// Gives none for a cancelled dialog, a refused file and a failure alike; in the last two cases the
// user has already been told, so the caller needs no message of its own.
QCoro::Task<std::optional<PickedPicture>> pickCoverPicture(QWidget *context) {
    QPointer<QWidget> self(context);
    try {
        platform::OpenFileRequest request;
        request.title = QStringLiteral("Select Cover Image");
        request.nameFilters = QStringList{project_rules::coverFilter()};
        auto openFilesTask = platform::fileDialogs().openFiles(request);
        const QStringList files = co_await openFilesTask;
        if (!self || files.isEmpty())
            co_return std::nullopt;
        const QFileInfo info(files.first());
        // Thrown to reach the catch below, which shows the same message for this as for a failing
        // dialog.
        if (!info.isFile())
            throw std::runtime_error("not a file");
        if (!project_rules::pictureSizeAccepted(info.size())) {
            showProjectAlert(self, QStringLiteral("File too large"),
                             QStringLiteral("Cover image must be less than 5MB"));
            co_return std::nullopt;
        }
        co_return PickedPicture{info.filePath(), info.fileName(), info.size()};
    } catch (...) {
        // The failure may arrive after the page has closed, and then there is nowhere to show it.
        if (self)
            showProjectAlert(self, QStringLiteral("Error"),
                             QStringLiteral("Failed to select cover image"));
    }
    co_return std::nullopt;
}

// Hands over each file as soon as it has passed its checks instead of returning a list. Files
// accepted before a failure therefore stay accepted.
QCoro::Task<> pickGalleryPictures(QWidget *context,
                                  std::function<void(const PickedPicture &)> accepted) {
    QPointer<QWidget> self(context);
    try {
        platform::OpenFileRequest request;
        request.title = QStringLiteral("Select Images");
        request.nameFilters = QStringList{project_rules::galleryFilter()};
        request.multiple = true;
        auto openFilesTask = platform::fileDialogs().openFiles(request);
        const QStringList files = co_await openFilesTask;
        if (!self)
            co_return;
        for (const QString &path : files) {
            const QFileInfo info(path);
            // Ends the whole run, so files after this one are not looked at.
            if (!info.isFile())
                throw std::runtime_error("not a file");
            if (!project_rules::pictureSizeAccepted(info.size())) {
                showProjectAlert(self, QStringLiteral("File too large"),
                                 project_rules::pickedName(path) +
                                     QStringLiteral(" exceeds 5MB limit"));
                // A file that is too large costs only itself: with the second of three too large,
                // the first and third are accepted and one alert is shown.
                continue;
            }
            accepted({info.filePath(), info.fileName(), info.size()});
        }
    } catch (...) {
        if (self)
            showProjectAlert(self, QStringLiteral("Error"),
                             QStringLiteral("Failed to select images"));
    }
}

// The label is created even for an empty text, so a caller can take it through `labelOut` and fill
// it later. Its object name is the field's with "Label" added.
QLineEdit *projectField(QVBoxLayout *form, const QString &label, const QString &hint,
                        const QString &name, QLabel **labelOut) {
    QLabel *l = styledLabel(label, QStringLiteral("font-weight:600;"), name + "Label", false);
    form->addWidget(l);
    if (labelOut)
        *labelOut = l;
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    form->addWidget(edit);
    return edit;
}

// Does not trim by itself: a string of spaces passed untrimmed would be stored as text and not as
// null.
QJsonValue textOrNull(const QString &trimmed) {
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QCoro::Task<> logProjectActivity(QString action, QString associationId, QString verb,
                                 QString projectName, QString projectId, QString userId,
                                 QString userName, QString entityName, QString severity) {
    ActivityLogOptions options;
    options.entityName = entityName;
    options.severity = severity;
    // The parts are joined without spaces, so `verb` has to bring its own: " created " with no
    // user name and a project Well gives "A user created Well".
    const QString entry =
        (userName.isEmpty() ? QStringLiteral("A user") : userName) + verb + projectName;
    const QString entityType = QStringLiteral("project");
    const QString shownName = userName.isEmpty() ? QStringLiteral("Unknown User") : userName;
    auto logActivityTask = ActivityLogService::instance().logActivity(
        action, associationId, entry, projectId, entityType, action, userId, shownName, options);
    co_await logActivityTask;
}

// Replaces the style sheet the button had; add any further rules after this call.
void flatButton(QPushButton *button) {
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#4B5563;"
                                         "border:none;border-radius:8px;padding:4px 8px;}"
                                         "QPushButton:hover{background:rgba(124,58,237,0.08);}"
                                         "QPushButton:disabled{color:#9CA3AF;}"));
}

// `result` is copied into the connection and handed to closePopup() on a click. The button comes
// back without a parent, for the caller to place.
QPushButton *popupButton(QWidget *content, const QString &text, const QString &name,
                         const QVariant &result) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    QObject::connect(b, &QPushButton::clicked, content,
                     [content, result] { membership_ui::closePopup(content, result); });
    return b;
}

// Empties the layout but keeps it, so it can be filled again. Widgets are deleted at once, not on
// return to the event loop, so this must not run inside a signal handler of a widget it removes.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        // A nested layout is its own item, so its contents have to be cleared first: deleting a
        // layout does not delete the widgets in it. The delete below then removes the layout
        // itself.
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QCoro::Task<QString> associationCurrency(QString associationId) {
    const auto query = core::BackendClient::instance()
                           .from(QStringLiteral("associations"))
                           .select(QStringLiteral("currency"))
                           .eq(QStringLiteral("id"), associationId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    // A missing row and a blank code both end up as "USD", so the caller always receives a code
    // unless the request itself fails.
    const QString code = row ? project_rules::text(*row, "currency").trimmed() : QString();
    co_return code.isEmpty() ? QStringLiteral("USD") : code;
}

} // namespace kelmar::documents
