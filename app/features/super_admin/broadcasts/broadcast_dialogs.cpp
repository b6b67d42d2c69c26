#include "features/super_admin/broadcasts/broadcast_dialogs.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

QLabel *plain(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QString textOf(const QJsonValue &v) {
    return v.isString() ? v.toString() : QString();
}

} // namespace

void fitDialog(QWidget *dialog, const QWidget *window, int maxWidth, int height) {
    if (!window)
        return;
    if (window->width() < 600) {
        dialog->setFixedSize(window->size());
        return;
    }
    const int width = std::min(maxWidth, window->width() - 64);
    if (height > 0)
        dialog->setFixedSize(width, std::min(height, window->height() - 64));
    else
        dialog->setFixedWidth(width);
}

EditBroadcastDialog::EditBroadcastDialog(const BroadcastPublisherService *service,
                                         QJsonObject broadcast, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_broadcast(std::move(broadcast))
    , m_media(m_broadcast.value("platform_broadcast_media").toArray()) {
    setObjectName(QStringLiteral("editBroadcastDialog"));
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("Edit broadcast"), this));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("editBroadcastText"));
    m_text->setPlainText(textOf(m_broadcast.value("body")));
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 6);
    box->addWidget(m_text);
    m_note = new QLabel(
        QStringLiteral("Current image will remain attached unless you replace or remove it."),
        this);
    m_note->setObjectName(QStringLiteral("editBroadcastNote"));
    box->addWidget(m_note);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("editBroadcastPreview"));
    m_preview->setFixedHeight(130);
    box->addWidget(m_preview);
    auto *imageRow = new QHBoxLayout;
    m_replace = new QPushButton(
        m_media.isEmpty() ? QStringLiteral("Add image") : QStringLiteral("Replace image"), this);
    m_replace->setObjectName(QStringLiteral("editBroadcastReplace"));
    connect(m_replace, &QPushButton::clicked, this, [this] {
        QPointer<EditBroadcastDialog> self(this);
        [](QPointer<EditBroadcastDialog> self) -> QCoro::Task<> {
            platform::OpenFileRequest request;
            request.title = QStringLiteral("Choose an image");
            request.nameFilters = {
                QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)")};
            const QStringList files = co_await platform::fileDialogs().openFiles(request);
            if (self && !files.isEmpty())
                self->takeImage(files.first());
        }(self);
    });
    m_remove = new QPushButton(QStringLiteral("Remove image"), this);
    m_remove->setObjectName(QStringLiteral("editBroadcastRemove"));
    connect(m_remove, &QPushButton::clicked, this, &EditBroadcastDialog::removeImage);
    imageRow->addWidget(m_replace);
    imageRow->addWidget(m_remove);
    imageRow->addStretch();
    box->addLayout(imageRow);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("editBroadcastCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop(false);
    });
    m_save = new QPushButton(QStringLiteral("Save changes"), this);
    m_save->setObjectName(QStringLiteral("editBroadcastSave"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    box->addLayout(actions);
    sync();
}

void EditBroadcastDialog::sync() {
    m_note->setVisible(!m_media.isEmpty() && !m_removed && !m_newImage);
    m_preview->setVisible(m_newImage.has_value());
    if (m_newImage) {
        QPixmap pixmap;
        pixmap.loadFromData(m_newImage->bytes);
        m_preview->setPixmap(
            pixmap.isNull() ? QPixmap() : pixmap.scaledToHeight(120, Qt::SmoothTransformation));
    }
    m_remove->setVisible(!m_media.isEmpty() || m_newImage);
    for (QPushButton *b : {m_replace, m_remove, m_cancel, m_save})
        b->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("…") : QStringLiteral("Save changes"));
}

void EditBroadcastDialog::takeImage(const QString &path) {
    if (m_saving)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<PickedImage> image = acceptPickedImage(
        QFileInfo(path).fileName(), file.read(BroadcastPublisherService::maxImageBytes + 1));
    if (!image)
        return;
    m_newImage = image;
    m_removed = false;
    sync();
}

void EditBroadcastDialog::removeImage() {
    if (m_saving)
        return;
    m_newImage.reset();
    m_removed = true;
    sync();
}

QCoro::Task<> EditBroadcastDialog::save() {
    if (m_saving)
        co_return;
    const QString text = m_text->toPlainText();
    // Whether there is anything to save is decided before any upload.
    std::optional<QJsonObject> newItem;
    if (m_newImage)
        newItem = QJsonObject();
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
            const QString path = co_await m_service->upload(image, QStringLiteral("broadcasts"));
            media = QJsonArray{BroadcastPublisherService::mediaItem(path, image)};
        }
        co_await m_service->update(m_broadcast.value("id").toString(), text, media);
        if (self)
            if (core::AppNavigator *nav = core::AppNavigator::of(self))
                nav->pop(true);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        if (core::AppNavigator *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(QStringLiteral("Could not save broadcast: ") +
                                     QString::fromUtf8(e.what()));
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
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Broadcast discussion"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;"));
    header->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("broadcastDiscussionClose"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    header->addWidget(close);
    box->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    box->addWidget(line);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(20, 20, 20, 20);
    m_waiting = new QLabel(QStringLiteral("…"), rows);
    m_waiting->setAlignment(Qt::AlignCenter);
    m_list->addWidget(m_waiting);
    m_list->addStretch();
    scroll->setWidget(rows);
    box->addWidget(scroll, 1);
    _load();
}

QCoro::Task<> BroadcastDiscussionDialog::_load() {
    QPointer<BroadcastDiscussionDialog> self(this);
    QJsonArray rows;
    try {
        rows = co_await m_service->comments(m_broadcastId);
    } catch (...) {
        // The dialog keeps its progress indicator.
        co_return;
    }
    if (!self)
        co_return;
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
        const QString name =
            (textOf(row.value("first_name")) + QLatin1Char(' ') + textOf(row.value("last_name")))
                .trimmed();
        auto *entry = new QWidget(host);
        entry->setObjectName(QStringLiteral("broadcastDiscussionEntry"));
        const bool reply = !row.value("parent_comment_id").isNull() &&
                           !row.value("parent_comment_id").isUndefined();
        entry->setProperty("reply", reply);
        auto *entryRow = new QHBoxLayout(entry);
        entryRow->setContentsMargins(reply ? 52 : 0, 0, 0, 0);
        auto *avatar = new QLabel(name.isEmpty() ? QStringLiteral("?") : name.left(1), entry);
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("border-radius:18px;background:#EDE9FE;"));
        entryRow->addWidget(avatar, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        auto *bubble = new QFrame(entry);
        bubble->setStyleSheet(QStringLiteral("QFrame{border-radius:14px;background:#F3F4F6;}"));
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
        meta->setStyleSheet(QStringLiteral("font-size:11px;"));
        column->addWidget(meta);
        entryRow->addLayout(column, 1);
        m_list->insertWidget(index++, entry);
    }
    m_loaded = true;
}

} // namespace kelmar::super_admin
