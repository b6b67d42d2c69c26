/*
 * Gathers text and image files in memory and publishes them as one post through the community
 * service. Picked files join the pending list, whose thumbnails sync() rebuilds along with the
 * state of the buttons; code that changes the list or the publishing flag calls sync() afterwards.
 * Publishing works on copies of the text and list, uploads the images in order and hands the
 * resulting paths to createPost. The composer may be destroyed while a dialog or request is open,
 * so the coroutines check a QPointer before using members again.
 */
#include "features/community/widgets/community_composer.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "features/community/services/community_service.h"
#include "features/community/widgets/community_labels.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::community {

namespace {

// Fills an 88 by 68 box with the middle of the picture. Bytes that cannot be decoded give a fully
// transparent pixmap of the same size, so the entry still takes its place and can be removed.
QPixmap thumbnail(const QByteArray &bytes) {
    const QSize box(88, 68);
    QPixmap out(box);
    // Outside its rounded corners the thumbnail shows the composer beneath, in either theme.
    out.fill(Qt::transparent);
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return out;
    // Scaled to cover the box, then centred, with the overhang cut off. A picture of 400 by 200
    // becomes 136 by 68 and is drawn at x = -24, losing 24 pixels on either side.
    const QImage scaled =
        image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 10, 10);
    p.setClipPath(clip);
    p.drawImage(QPoint((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2),
                scaled);
    return out;
}

} // namespace

CommunityComposer::CommunityComposer(std::shared_ptr<const CommunityService> service,
                                     std::function<void()> onPosted, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_onPosted(std::move(onPosted)) {
    setObjectName(QStringLiteral("communityComposer"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the object, so the border and background apply to the composer and are not
    // picked up by its child widgets. The compact form has neither border nor header row.
    setStyleSheet(
        compact
            ? QStringLiteral("#communityComposer{background:%1;}").arg(communitySurface().name())
            : QStringLiteral("#communityComposer{background:%1;border-radius:16px;"
                             "border:1px solid %2;}")
                  .arg(communitySurface().name(),
                       communityDark() ? QStringLiteral("#1F232A") : QStringLiteral("#EEF0F6")));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(10);
    if (!compact) {
        auto *header = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("groups"), kCommunityAccent).pixmap(22, 22));
        header->addWidget(icon);
        auto *title = new QLabel(QStringLiteral("Share something with your association"));
        title->setObjectName(QStringLiteral("communityComposerTitle"));
        title->setStyleSheet(
            QStringLiteral("font-weight:700;color:%1;").arg(communityText().name()));
        header->addWidget(title, 1);
        v->addLayout(header);
    }
    m_body = new QPlainTextEdit;
    m_body->setObjectName(QStringLiteral("communityComposerText"));
    m_body->setPlaceholderText(QStringLiteral("Share an update, idea, or moment..."));
    // With a line spacing of 18 pixels the text box is between 50 and 122 pixels tall; longer text
    // scrolls inside it.
    const int line = m_body->fontMetrics().lineSpacing();
    m_body->setMinimumHeight(2 * line + 14);
    m_body->setMaximumHeight(6 * line + 14);
    v->addWidget(m_body);
    m_thumbs = new QWidget;
    m_thumbs->setObjectName(QStringLiteral("communityComposerThumbs"));
    // Installed on m_thumbs by passing it as parent; sync() gets it back through
    // m_thumbs->layout().
    new FlowLayout(8, m_thumbs);
    v->addWidget(m_thumbs);
    auto *row = new QHBoxLayout;
    m_photo = new QPushButton(QStringLiteral("Photo"));
    m_photo->setObjectName(QStringLiteral("communityComposerPhoto"));
    m_photo->setIcon(core::MaterialIcons::icon(QStringLiteral("image"), kCommunityAccent));
    m_photo->setFlat(true);
    m_photo->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#7C3AED;border:none;font-weight:600;}"
        "QPushButton:disabled{color:#9CA3AF;}"));
    connect(m_photo, &QPushButton::clicked, this, [this] { _pickImages(); });
    row->addWidget(m_photo);
    row->addStretch();
    m_publish = new QPushButton;
    m_publish->setObjectName(QStringLiteral("communityComposerPublish"));
    m_publish->setStyleSheet(QStringLiteral(
        "QPushButton{background:#7C3AED;color:white;border:none;border-radius:10px;"
        "padding:8px 18px;font-weight:600;}QPushButton:disabled{background:#A78BFA;}"));
    connect(m_publish, &QPushButton::clicked, this, [this] { _publish(); });
    row->addWidget(m_publish);
    v->addLayout(row);
    // Sets the publish button's text and icon, which are not given above, and hides the empty
    // thumbnail area. All the widgets have to exist by now.
    sync();
}

// Takes what follows the last dot, in its original case: "trip.final.PNG" gives "PNG". A name
// without a dot is returned whole, and one that ends in a dot gives an empty string.
QString CommunityComposer::extensionOf(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

// Ignores case, so "PNG" gives image/png. Whatever is neither png nor webp counts as JPEG,
// including an empty extension.
QString CommunityComposer::mimeTypeOf(const QString &extension) {
    const QString e = extension.toLower();
    if (e == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (e == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

QCoro::Task<> CommunityComposer::_pickImages() {
    QPointer<CommunityComposer> self(this);
    platform::OpenFileRequest request;
    request.title = QStringLiteral("Choose images");
    request.nameFilters = {
        QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)")};
    request.multiple = true;
    auto openFilesTask = platform::fileDialogs().openFiles(request);
    const QStringList files = co_await openFilesTask;
    // An empty list means that nothing was chosen, so the pending images stay as they are.
    if (!self || files.isEmpty())
        co_return;
    // Worked out after the dialog closes, from the list as it is then. With 8 images pending and 5
    // files chosen, room is 2 and only the first two files are considered.
    const int room = maxImages - int(m_pending.size());
    for (int i = 0; i < files.size() && i < room; ++i) {
        QFile f(files[i]);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The content is read now, so moving or deleting the file before publishing makes no
        // difference.
        m_pending.append(PendingImage{QFileInfo(files[i]).fileName(), f.readAll()});
    }
    sync();
}

// Does nothing while publishing, when the remove buttons are still on show, or for an index
// outside the list.
void CommunityComposer::removePending(int index) {
    if (m_publishing || index < 0 || index >= m_pending.size())
        return;
    m_pending.removeAt(index);
    sync();
}

QCoro::Task<> CommunityComposer::_publish() {
    // Either text or an image is enough for a post; white space alone is not.
    if (m_publishing || (m_body->toPlainText().trimmed().isEmpty() && m_pending.isEmpty()))
        co_return;
    QPointer<CommunityComposer> self(this);
    // Set before the first suspension, so that a second click cannot start another upload of the
    // same images.
    m_publishing = true;
    sync();
    const QString body = m_body->toPlainText();
    const QList<PendingImage> images = m_pending;
    std::shared_ptr<const CommunityService> service = m_service;
    // Gets each path as soon as its upload succeeds, so it lists exactly what a failure must
    // remove: if the third of five images fails, it holds two paths.
    QStringList uploaded;
    QList<CommunityUpload> uploads;
    std::optional<QString> failure;
    try {
        for (const PendingImage &image : images) {
            const QString extension = extensionOf(image.name);
            const QString mime = mimeTypeOf(extension);
            const QString path = co_await service->uploadImage(image.bytes, extension, mime);
            uploaded << path;
            uploads.append(CommunityUpload{path, mime, image.bytes.size()});
        }
        co_await service->createPost(body, uploads);
    } catch (...) {
        // Only the text is kept here. C++ does not allow co_await inside a catch handler, so the
        // clean-up has to wait until after the block.
        failure = communityFailureText(std::current_exception());
    }
    if (failure) {
        std::optional<QString> cleanUp;
        // Nothing is deleted when no upload succeeded. The clean-up uses locals only and therefore
        // also runs when the composer has been closed in the meantime.
        if (!uploaded.isEmpty()) {
            try {
                co_await service->deleteUploads(uploaded);
            } catch (...) {
                cleanUp = communityFailureText(std::current_exception());
            }
            if (cleanUp)
                qWarning().noquote() << "community: removing uploads failed:" << *cleanUp;
        }
        // A failed clean-up goes to the console only.
        if (self && !cleanUp)
            if (core::AppNavigator *nav = core::AppNavigator::of(self))
                nav->showSnackBarMessage(QStringLiteral("Could not publish post: ") + *failure);
    } else if (self) {
        // Text and images are dropped only after the post exists; the failure branch leaves them
        // alone.
        m_body->clear();
        m_pending.clear();
        if (m_onPosted)
            m_onPosted();
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->showSnackBarMessage(QStringLiteral("Posted to your association community."));
    }
    if (!self)
        co_return;
    m_publishing = false;
    sync();
}

// Rebuilds the thumbnails from the pending list instead of adjusting them. The old ones go through
// deleteLater() because the call may come from the click of a remove button that sits on one of
// them.
void CommunityComposer::sync() {
    QLayout *flow = m_thumbs->layout();
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_pending.size(); ++i) {
        auto *thumb = new QLabel;
        thumb->setObjectName(QStringLiteral("communityComposerThumb"));
        thumb->setFixedSize(88, 68);
        thumb->setPixmap(thumbnail(m_pending[i].bytes));
        auto *remove = new QToolButton(thumb);
        remove->setObjectName(QStringLiteral("communityComposerRemove"));
        remove->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::white));
        remove->setStyleSheet(QStringLiteral("QToolButton{background:#EF4444;border-radius:9px;}"));
        // The button is 18 pixels wide and starts at x = 68, which leaves a gap of 2 pixels at the
        // right edge, as at the top.
        remove->setGeometry(88 - 20, 2, 18, 18);
        // The index is captured by value and fits the list only until the list changes; the
        // rebuild that follows each change hands out new ones.
        connect(remove, &QToolButton::clicked, this, [this, i] { removePending(i); });
        flow->addWidget(thumb);
    }
    m_thumbs->setVisible(!m_pending.isEmpty());
    m_body->setEnabled(!m_publishing);
    // Also disabled at the image limit, and enabled again once an image is removed.
    m_photo->setEnabled(!m_publishing && m_pending.size() < maxImages);
    m_publish->setEnabled(!m_publishing);
    m_publish->setText(m_publishing ? QStringLiteral("Publishing") : QStringLiteral("Publish"));
    m_publish->setIcon(m_publishing ? QIcon()
                                    : core::MaterialIcons::icon(QStringLiteral("send"), Qt::white));
}

} // namespace kelmar::community
