/*
 * Paints a project's cover as a header laid over its parent, shrinking from expandedHeight to
 * collapsedHeight as the page scrolls. setScrollOffset() takes the scroll position, fades the
 * title and calls follow() for the geometry; the event filter calls follow() too when the parent
 * is resized. loadCover() sets the state in m_cover, and fetchCover() later reports through
 * setCoverPicture() or setCoverFailed(). paintEvent() turns that state and the current height into
 * the picture or a placeholder.
 */
#include "features/projects/widgets/project_cover_header.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace kelmar::documents {

namespace {

const QColor violet(0x7C, 0x3A, 0xED);
constexpr int backSide = 40;
constexpr int placeholderIconSize = 72;

// The guarded pointer and the address are taken by value, so they live in the coroutine while it
// waits. A header destroyed in the meantime turns the pointer null and the result is dropped.
QCoro::Task<> fetchCover(QPointer<ProjectCoverHeader> header, QString address,
                         QNetworkAccessManager *network) {
    const std::optional<QPixmap> picture = co_await NetworkImage::fetch(address, network);
    if (!header)
        co_return;
    if (picture)
        header->setCoverPicture(*picture);
    else
        header->setCoverFailed();
}

} // namespace

// A linear ramp held within 0 and 1: with from 100 and to 200, offset 150 gives 0.5. An empty or
// reversed range becomes a step at to, which also avoids dividing by zero.
double ProjectCoverHeader::fade(int offset, int from, int to) {
    if (to <= from)
        return offset >= to ? 1.0 : 0.0;
    return std::clamp(double(offset - from) / double(to - from), 0.0, 1.0);
}

int ProjectCoverHeader::heightAt(int offset) {
    return std::clamp(expandedHeight - offset, collapsedHeight, expandedHeight);
}

// The parent must not be null, as the filter is installed on it. No layout places the header, so
// it sizes itself from the parent, and raise() puts it above the siblings that exist at this
// point.
ProjectCoverHeader::ProjectCoverHeader(QWidget *title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_titleEffect(new QGraphicsOpacityEffect(this)) {
    setObjectName(QStringLiteral("detailHeader"));
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("detailBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(backSide, backSide);
    back->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,0.45);border:none;"
                                       "border-radius:%1px;}")
                            .arg(backSide / 2));
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    m_back = back;
    m_title->setParent(this);
    m_title->setObjectName(QStringLiteral("detailHeaderTitle"));
    m_title->setGraphicsEffect(m_titleEffect);
    parent->installEventFilter(this);
    // Sets the first geometry and title opacity by the same path as later scrolling. m_back and
    // the title have to be in place first, because resizeEvent() uses both.
    setScrollOffset(0);
    raise();
}

void ProjectCoverHeader::loadCover(const QString &stored, const QString &address,
                                   QNetworkAccessManager *network) {
    // Nothing stored means the project has no cover, while a stored cover without a usable address
    // counts as failed. The two are painted differently.
    if (stored.isEmpty()) {
        m_cover = Cover::None;
    } else if (address.isEmpty()) {
        m_cover = Cover::Failed;
    } else {
        // Set before the fetch starts: the coroutine runs at once and could report its result
        // before returning, and Loading must not overwrite that.
        m_cover = Cover::Loading;
        fetchCover(QPointer<ProjectCoverHeader>(this), address, network);
    }
    update();
}

void ProjectCoverHeader::setCoverPicture(const QPixmap &picture) {
    m_cover = Cover::Shown;
    m_picture = picture;
    // The cached scaling is dropped because paintEvent() compares only its size and would go on
    // drawing the previous picture.
    m_fitted = {};
    update();
}

void ProjectCoverHeader::setCoverFailed() {
    m_cover = Cover::Failed;
    update();
}

void ProjectCoverHeader::setScrollOffset(int offset) {
    // Negative offsets count as 0, so the header does not grow past its expanded height.
    m_offset = std::max(0, offset);
    const double title = titleOpacity();
    m_titleEffect->setOpacity(title);
    m_title->setVisible(title > 0);
    follow();
    // Needed besides follow(): once the height has reached its minimum the geometry stops
    // changing, yet the opacities may still differ.
    update();
}

void ProjectCoverHeader::follow() {
    const QWidget *host = parentWidget();
    setGeometry(0, 0, host ? host->width() : width(), heightAt(m_offset));
}

bool ProjectCoverHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        follow();
    // The event is only observed; returning false lets the parent handle its own resize.
    return false;
}

void ProjectCoverHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The back button and the title keep to the band of the collapsed bar.
    const int top = (collapsedHeight - backSide) / 2;
    m_back->move(12, top);
    // The title starts at 12 + 40 + 12 = 64 and leaves 16 free on the right, so a width of 360
    // gives it 280. Below 80 its width is held at 0.
    const int left = 12 + backSide + 12;
    m_title->setGeometry(left, 0, std::max(0, width() - left - 16), collapsedHeight);
    m_back->raise();
}

void ProjectCoverHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    const QColor ground = core::AppTheme::current().palette().background;
    switch (m_cover) {
    case Cover::Shown: {
        const QSize full(width(), expandedHeight);
        // The picture is scaled once for the full expanded size and again only when the width
        // changes or a new picture arrives. Scrolling just picks another strip of it.
        if (m_fitted.isNull() || m_fitted.deviceIndependentSize().toSize() != full)
            m_fitted = NetworkImage::cover(m_picture, full, 0);
        const qreal dpr = m_fitted.devicePixelRatio();
        // Cuts equally from top and bottom. If the expanded height were 300 and the current one
        // 200, the band would be 50; at a pixel ratio of 2 the strip starts at source row 100 and
        // is 400 rows high.
        const int band = (expandedHeight - height()) / 2;
        p.drawPixmap(QRectF(r), m_fitted, QRectF(0, band * dpr, m_fitted.width(), height() * dpr));
        break;
    }
    case Cover::None: {
        p.fillRect(r, ground);
        QColor tint = violet;
        tint.setAlphaF(0.3);
        p.fillRect(r, tint);
        const QPixmap icon =
            core::MaterialIcons::pixmap(QStringLiteral("image"), placeholderIconSize, violet);
        p.drawPixmap(r.center() - QPoint(icon.width(), icon.height()) / 2, icon);
        break;
    }
    case Cover::Loading:
    case Cover::Failed:
        p.fillRect(r, QColor(0xE5, 0xE7, 0xEB));
        // Loading shows the plain grey alone, so the failure icon does not flash up before the
        // picture arrives.
        if (m_cover == Cover::Failed) {
            const QPixmap icon = core::MaterialIcons::pixmap(
                QStringLiteral("hide_image"), placeholderIconSize, QColor(0x9C, 0xA3, 0xAF));
            p.drawPixmap(r.center() - QPoint(icon.width(), icon.height()) / 2, icon);
        }
        break;
    }
    // Darker towards the bottom, where white text of the page may stand over the picture.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.5, QColor(0, 0, 0, int(255 * 0.3)));
    shade.setColorAt(1, QColor(0, 0, 0, int(255 * 0.7)));
    p.fillRect(r, shade);
    // The veil goes on last, over picture and shade, and at 1 covers both with the background
    // colour. The back button and the title are child widgets, painted after this, so they stay
    // visible on top.
    const double bar = barOpacity();
    if (bar > 0) {
        QColor veil = ground;
        veil.setAlphaF(bar);
        p.fillRect(r, veil);
    }
}

} // namespace kelmar::documents
