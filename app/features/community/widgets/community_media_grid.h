// The images of a post as a grid (one wide tile, or two columns filled row by row), and the
// full-screen photo viewer that pages through them, zoomable from 1 to 4 times.
#pragma once

#include "features/community/models/community_models.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;

#include <qcoro/qcorotask.h>

namespace kelmar {
class ZoomableImageView;
}

namespace kelmar::community {

class CommunityImage;

class CommunityMediaGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 4;
    explicit CommunityMediaGrid(QList<CommunityMedia> media, QWidget *parent = nullptr);

    int columns() const { return m_media.size() == 1 ? 1 : 2; }
    double tileShape() const { return m_media.size() == 1 ? 1.65 : 1.2; }
    QList<CommunityImage *> tiles() const { return m_tiles; }
    // Takes the addresses of `media` when it holds the same pictures in the same order, as a
    // refresh signs them anew; false (and nothing changed) otherwise.
    bool takeAddresses(const QList<CommunityMedia> &media);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<CommunityMedia> m_media;
    QList<CommunityImage *> m_tiles;
};

// Pushes the viewer over `context`'s navigator at `index` (clamped); nothing for an empty list.
void openCommunityPhotoViewer(QWidget *context, const QList<CommunityMedia> &media, int index);

// One picture of the viewer, zoomable between 1 and 4 times; a white broken-image icon when it
// has no address or fails to load.
class CommunityZoomView final : public QWidget {
    Q_OBJECT
public:
    explicit CommunityZoomView(const CommunityMedia &media, QWidget *parent = nullptr);
    ZoomableImageView *view() const { return m_view; }
    bool isBroken() const;

private:
    QCoro::Task<> fetch(QString url);

    ZoomableImageView *m_view = nullptr;
    QLabel *m_broken = nullptr;
};

class CommunityPhotoViewer final : public QWidget {
    Q_OBJECT
public:
    CommunityPhotoViewer(QList<CommunityMedia> media, int initialIndex, QWidget *parent = nullptr);
    int index() const { return m_index; }
    void goTo(int index);
    QString counterText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<CommunityMedia> m_media;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_counter = nullptr;
    int m_index = 0;
    QPoint m_pressAt;
};

} // namespace kelmar::community
