/*
 * Lays out a post's pictures as tiles and opens them in a full-screen viewer. The grid keeps one
 * tile per media entry at the same index, so a click on a tile leads straight to its entry and to
 * the viewer's page. The viewer holds its own copy of the list and builds a zoom view for each
 * entry up front, which starts its own fetch if the address is accepted. Buttons, arrow keys and
 * sideways drags all go through goTo(), which keeps page, index and counter in step.
 */
#include "features/community/widgets/community_media_grid.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "core/widgets/zoomable_image_view.h"
#include "features/community/widgets/community_image.h"

#include <QEvent>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kelmar::community {

CommunityMediaGrid::CommunityMediaGrid(QList<CommunityMedia> media, QWidget *parent)
    : QWidget(parent)
    , m_media(std::move(media)) {
    setObjectName(QStringLiteral("communityMediaGrid"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the parent layout to ask heightForWidth(), since the tiles keep their shape at
    // whatever width they get.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < m_media.size(); ++i) {
        auto *tile = new CommunityImage(this);
        tile->setObjectName(QStringLiteral("communityMediaTile"));
        tile->setRadius(12);
        tile->setAccessibleName(QStringLiteral("View community photo %1").arg(i + 1));
        tile->setSource(m_media[i].signedUrl);
        // A tile without an address gets neither hand cursor nor event filter. This is decided
        // once, here, and takeAddresses() relies on it.
        if (m_media[i].signedUrl) {
            tile->setCursor(Qt::PointingHandCursor);
            tile->installEventFilter(this);
        }
        m_tiles.append(tile);
    }
}

bool CommunityMediaGrid::takeAddresses(const QList<CommunityMedia> &media) {
    if (media.size() != m_media.size())
        return false;
    // Everything is compared before anything is assigned, so a false return leaves the grid
    // untouched. An address that appears or vanishes counts as a difference too, because the
    // tile's cursor and event filter are not set again.
    for (int i = 0; i < media.size(); ++i)
        if (media[i].id != m_media[i].id || media[i].storagePath != m_media[i].storagePath ||
            media[i].signedUrl.has_value() != m_media[i].signedUrl.has_value())
            return false;
    m_media = media;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSource(m_media[i].signedUrl);
    return true;
}

int CommunityMediaGrid::heightForWidth(int width) const {
    if (m_media.isEmpty())
        return 0;
    const int cols = columns();
    const int tileWidth = (width - (cols - 1) * gap) / cols;
    const int tileHeight = int(std::lround(tileWidth / tileShape()));
    const int rows = int((m_media.size() + cols - 1) / cols);
    return rows * tileHeight + (rows - 1) * gap;
}

QSize CommunityMediaGrid::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

void CommunityMediaGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int cols = columns();
    const int tileWidth = (width() - (cols - 1) * gap) / cols;
    const int tileHeight = int(std::lround(tileWidth / tileShape()));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry((i % cols) * (tileWidth + gap), (i / cols) * (tileHeight + gap),
                                tileWidth, tileHeight);
}

bool CommunityMediaGrid::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // The filter is installed on tiles only, and a tile's position in m_tiles is also the
        // index of its media entry.
        const int index = int(m_tiles.indexOf(static_cast<CommunityImage *>(watched)));
        if (index >= 0 && m_media[index].signedUrl)
            openCommunityPhotoViewer(this, m_media, index);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void openCommunityPhotoViewer(QWidget *context, const QList<CommunityMedia> &media, int index) {
    if (media.isEmpty())
        return;
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        return;
    nav->push(new CommunityPhotoViewer(media, index));
}

CommunityZoomView::CommunityZoomView(const CommunityMedia &media, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("communityZoomView"));
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_view = new ZoomableImageView(nullptr, 1.0, 4.0);
    stack->addWidget(m_view);
    m_broken = new QLabel;
    m_broken->setObjectName(QStringLiteral("communityBrokenImage"));
    m_broken->setAlignment(Qt::AlignCenter);
    // The icon label shares the whole area with the zoom view, so it must leave mouse events to
    // it.
    m_broken->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_broken);
    if (media.signedUrl && CommunityImage::isOwnStorageUrl(*media.signedUrl)) {
        m_broken->hide();
        fetch(*media.signedUrl);
    } else {
        m_broken->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("broken_image"), Qt::white).pixmap(24, 24));
    }
}

// Also true while the fetch is still running, as it only asks whether a picture has been set.
bool CommunityZoomView::isBroken() const {
    return m_view->pixmap().isNull();
}

// Started by the constructor and not awaited, so it can run on after the constructor returns; the
// address is therefore taken by value.
QCoro::Task<> CommunityZoomView::fetch(QString url) {
    QPointer<CommunityZoomView> self(this);
    static QNetworkAccessManager *network = new QNetworkAccessManager(QCoreApplication::instance());
    // The key leaves out the query, so the same picture signed anew, with only its query changed,
    // keeps the same key.
    QUrl key(url);
    key.setQuery(QString());
    auto fetchTask =
        NetworkImage::fetch(url, network, QStringLiteral("community:") + key.toString());
    const std::optional<QPixmap> pixmap = co_await fetchTask;
    // The viewer may have been closed during the wait, which deletes this view; no member may be
    // touched before this check.
    if (!self)
        co_return;
    if (pixmap) {
        m_view->setPixmap(*pixmap);
    } else {
        m_broken->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("broken_image"), Qt::white).pixmap(40, 40));
        m_broken->show();
    }
}

CommunityPhotoViewer::CommunityPhotoViewer(QList<CommunityMedia> media, int initialIndex,
                                           QWidget *parent)
    : QWidget(parent)
    , m_media(std::move(media)) {
    setObjectName(QStringLiteral("communityPhotoViewer"));
    // A QWidget subclass paints a style sheet's background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#communityPhotoViewer{background:black;}"));
    setFocusPolicy(Qt::StrongFocus);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    auto *bar = new QHBoxLayout;
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("communityPhotoViewerClose"));
    close->setToolTip(QStringLiteral("Close photo viewer"));
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::white));
    close->setStyleSheet(
        QStringLiteral("QToolButton{background:rgba(0,0,0,140);border-radius:18px;padding:6px;}"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    bar->addWidget(close);
    bar->addStretch();
    if (m_media.size() >= 2) {
        for (const bool next : {false, true}) {
            auto *step = new QToolButton;
            step->setObjectName(next ? QStringLiteral("communityPhotoNext")
                                     : QStringLiteral("communityPhotoPrevious"));
            step->setIcon(core::MaterialIcons::icon(next ? QStringLiteral("chevron_right")
                                                         : QStringLiteral("chevron_left"),
                                                    Qt::white));
            step->setAutoRaise(true);
            connect(step, &QToolButton::clicked, this,
                    [this, next] { goTo(m_index + (next ? 1 : -1)); });
            bar->addWidget(step);
        }
    }
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("communityPhotoCounter"));
    m_counter->setStyleSheet(QStringLiteral("color:white;font-weight:700;"));
    m_counter->setVisible(m_media.size() >= 2);
    bar->addWidget(m_counter);
    v->addLayout(bar);
    m_pages = new QStackedWidget;
    for (const CommunityMedia &m : m_media)
        m_pages->addWidget(new CommunityZoomView(m));
    v->addWidget(m_pages, 1);
    // The list must not be empty here, since std::clamp needs its lower bound not to exceed its
    // upper one; openCommunityPhotoViewer() returns early for an empty list. With three pictures,
    // an index of 7 opens page 2, the last.
    goTo(std::clamp(initialIndex, 0, int(m_media.size()) - 1));
}

QString CommunityPhotoViewer::counterText() const {
    // isVisibleTo() goes by the label's own setting even before the viewer is on screen, when
    // isVisible() would still be false.
    return m_counter->isVisibleTo(const_cast<CommunityPhotoViewer *>(this)) ? m_counter->text()
                                                                            : QString();
}

void CommunityPhotoViewer::goTo(int index) {
    // Stepping past either end is ignored here, so callers pass m_index + 1 or m_index - 1 without
    // checking.
    if (index < 0 || index >= m_media.size())
        return;
    m_index = index;
    m_pages->setCurrentIndex(index);
    m_counter->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(m_media.size()));
}

void CommunityPhotoViewer::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Right)
        goTo(m_index + 1);
    else if (event->key() == Qt::Key_Left)
        goTo(m_index - 1);
    else
        QWidget::keyPressEvent(event);
}

void CommunityPhotoViewer::mousePressEvent(QMouseEvent *event) {
    m_pressAt = event->position().toPoint();
}

void CommunityPhotoViewer::mouseReleaseEvent(QMouseEvent *event) {
    // A drag to the left gives a negative dx and moves on; one to the right moves back. A movement
    // of exactly 60 pixels still counts as a click and does nothing.
    const int dx = event->position().toPoint().x() - m_pressAt.x();
    if (std::abs(dx) > 60)
        goTo(m_index + (dx < 0 ? 1 : -1));
}

} // namespace kelmar::community
