/*
 * Supplies the branding pieces of the pre-login pages: a logo with a drawn or written fallback,
 * icon-and-text feature rows, and a pane with a blurred picture behind them.
 * buildPreLoginBrandingPane() assembles these into one column. The pane paints its picture through
 * blurredImage(), which runs boxPass() repeatedly, and keeps the result until its size changes. A
 * picture that fails to load leads to a fallback logo or a plain coloured pane.
 */
#include "features/auth/widgets/brand_images.h"

#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelmar::auth {

namespace {

// Stands in for a logo picture. Everything scales with the side: at 48 pixels the corner radius is
// 12, the glyph is 48 * 6 / 10 = 28 pixels and its offset (48 - 28) / 2 = 10.
class LogoTile : public QWidget {
public:
    LogoTile(int size, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(rect(), width() * 0.25, height() * 0.25);
        const int glyph = width() * 6 / 10;
        p.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2,
                     core::MaterialIcons::pixmap(QStringLiteral("app_registration"), glyph,
                                                 Qt::white, core::IconStyle::Filled,
                                                 devicePixelRatioF()));
    }

private:
    QColor m_color;
};

// One horizontal then vertical box pass over premultiplied ARGB.
void boxPass(QImage &img, int radius, bool horizontal) {
    // A call blurs in one direction only, chosen by `horizontal`; a full pass takes two calls.
    if (radius < 1)
        return;
    const int w = img.width();
    const int h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    // The line is copied out first because the results overwrite the image while the window still
    // needs the old pixels.
    std::vector<QRgb> line(len);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < len; ++i)
            line[i] = horizontal ? reinterpret_cast<const QRgb *>(img.constScanLine(l))[i]
                                 : reinterpret_cast<const QRgb *>(img.constScanLine(i))[l];
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](QRgb c, int sign) {
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        // The window covers the pixel and `radius` neighbours on each side, and clamping repeats
        // the edge pixels. With radius 1 and values 10, 20, 30 the first sum is 10 + 10 + 20 = 40,
        // giving 13.
        const int span = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            add(line[std::clamp(i, 0, len - 1)], 1);
        for (int i = 0; i < len; ++i) {
            // Colours are premultiplied, so no channel sum exceeds the alpha sum, and dividing all
            // four by the same span keeps the pixel valid.
            const QRgb out = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            if (horizontal)
                reinterpret_cast<QRgb *>(img.scanLine(l))[i] = out;
            else
                reinterpret_cast<QRgb *>(img.scanLine(i))[l] = out;
            // Slides the window one pixel instead of summing it afresh, so the cost per pixel does
            // not grow with the radius. In the example above, 40 + 30 - 10 = 60 gives 20 for the
            // second pixel.
            add(line[std::clamp(i + radius + 1, 0, len - 1)], 1);
            add(line[std::clamp(i - radius, 0, len - 1)], -1);
        }
    }
}

} // namespace

// `height` is in logical pixels. `tileColor` matters only when the picture fails to load and the
// fallback is the tile. The object name, "logo" or "logoFallback", tells which outcome was
// reached.
QWidget *buildLogo(const QString &resource, int height, LogoFallback fallback, QColor tileColor,
                   QWidget *parent) {
    const QPixmap pixmap(resource);
    if (!pixmap.isNull()) {
        auto *label = new QLabel(parent);
        label->setObjectName(QStringLiteral("logo"));
        const qreal dpr = label->devicePixelRatioF();
        // Scaled to device pixels and then tagged with the ratio, so the logo stays sharp: a
        // height of 48 at ratio 1.5 makes 72 pixel rows shown as 48.
        QPixmap scaled = pixmap.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        label->setPixmap(scaled);
        label->setFixedHeight(height);
        label->setAttribute(Qt::WA_TranslucentBackground);
        return label;
    }
    if (fallback == LogoFallback::Tile) {
        auto *tile = new LogoTile(height, tileColor, parent);
        tile->setObjectName(QStringLiteral("logoFallback"));
        return tile;
    }
    auto *word = new QLabel(QStringLiteral("KELMAR"), parent);
    word->setObjectName(QStringLiteral("logoFallback"));
    // Letter size and spacing both follow the height, so the word keeps its proportions.
    QFont f = core::AppTypography::font(height * 0.45, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, height * 0.08);
    word->setFont(f);
    word->setStyleSheet(QStringLiteral("QLabel { color: #160D1F; background: transparent; }"));
    word->setFixedHeight(height);
    return word;
}

QWidget *buildFeatureRow(const QString &icon, const QString &title, const QString &description,
                         QColor textColor, QColor tint, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("featureRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto *square = new QLabel(row);
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    QColor fill = tint;
    // An alpha of 0.15 becomes 38 of 255, the integer form written into the style sheet below.
    fill.setAlphaF(0.15);
    square->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4);"
                                         " border-radius: 10px; }")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alpha()));
    square->setPixmap(core::MaterialIcons::pixmap(icon, 22, tint));
    h->addWidget(square, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = new QLabel(title, row);
    t->setObjectName(QStringLiteral("featureTitle"));
    t->setFont(core::AppTypography::font(15, QFont::Bold));
    t->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(textColor.name()));
    auto *d = new QLabel(description, row);
    d->setObjectName(QStringLiteral("featureDescription"));
    d->setWordWrap(true);
    d->setFont(core::AppTypography::bodyMedium());
    // name() would drop the alpha, so the muted colour is written out as four components; 0.8
    // becomes 204.
    QColor muted = textColor;
    muted.setAlphaF(0.8);
    d->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); background:"
                                    " transparent; }")
                         .arg(muted.red())
                         .arg(muted.green())
                         .arg(muted.blue())
                         .arg(muted.alpha()));
    texts->addWidget(t);
    texts->addWidget(d);
    h->addLayout(texts, 1);
    return row;
}

// For sigma 5 the radius is sqrt(101) / 2, about 5.02, rounded to 5, which is an 11-pixel window.
// The lower bound of 1 means even a tiny sigma softens the image a little. The caller's image is
// left unchanged.
QImage blurredImage(const QImage &image, qreal sigma) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes approximate a Gaussian of this sigma.
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(img, radius, true);
        boxPass(img, radius, false);
    }
    return img;
}

BrandingBackground::BrandingBackground(const QString &resource, QColor wash, QWidget *parent)
    : QWidget(parent)
    , m_source(resource)
    , m_wash(wash) {
    setObjectName(QStringLiteral("brandingPane"));
    // Exposes whether the picture loaded, readable from outside through the property system.
    setProperty("hasPicture", !m_source.isNull());
}

void BrandingBackground::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Without a picture the wash is made opaque, so nothing behind the pane shows through.
    if (m_source.isNull()) {
        QColor solid = m_wash;
        solid.setAlpha(255);
        p.fillRect(rect(), solid);
        return;
    }
    // The blur is too costly for every repaint, so it is redone only when the size differs from
    // the cached one. The wash stays out of the cache and is painted over it each time.
    if (m_cacheSize != size()) {
        // Scale to cover, crop to the pane, then blur: done once per size.
        const QImage scaled =
            m_source.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Takes the middle of the covering image: a 1000x500 picture for a 600x600 pane scales to
        // 1200x600, and the crop starts at x = 300. Cropping before the blur avoids working on
        // pixels that would be cut off.
        const QImage cropped = scaled.copy((scaled.width() - width()) / 2,
                                           (scaled.height() - height()) / 2, width(), height());
        m_cache = blurredImage(cropped, 5);
        m_cacheSize = size();
    }
    p.drawImage(0, 0, m_cache);
    p.fillRect(rect(), m_wash);
}

BrandingBackground *buildPreLoginBrandingPane(const QString &picture, const QString &paragraph,
                                              const QList<FeatureLine> &features, QWidget *parent) {
    QColor wash(0xF4, 0xED, 0xFF);
    // Lets 28 percent of the blurred picture through, keeping the dark text readable.
    wash.setAlphaF(0.72);
    auto *pane = new BrandingBackground(picture, wash, parent);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(56, 48, 56, 48);
    column->setSpacing(20);
    // This stretch and the equal one at the end centre the content vertically.
    column->addStretch(1);
    column->addWidget(buildLogo(QStringLiteral(":/assets/images/kelmar.png"), 48,
                                LogoFallback::Tile, QColor(0x7C, 0x3A, 0xED), pane),
                      0, Qt::AlignLeft);
    auto *text = new QLabel(paragraph, pane);
    text->setObjectName(QStringLiteral("brandingParagraph"));
    text->setWordWrap(true);
    text->setFont(core::AppTypography::font(18, QFont::Medium));
    text->setStyleSheet(QStringLiteral("QLabel { color: #35134A; background: transparent; }"));
    column->addWidget(text);
    column->addSpacing(8);
    // An empty list simply leaves the logo and the paragraph.
    for (const FeatureLine &f : features)
        column->addWidget(buildFeatureRow(f.icon, f.title, f.description, QColor(0x16, 0x0D, 0x1F),
                                          QColor(0x7C, 0x3A, 0xED), pane));
    column->addStretch(1);
    return pane;
}

} // namespace kelmar::auth
