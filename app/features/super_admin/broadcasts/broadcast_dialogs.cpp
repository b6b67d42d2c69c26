/*
 * Builds the contents of two broadcast popups, an editor for text and image and a list of
 * comments, with helpers that size a dialog to its window and a text field to its lines. The
 * editor keeps picked and removed images in memory only; nothing reaches the service until save
 * runs, which uploads a new image first and then sends text and media together. The comment list
 * starts loading at the end of its constructor and swaps a progress ring for the rows. Both work
 * through coroutines on a service pointer they don't own, and close through the navigator found
 * from the widget.
 */
#include "features/super_admin/broadcasts/broadcast_dialogs.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/super_admin/broadcasts/newsletter_expandable_text.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

// The format is set before the text, so names and comment bodies holding markup appear literally
// and are not rendered as rich text.
QLabel *plain(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

// Missing, null and non-string values all become an empty string, so callers can join or test
// fields without checking their type first.
QString textOf(const QJsonValue &v) {
    return v.isString() ? v.toString() : QString();
}

using core::AppTheme;
using core::MaterialIcons;

// The default colour is evaluated at each call, so an icon gets the primary colour of the theme in
// force when it is made.
QIcon icon(const QString &name, const QColor &color = AppTheme::current().palette().primary) {
    return MaterialIcons::icon(name, color);
}

// Created on first use and kept for the life of the program, so avatar requests share one manager
// that no dialog owns.
QNetworkAccessManager *avatarNetwork() {
    static auto *network = new QNetworkAccessManager;
    return network;
}

// Re-fits a field's height to its text whenever the text or the width changes. It watches the
// viewport, whose size is settled after the field's own.
class LineFitter final : public QObject {
public:
    LineFitter(QPlainTextEdit *field, int minLines, int maxLines)
        : QObject(field)
        , m_field(field)
        , m_min(minLines)
        , m_max(maxLines) {
        field->viewport()->installEventFilter(this);
        connect(field, &QPlainTextEdit::textChanged, this, &LineFitter::fit);
        // Gives the field a fitting height at once, before any text change or resize has happened.
        fit();
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            fit();
        // False lets the viewport handle the resize as well; true would swallow the event.
        return false;
    }

private:
    // Counts the wrapped lines at the viewport's inner width, clamps the count to the given range
    // and fixes the field's height to match. Before layout the width can be tiny or negative, so
    // at least 40 pixels are assumed.
    void fit() {
        const int margin = int(m_field->document()->documentMargin());
        const int width = m_field->viewport()->width() - 2 * margin;
        const int lines =
            std::clamp(NewsletterExpandableText::linesOf(m_field->toPlainText(), m_field->font(),
                                                         std::max(40, width)),
                       m_min, m_max);
        // Frame and padding: what the field has beyond its viewport.
        const int chrome =
            std::max(2 * m_field->frameWidth(), m_field->height() - m_field->viewport()->height());
        // With 4 lines, a line spacing of 16, a margin of 4 and a chrome of 2 this is 64 + 8 + 2 +
        // 2 = 76; the last 2 pixels are slack.
        const int height = lines * m_field->fontMetrics().lineSpacing() + 2 * margin + chrome + 2;
        // Changing the height resizes the viewport, which calls fit again through the event
        // filter. The comparison ends that loop once the height has settled.
        if (m_field->height() != height)
            m_field->setFixedHeight(height);
    }

    QPlainTextEdit *m_field;
    int m_min, m_max;
};

} // namespace

// Call it after the dialog's object name is set, since the style rule selects by that name. The
// size is taken from the window once and does not follow later resizing. Without a window nothing
// is changed.
void fitDialog(QWidget *dialog, const QWidget *window, int maxWidth, int height, int radius) {
    if (!window)
        return;
    const bool compact = window->width() < 600;
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:%3px;}")
                              .arg(dialog->objectName(),
                                   AppTheme::current().palette().surface.name(),
                                   QString::number(compact ? 0 : radius)));
    // Below 600 pixels the dialog covers the whole window, and its corners are square because the
    // radius above became 0.
    if (compact) {
        dialog->setFixedSize(window->size());
        return;
    }
    // Leaves 32 pixels on either side when centred: a window of 620 by 500 with maxWidth 560 and
    // height 480 gives 556 by 436. A height of 0 or less fixes the width only and leaves the
    // height to the layout.
    const int width = std::min(maxWidth, window->width() - 64);
    if (height > 0)
        dialog->setFixedSize(width, std::min(height, window->height() - 64));
    else
        dialog->setFixedWidth(width);
}

// Goes with fitDialog, which paints the background and corners on the dialog itself.
core::PopupOptions dialogOptions() {
    core::PopupOptions options;
    options.surface = false;
    return options;
}

void growWithText(QPlainTextEdit *field, int minLines, int maxLines) {
    // The fitter makes the field its parent and is deleted with it, so the pointer need not be
    // kept.
    new LineFitter(field, minLines, maxLines);
}

// The media list is read from the member, as the parameter has been moved from by then;
// m_broadcast must therefore stay declared before m_media. The service is used again on saving and
// has to outlive the dialog.
EditBroadcastDialog::EditBroadcastDialog(const BroadcastPublisherService *service,
                                         QJsonObject broadcast, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_broadcast(std::move(broadcast))
    , m_media(m_broadcast.value("platform_broadcast_media").toArray()) {
    setObjectName(QStringLiteral("editBroadcastDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(24, 24, 24, 20);
    box->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Edit broadcast"), this);
    title->setFont(core::AppTypography::headlineSmall());
    box->addWidget(title);
    // The content scrolls; the actions stay below it.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("editBroadcastContent"));
    // The scroll area, its content and its viewport would otherwise paint their own background
    // over the dialog's surface.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, #editBroadcastContent{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QVBoxLayout(inner);
    content->setContentsMargins(0, 0, 4, 0);
    content->setSpacing(12);
    scroll->setWidget(inner);
    box->addWidget(scroll, 1);
    m_text = new QPlainTextEdit(inner);
    m_text->setObjectName(QStringLiteral("editBroadcastText"));
    m_text->setPlainText(textOf(m_broadcast.value("body")));
    growWithText(m_text, 4, 8);
    content->addWidget(m_text);
    m_note = new QLabel(
        QStringLiteral("Current image will remain attached unless you replace or remove it."),
        inner);
    m_note->setObjectName(QStringLiteral("editBroadcastNote"));
    content->addWidget(m_note);
    m_preview = new QLabel(inner);
    m_preview->setObjectName(QStringLiteral("editBroadcastPreview"));
    m_preview->setFixedHeight(130);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    content->addWidget(m_preview);
    auto *imageRow = new QHBoxLayout;
    m_replace = new QPushButton(
        m_media.isEmpty() ? QStringLiteral("Add image") : QStringLiteral("Replace image"), this);
    m_replace->setObjectName(QStringLiteral("editBroadcastReplace"));
    m_replace->setIcon(icon(QStringLiteral("image")));
    m_replace->setProperty("variant", QStringLiteral("text"));
    connect(m_replace, &QPushButton::clicked, this, [this] {
        QPointer<EditBroadcastDialog> self(this);
        // The lambda captures nothing and takes the pointer as a parameter, because parameters are
        // copied into the coroutine frame while captures would vanish with the temporary lambda at
        // the first suspension.
        [](QPointer<EditBroadcastDialog> self) -> QCoro::Task<> {
            platform::OpenFileRequest request;
            request.title = QStringLiteral("Choose an image");
            request.nameFilters = {
                QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)")};
            auto openFilesTask = platform::fileDialogs().openFiles(request);
            const QStringList files = co_await openFilesTask;
            // The dialog may be gone by the time the file chooser answers, and a cancelled choice
            // gives an empty list. Only the first file is used.
            if (self && !files.isEmpty())
                self->takeImage(files.first());
        }(self);
    });
    m_remove = new QPushButton(QStringLiteral("Remove image"), this);
    m_remove->setObjectName(QStringLiteral("editBroadcastRemove"));
    m_remove->setIcon(icon(QStringLiteral("delete")));
    m_remove->setProperty("variant", QStringLiteral("text"));
    connect(m_remove, &QPushButton::clicked, this, &EditBroadcastDialog::removeImage);
    imageRow->addWidget(m_replace);
    imageRow->addWidget(m_remove);
    imageRow->addStretch();
    // Adding the row to this layout moves both image buttons under the scrolled content, although
    // they were created with the dialog as parent.
    content->addLayout(imageRow);
    content->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("editBroadcastCancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // A cancel passes false and a finished save passes true, so the two ways of closing can be
        // told apart.
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop(false);
    });
    m_save = new QPushButton(QStringLiteral("Save changes"), this);
    m_save->setObjectName(QStringLiteral("editBroadcastSave"));
    // sync empties the label while saving; the width of the full label is kept as a minimum so
    // that the button does not shrink around the ring.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    m_saveRing = new auth::ProgressRing(AppTheme::current().palette().onPrimary, 16, m_save);
    m_saveRing->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    box->addLayout(actions);
    // Comes last because sync touches the note, preview, buttons and ring, which must all exist.
    sync();
}

// Derives what is visible and enabled from m_media, m_newImage, m_removed and m_saving. Call it
// after changing one of them; the widgets hold no state of their own.
void EditBroadcastDialog::sync() {
    // The note promises that the stored image stays, so it shows only while there is one and it is
    // neither removed nor replaced.
    m_note->setVisible(!m_media.isEmpty() && !m_removed && !m_newImage);
    m_preview->setVisible(m_newImage.has_value());
    if (m_newImage) {
        QPixmap pixmap;
        pixmap.loadFromData(m_newImage->bytes);
        // Bytes that can't be decoded leave the preview blank, but the picked image stays pending.
        // The scaled height of 120 fits the label's fixed 130.
        m_preview->setPixmap(
            pixmap.isNull() ? QPixmap() : pixmap.scaledToHeight(120, Qt::SmoothTransformation));
    }
    m_remove->setVisible(!m_media.isEmpty() || m_newImage);
    for (QPushButton *b : {m_replace, m_remove, m_cancel, m_save})
        b->setEnabled(!m_saving);
    // While saving the ring takes the label's place.
    m_save->setText(m_saving ? QString() : QStringLiteral("Save changes"));
    m_saveRing->setVisible(m_saving);
    // Centres the 16 pixel ring by the button's present size: 120 by 36 puts it at 52, 10. It is
    // recomputed here because the button has no final size in the constructor.
    m_saveRing->move((m_save->width() - 16) / 2, (m_save->height() - 16) / 2);
}

void EditBroadcastDialog::takeImage(const QString &path) {
    // A file chooser opened before Save was pressed can still answer during the save; its image is
    // then ignored.
    if (m_saving)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reading one byte past the limit is enough to tell an oversized file from one exactly at the
    // limit, without loading all of a huge file. A rejected image leaves the earlier state as it
    // was.
    const std::optional<PickedImage> image = acceptPickedImage(
        QFileInfo(path).fileName(), file.read(BroadcastPublisherService::maxImageBytes + 1));
    if (!image)
        return;
    m_newImage = image;
    // A new image overrides an earlier removal.
    m_removed = false;
    sync();
}

// Drops a newly picked image and marks the stored one as removed in the same step. The broadcast
// itself is unchanged until save.
void EditBroadcastDialog::removeImage() {
    if (m_saving)
        return;
    m_newImage.reset();
    m_removed = true;
    sync();
}

// Runs on the caller's stack up to the first co_await, so m_saving is set before another click can
// arrive.
QCoro::Task<> EditBroadcastDialog::save() {
    if (m_saving)
        co_return;
    // The text is read once, so the plan below and the update use the same wording even if the
    // field is edited meanwhile.
    const QString text = m_text->toPlainText();
    // Whether there is anything to save is decided before any upload.
    std::optional<QJsonObject> newItem;
    // An empty object stands in for the new media item, whose path is known only after the upload.
    if (m_newImage)
        newItem = QJsonObject();
    // No value means there is nothing to save; the dialog then stays open and unlocked.
    const std::optional<QJsonArray> planned = editedMedia(text, m_media, m_removed, newItem);
    if (!planned)
        co_return;
    QPointer<EditBroadcastDialog> self(this);
    m_saving = true;
    sync();
    try {
        QJsonArray media = *planned;
        if (m_newImage) {
            const PickedImage image = *m_newImage;
            auto uploadTask = m_service->upload(image, QStringLiteral("broadcasts"));
            const QString path = co_await uploadTask;
            // Replaces the planned list, which held only the placeholder's version, with the one
            // real item.
            media = QJsonArray{BroadcastPublisherService::mediaItem(path, image)};
        }
        auto updateTask = m_service->update(m_broadcast.value("id").toString(), text, media);
        co_await updateTask;
        if (self)
            if (core::AppNavigator *nav = core::AppNavigator::of(self))
                nav->pop(true);
    } catch (const std::exception &e) {
        // If the dialog was closed meanwhile, the failure is dropped without a message.
        if (!self)
            co_return;
        if (core::AppNavigator *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(QStringLiteral("Could not save broadcast: ") +
                                     QString::fromUtf8(e.what()));
        // Unlocks the buttons on failure only. The text and picked image are kept, so a retry
        // starts over, upload included.
        m_saving = false;
        sync();
    }
}

BroadcastDiscussionDialog::BroadcastDiscussionDialog(const BroadcastPublisherService *service,
                                                     QString broadcastId, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_broadcastId(std::move(broadcastId)) {
    setObjectName(QStringLiteral("broadcastDiscussionDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 12, 0, 0);
    box->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("Broadcast discussion"), this);
    title->setFont(core::AppTypography::titleLarge());
    header->addWidget(title, 1);
    auto *close = new QPushButton(this);
    close->setIcon(icon(QStringLiteral("close"), AppTheme::current().palette().onSurface));
    close->setIconSize(QSize(24, 24));
    close->setProperty("variant", QStringLiteral("text"));
    close->setObjectName(QStringLiteral("broadcastDiscussionClose"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    header->addWidget(close);
    box->addLayout(header);
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background:%1;").arg(AppTheme::current().palette().divider.name()));
    box->addWidget(line);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The dialog's own surface shows through, rounded corners included.
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("broadcastDiscussionRows"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, #broadcastDiscussionRows{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(20, 20, 20, 20);
    m_waiting = new auth::ProgressRing(AppTheme::current().palette().primary, 36, rows);
    m_waiting->setObjectName(QStringLiteral("broadcastDiscussionProgress"));
    m_list->addWidget(m_waiting, 0, Qt::AlignHCenter);
    // The stretch stays the last item and pushes the rows to the top; rows are inserted in front
    // of it.
    m_list->addStretch();
    scroll->setWidget(rows);
    box->addWidget(scroll, 1);
    // Starts only now because _load can run on at once and needs m_list and m_waiting.
    _load();
}

// Fetches the comments, then fills the list in the order received, without sorting or grouping
// replies under their parents.
QCoro::Task<> BroadcastDiscussionDialog::_load() {
    QPointer<BroadcastDiscussionDialog> self(this);
    QJsonArray rows;
    try {
        rows = co_await m_service->comments(m_broadcastId);
    } catch (...) {
        // The dialog keeps its progress indicator.
        co_return;
    }
    // Closing the dialog during the request destroys the widgets used below.
    if (!self)
        co_return;
    // The host is read from the ring, so it must be fetched before the ring is deleted. Deleting
    // the ring also takes it out of the layout, leaving only the stretch.
    QWidget *host = m_waiting->parentWidget();
    delete m_waiting;
    m_waiting = nullptr;
    if (rows.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No comments yet."), host);
        none->setObjectName(QStringLiteral("broadcastDiscussionEmpty"));
        none->setAlignment(Qt::AlignCenter);
        m_list->insertWidget(0, none);
    }
    int index = 0;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        // Trimming removes the space left by a missing part: \"Ana\" without a last name gives
        // \"Ana\", and two missing names give an empty string, for which the avatar shows a
        // question mark.
        const QString name =
            (textOf(row.value("first_name")) + QLatin1Char(' ') + textOf(row.value("last_name")))
                .trimmed();
        auto *entry = new QWidget(host);
        entry->setObjectName(QStringLiteral("broadcastDiscussionEntry"));
        // Both tests are needed, since an absent key reads as undefined and not as null; either
        // one means a top-level comment.
        const bool reply = !row.value("parent_comment_id").isNull() &&
                           !row.value("parent_comment_id").isUndefined();
        entry->setProperty("reply", reply);
        auto *entryRow = new QHBoxLayout(entry);
        // Replies are indented by 52 pixels, past the 36 pixel avatar, and by the same amount
        // however deep they are nested.
        entryRow->setContentsMargins(reply ? 52 : 0, 0, 0, 0);
        auto *avatar = new QLabel(entry);
        avatar->setTextFormat(Qt::PlainText);
        avatar->setText(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("border-radius:18px;background:#EDE9FE;color:#7C3AED;"
                                             "font-weight:700;"));
        const QString avatarUrl = textOf(row.value("avatar_url"));
        // The 18 is half the avatar's 36 pixel side, matching the round style above. Without an
        // address the initial remains.
        if (!avatarUrl.isEmpty())
            NetworkImage::load(avatar, avatarUrl, 18, avatarNetwork());
        entryRow->addWidget(avatar, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        auto *bubble = new QFrame(entry);
        bubble->setObjectName(QStringLiteral("broadcastDiscussionBubble"));
        bubble->setStyleSheet(
            QStringLiteral("#broadcastDiscussionBubble{border-radius:14px;background:%1;}")
                .arg(AppTheme::current().palette().isDark() ? QStringLiteral("#24272E")
                                                            : QStringLiteral("#ECE6F0")));
        auto *bubbleBox = new QVBoxLayout(bubble);
        QLabel *who = plain(name, bubble);
        who->setObjectName(QStringLiteral("broadcastDiscussionName"));
        who->setStyleSheet(QStringLiteral("font-weight:800;"));
        bubbleBox->addWidget(who);
        QLabel *body = plain(textOf(row.value("body")), bubble);
        body->setObjectName(QStringLiteral("broadcastDiscussionBody"));
        bubbleBox->addWidget(body);
        column->addWidget(bubble);
        QLabel *meta = plain(textOf(row.value("association_name")) + QStringLiteral(" · ") +
                                 textOf(row.value("created_at")),
                             entry);
        meta->setObjectName(QStringLiteral("broadcastDiscussionMeta"));
        meta->setFont(core::AppTypography::labelSmall());
        column->addWidget(meta);
        entryRow->addLayout(column, 1);
        // Three rows take positions 0, 1 and 2, and the stretch ends up at 3.
        m_list->insertWidget(index++, entry);
    }
    // Set after the rows are in place, and for an empty list too; a failed request never gets
    // here.
    m_loaded = true;
}

} // namespace kelmar::super_admin
