// The project detail page's header, laid over the top of its scrolling content: the cover (or
// its placeholder) under a darkening gradient, with the back button. It stands 300 pixels high
// while the page is at its top and shrinks with the scroll to a 56 pixel bar whose own ground
// (the page's background) and title (the uploader) fade in as the page scrolls on.
//
// Object names: "detailHeader" with "detailBack" and "detailHeaderTitle" (the title given).
#pragma once

#include <QPixmap>
#include <QWidget>

class QGraphicsOpacityEffect;
class QNetworkAccessManager;

namespace kelmar::documents {

class ProjectCoverHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int expandedHeight = 300;
    static constexpr int collapsedHeight = 56;
    // Scroll offsets between which the bar's ground and its title fade in.
    static constexpr int barFadeFrom = 260;
    static constexpr int barFadeTo = 310;
    static constexpr int titleFadeFrom = 280;
    static constexpr int titleFadeTo = 330;

    // How far `offset` has come from `from` towards `to`, between 0 and 1.
    static double fade(int offset, int from, int to);
    static int heightAt(int offset);

    enum class Cover { None, Loading, Shown, Failed };

    // Lays itself over the top of `parent` (the scroll area's viewport) and follows its width.
    ProjectCoverHeader(QWidget *title, QWidget *parent);

    // Shows the picture at `address`; with an empty `stored` address the placeholder of a
    // project without a cover, with an empty `address` (one that is not loaded) the failed one.
    void loadCover(const QString &stored, const QString &address, QNetworkAccessManager *network);
    void setCoverPicture(const QPixmap &picture);
    void setCoverFailed();
    Cover cover() const { return m_cover; }

    void setScrollOffset(int offset);
    int scrollOffset() const { return m_offset; }
    double barOpacity() const { return fade(m_offset, barFadeFrom, barFadeTo); }
    double titleOpacity() const { return fade(m_offset, titleFadeFrom, titleFadeTo); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();

    QWidget *m_title;
    QGraphicsOpacityEffect *m_titleEffect;
    QWidget *m_back;
    Cover m_cover = Cover::None;
    QPixmap m_picture;
    // The picture cropped to the expanded header at the current width; a shorter header shows
    // its middle band.
    QPixmap m_fitted;
    int m_offset = 0;
};

} // namespace kelmar::documents
