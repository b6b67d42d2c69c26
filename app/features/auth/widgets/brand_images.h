// The pictures of the pre-login pages: the logo with its fallbacks, the blurred, washed
// branding background and the feature rows that stand over it.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

namespace kelmar::auth {

enum class LogoFallback {
    // A rounded violet square with a registration icon, as high as the logo.
    Tile,
    // The word "KELMAR" in bold, spaced letters.
    Word,
};

// The logo image at `height`, scaled to fit; where it cannot be loaded, the fallback. The
// widget is named "logo" or "logoFallback".
QWidget *buildLogo(const QString &resource, int height, LogoFallback fallback,
                   QColor tileColor = QColor(0x7C, 0x3A, 0xED), QWidget *parent = nullptr);

// A feature row: an icon in a small tinted square, a bold title and a one-line description.
QWidget *buildFeatureRow(const QString &icon, const QString &title, const QString &description,
                         QColor textColor, QColor tint, QWidget *parent = nullptr);

// A Gaussian-like blur (three box passes) of `image` with the given sigma in pixels.
QImage blurredImage(const QImage &image, qreal sigma);

// A pane whose background is a picture scaled to cover it, blurred (sigma 5) under a wash of
// `wash`; where the picture cannot be loaded, the wash colour alone, opaque.
class BrandingBackground : public QWidget {
    Q_OBJECT
public:
    BrandingBackground(const QString &resource, QColor wash, QWidget *parent = nullptr);
    bool hasPicture() const { return !m_source.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_source;
    QImage m_cache;
    QSize m_cacheSize;
    QColor m_wash;
};

struct FeatureLine {
    QString icon, title, description;
};

// The branding pane of the sign-in and reset pages: the picture under a lavender wash at 72 %,
// and over it, left-aligned and centred vertically, the logo (48 high), the paragraph and the
// feature rows.
BrandingBackground *buildPreLoginBrandingPane(const QString &picture, const QString &paragraph,
                                              const QList<FeatureLine> &features,
                                              QWidget *parent = nullptr);

} // namespace kelmar::auth
